// The wallet controller over a scripted backend: start-up, the win gate, the server clock,
// applying replies, bad replies, and the coin animation of each increase.
#include <gtest/gtest.h>

#include <limits>

#include "framework/Prefs.h"
#include "framework/TorvanEvents.h"
#include "platform/Device.h"
#include "runtime/RichText.h"
#include "wallet/RewardWallet.h"
#include "wallet/WalletFixture.h"

using namespace Torvan::Wallet;
using WalletTest::WalletReply;

namespace {

using WalletController = WalletTest::WalletScene;

// Counts the coin objects still alive. Inactive ones are included, and destroyed ones that the
// scene still lists are left out.
int CoinsInFlight(Runtime::Scene& scene) {
    int count = 0;
    for (auto* item : scene.FindObjectsOfType<UI::Juice::JuiceItem>(true))
        if (!item->IsDestroyed()) ++count;
    return count;
}

TEST_F(WalletController, StartupCreatesTheWalletWithTheBaseAmountAndShowsTheBadge) {
    controller->InitializeController();
    // Initializing sends nothing by itself. The controller waits for the game settings, and the
    // first request goes out when they arrive.
    EXPECT_EQ(controller->Status(), Torvan::ControllerStatus::Initializing);
    Torvan::TorvanCommon::SetGameSettings("{}");
    ASSERT_EQ(server->requests.size(), 1u);
    const auto& request = server->requests[0];
    // The endpoint is handed over with its placeholder unfilled, and the qualifier travels beside
    // it as a field of its own.
    EXPECT_EQ(request.endpoint, "/{0}/wallet");
    EXPECT_EQ(request.body["requestType"], "get");
    // The NFT link has not started: its fields go out as null.
    EXPECT_TRUE(request.body["walletAddress"].is_null());
    // The NFT total is not the starting balance: the base amount is.
    server->Reply(WalletReply(42, 1'000'000, 0, 10, ",\"nft\":{\"currentTotalAmount\":99}"));
    Tick();
    EXPECT_EQ(controller->Status(), Torvan::ControllerStatus::Initialized);
    EXPECT_TRUE(TorvanWalletController::WalletEnabled);
    EXPECT_TRUE(TorvanWalletController::GotInitialWallet);
    EXPECT_FLOAT_EQ(Shown(), 42);
    ASSERT_NE(controller->Display(), nullptr);
    // The texts are read one frame after the badge appears.
    Tick();
    EXPECT_EQ(controller->Display()->GetParts().valueText->GetText(), "42.00");
    EXPECT_EQ(controller->Display()->GetParts().minWithdrawText->GetText(), "Min Cashout: <sprite=1> 100");
}

TEST_F(WalletController, AFailedOrInactiveStartupDisablesTheWalletButCompletesLoading) {
    struct Case {
        const char* name;
        bool fail;
        std::string text;
    };
    // An error, a refusal, a page that is not JSON and a field of the wrong type must all end in
    // the same state.
    for (const Case& c :
         {Case{"error", true, ""}, Case{"inactive", false, "{\"active\":false}"},
          Case{"not json", false, "<html>"}, Case{"wrong type", false, "{\"active\":\"yes\"}"}}) {
        SCOPED_TRACE(c.name);
        // The test framework sets the fixture up once per test, so each case tears it down and
        // builds it again. Otherwise the static wallet state of one case would leak into the next.
        // The framework's own tear-down ends the last one.
        TearDown();
        SetUp();
        controller->InitializeController();
        Torvan::TorvanCommon::SetGameSettings("{}");
        if (c.fail) {
            server->Fail("HTTP 500");
        } else {
            server->Reply(c.text);
        }
        Tick();
        // The status reaches Initialized although the wallet is off, so that a failed wallet does
        // not hold up the rest of the loading.
        EXPECT_EQ(controller->Status(), Torvan::ControllerStatus::Initialized);
        EXPECT_FALSE(TorvanWalletController::WalletEnabled);
        EXPECT_EQ(controller->Display(), nullptr);
        // With no handler assigned, whoever asks for the balance falls back on a default of its
        // own instead of reading a stale amount.
        EXPECT_FALSE(Event::GetWalletAmount.IsAssigned());
    }
}

TEST_F(WalletController, SettingsQualifierIsPassedOnlyWhenOverriding) {
    // Set before Start, because the very first request already carries the qualifier.
    settings = R"({"overrideConfigQualifier":true,"walletHTTPQualifier":"beta"})";
    Start();
    EXPECT_EQ(server->requests[0].qualifier, Torvan::Qualifier("beta"));
}

TEST_F(WalletController, AWinBeforeNextWinTimeSendsNothingAndAnswersWinNotReady) {
    // The reply's second and third numbers are the server's time and the time of the next paid
    // win, in milliseconds. The gap of 60,000 keeps the gate shut for one minute.
    Start(WalletReply(50, 1'000'000, 1'060'000));
    // Start-up has already sent requests, so the tests compare against this count and not against
    // zero.
    size_t sent = server->requests.size();
    std::vector<std::string> calls;
    Event::TryAddNextWinToWallet(
        [&](const std::string& error, const OptResponse& r) {
            calls.push_back("reply:" + error + (r ? ":record" : ":none"));
        },
        [&] { calls.push_back("done"); });
    EXPECT_EQ(server->requests.size(), sent);
    // Both callbacks run before the call returns, the reply first. The level flow waits on the
    // second one, so a refusal must run it too.
    EXPECT_EQ(calls, (std::vector<std::string>{"reply:Win Not Ready:none", "done"}));

    // A minute of game time later the gate opens: the add goes out with the configured amount.
    Run(60.1);
    // Both callbacks may be null.
    Event::TryAddNextWinToWallet(nullptr, nullptr);
    ASSERT_EQ(server->requests.size(), sent + 1);
    EXPECT_EQ(server->LastType(), "add");
    EXPECT_EQ(server->requests.back().body["amountToAdd"], 10);
}

TEST_F(WalletController, ARefusedWinDoesNotSetTheServerClockBack) {
    // The next paid win is 10 s away. A win refused at 6 s must not hold the gate shut at 12 s.
    Start(WalletReply(50, 1'000'000, 1'010'000));
    size_t sent = server->requests.size();
    Run(6);
    Event::TryAddNextWinToWallet(nullptr, nullptr);
    EXPECT_EQ(server->requests.size(), sent);
    // Six seconds after a reply stamped 1,000,000 the clock reads about 1,006,000. The tolerance
    // of 40 ms allows for about two frames.
    EXPECT_NEAR(static_cast<double>(TorvanWalletController::ServerTime()), 1'006'000, 40);
    // At 12 s the clock is near 1,012,000, past the gate at 1,010,000. Had the refusal put the
    // clock back to the stored reply's 1,000,000, it would now read 1,006,000 and the win would be
    // refused again.
    Run(6);
    Event::TryAddNextWinToWallet(nullptr, nullptr);
    ASSERT_EQ(server->requests.size(), sent + 1);
    EXPECT_EQ(server->LastType(), "add");
}

TEST_F(WalletController, ServerTimeRunsWithTheGameClockAndJumpsWithEachReply) {
    Start(WalletReply(50, 5'000'000));
    EpochMs first = TorvanWalletController::ServerTime();
    EXPECT_NEAR(static_cast<double>(first), 5'000'000, 20);
    Run(2.0);
    // The difference between two readings is compared, so the frames that ran during start-up do
    // not count.
    EXPECT_NEAR(static_cast<double>(TorvanWalletController::ServerTime() - first), 2000, 40);
    Event::RefreshWallet();
    server->Reply(WalletReply(50, 9'000'000));
    // No frame has run since the reply, so the clock must equal the new server time almost
    // exactly, which is why the tolerance is so small.
    EXPECT_NEAR(static_cast<double>(TorvanWalletController::ServerTime()), 9'000'000, 1);
}

TEST_F(WalletController, AServerTimeAtTheEndOfTheClockStaysThereInsteadOfWrappingToThePast) {
    // The largest value the time type can hold. Adding the 2,000 ms that pass next would overflow
    // it, so the sum has to stop at the maximum.
    Start(WalletReply(50, std::numeric_limits<EpochMs>::max()));
    Run(2.0);
    EXPECT_EQ(TorvanWalletController::ServerTime(), std::numeric_limits<EpochMs>::max());
    // So the win gate still sees the next win as due, and the win is sent.
    Event::TryAddNextWinToWallet(nullptr, nullptr);
    EXPECT_EQ(server->LastType(), "add");
}

TEST_F(WalletController, AHigherTotalFliesCoinsAndEndsOnTheExactServerValue) {
    Start(WalletReply(50));
    std::vector<std::pair<float, float>> completions;
    // Records the balance before and after each animation, to check both that it completes once
    // and which values it reports.
    Event::OnWalletSetJuiceComplete.Add(
        [&](float before, float after) { completions.emplace_back(before, after); });
    int done = 0;
    std::string replyError = "unset";
    // The start point has to be registered before the reply arrives, because that is when the
    // coins are planned. Without one the new value is set at once.
    Event::SetWalletJuiceStartPosition(source, -1);
    Event::TryAddNextWinToWallet([&](const std::string& e, const OptResponse&) { replyError = e; },
                                 [&] { ++done; });
    server->Reply(WalletReply(170.25, 1'000'100, 1'030'000));
    // The reply callback has already run here with an empty error, while the completion callback
    // is held until the coins have landed.
    EXPECT_EQ(replyError, "");
    // The server's number arrives; the badge steps towards it coin by coin.
    EXPECT_FLOAT_EQ(Shown(), 50);
    EXPECT_TRUE(controller->DoingJuice());
    EXPECT_EQ(done, 0);
    float previous = Shown();
    bool rose = false;
    // The loop ends after 12 s of game time even if the animation never does, so a stuck one fails
    // the check below instead of hanging the test. Fifty coins at 0.15 s apart need about 7.5 s.
    for (int i = 0; i < 60 * 12 && controller->DoingJuice(); ++i) {
        Tick();
        // The badge may stand still between coins but must not drop on the way up.
        EXPECT_GE(Shown(), previous);
        // A value strictly between the old and the new balance proves that the badge stepped up
        // and did not jump at the end.
        if (Shown() > 50 && Shown() < 170) rose = true;
        previous = Shown();
    }
    EXPECT_TRUE(rose);
    EXPECT_FALSE(controller->DoingJuice());
    // 120.25 over at most 50 coins: capped, then the exact target.
    EXPECT_EQ(parts.spawner->CoinsCreated(), 50);
    EXPECT_FLOAT_EQ(Shown(), 170.25f);
    EXPECT_EQ(completions, (std::vector<std::pair<float, float>>{{50.0f, 170.25f}}));
    EXPECT_EQ(done, 1);
    // The start point is used up by its flight. If it stayed, the next increase would send coins
    // from it again.
    EXPECT_TRUE(controller->JuiceStartPositions().empty());
    // Another second passes to catch a completion handler or a coin that outlived the animation.
    Run(1);
    EXPECT_EQ(done, 1) << "the one-shot completion handler ran again";
    EXPECT_EQ(CoinsInFlight(*scene), 0);
}

TEST_F(WalletController, BadAddRepliesChangeNothingButStillRunTheCallbacks) {
    struct Case {
        const char* name;
        bool fail;
        std::string text;
    };
    for (const Case& c : {Case{"error", true, ""}, Case{"empty", false, ""}, Case{"not json", false, "oops"},
                          Case{"wrong type", false, "{\"currentAmount\":\"lots\"}"}}) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> calls;
        // Gives each case a fresh wallet holding 50 with one win request waiting for its answer.
        // The list collects what the two callbacks report.
        RestartAndAskForAWin(calls);
        if (c.fail) {
            server->Fail("HTTP 502");
        } else {
            server->Reply(c.text);
        }
        // Time for coins to appear, in case a bad reply had started an animation.
        Run(3);
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[1], "done");
        // The first entry depends on the kind of failure, so the test asks just that no record was
        // handed over.
        EXPECT_NE(calls[0], "record");
        EXPECT_FLOAT_EQ(Shown(), 50);
        EXPECT_EQ(parts.spawner->CoinsCreated(), 0);
        EXPECT_FALSE(controller->DoingJuice());
    }
}

// Balances that are not money: below zero, beyond what a float holds (read as infinity), past
// the wallet's 32-bit amounts, or an NFT total that is.
const char* const kNotMoney[] = {
    R"({"active":true,"currentAmount":-250,"winConfig":{"amountPerWin":10}})",
    R"({"active":true,"currentAmount":1e300,"winConfig":{"amountPerWin":10}})",
    R"({"active":true,"currentAmount":1e400,"winConfig":{"amountPerWin":10}})",
    R"({"active":true,"currentAmount":92233720368547758070,"winConfig":{"amountPerWin":10}})",
    R"({"active":true,"currentAmount":5,"nft":{"currentTotalAmount":1e39}})",
};

TEST_F(WalletController, ABalanceThatIsNotMoneyIsNeverShown) {
    // Each text is tried on three ways in: the start-up reply, the reply to a win, and wallet data
    // passed on by another subsystem.
    for (const char* reply : kNotMoney) {
        SCOPED_TRACE(reply);
        // At start-up: the wallet stays off, as for an unreadable reply.
        TearDown();
        SetUp();
        controller->InitializeController();
        Torvan::TorvanCommon::SetGameSettings("{}");
        // The raw text goes in as it is, so parsing and the check of the amount are exercised
        // together.
        server->Reply(reply);
        Tick();
        EXPECT_EQ(controller->Status(), Torvan::ControllerStatus::Initialized);
        EXPECT_FALSE(TorvanWalletController::WalletEnabled);
        EXPECT_FALSE(Event::GetWalletAmount.IsAssigned());
        EXPECT_TRUE(state.Logged("not an amount of money"));

        // As the reply to a win: the last good balance stays and both callbacks still run.
        std::vector<std::string> calls;
        RestartAndAskForAWin(calls);
        server->Reply(reply);
        Run(3);
        EXPECT_EQ(calls, (std::vector<std::string>{"none", "done"}));
        EXPECT_FLOAT_EQ(Shown(), 50);
        EXPECT_EQ(controller->Display()->GetParts().valueText->GetText(), "50.00");
        // A rejected balance must not start an animation either. Infinity, for one, has no finite
        // number of coins to fly.
        EXPECT_EQ(parts.spawner->CoinsCreated(), 0);

        // From another subsystem as text: ignored.
        Torvan::TorvanCommon::OnWalletData(reply);
        Run(1);
        EXPECT_FLOAT_EQ(Shown(), 50);
    }

    // Records raised by other subsystems are checked too.
    TearDown();
    SetUp();
    Start(WalletReply(50));
    // The base amount of 5 is fine in this record. The NFT total alone makes it invalid, so the
    // total has to be checked separately.
    BaseResponse withNft;
    withNft.currentAmount = 5;
    withNft.nft = NFTServerInfo{};
    withNft.nft->currentTotalAmount = std::numeric_limits<float>::infinity();
    std::vector<BaseResponse> records(4);
    records[0].currentAmount = -1;
    // NaN compares false with everything, so a check that merely asks whether the amount is below
    // zero would let it through.
    records[1].currentAmount = std::numeric_limits<float>::quiet_NaN();
    // Three billion fits easily in a float but is above 2,147,483,647, the limit of a signed
    // 32-bit integer.
    records[2].currentAmount = 3e9f;
    records[3] = withNft;
    for (const BaseResponse& record : records) {
        Event::OnServerResponse(record, std::string());
        Run(1);
        EXPECT_FLOAT_EQ(Shown(), 50);
        // The record is optional, so its presence is asserted before it is read on the next line.
        ASSERT_TRUE(TorvanWalletController::LastResponse);
        // A rejected record must not replace the last good one, even where the badge itself does
        // not change.
        EXPECT_FLOAT_EQ(TorvanWalletController::LastResponse->currentAmount, 50);
    }
}

TEST_F(WalletController, ALowerBalanceIsShownAtOnceWithoutCoins) {
    Start(WalletReply(200));
    int done = 0;
    Event::SetWalletJuiceStartPosition(source, -1);
    Event::TryAddNextWinToWallet(nullptr, [&] { ++done; });
    // The balance falls from 200 to 80. Although a start point is registered, coins fly for
    // increases alone, so the value is written at once and the completion callback has nothing to
    // wait for.
    server->Reply(WalletReply(80));
    EXPECT_FLOAT_EQ(Shown(), 80);
    EXPECT_EQ(done, 1);
    // Coins that started late would show up in this run.
    Run(2);
    EXPECT_EQ(parts.spawner->CoinsCreated(), 0);
}

TEST_F(WalletController, StartPositionsWithExpectedAmountsSplitTheCoins) {
    Start(WalletReply(0));
    auto* a = scene->CreateObject("A", canvas)->AddComponent<Runtime::UiRect>();
    // This point expects 10, so it gets ten coins out of the increase.
    Event::SetWalletJuiceStartPosition(a, 10);
    // A start point given -1 has no expected amount and takes what the others leave: 30 - 10 = 20
    // coins.
    Event::SetWalletJuiceStartPosition(source, -1);
    Event::RefreshWallet();
    server->Reply(WalletReply(30));
    // A spawns its 10 coins and B the remaining 20.
    EXPECT_EQ(parts.spawner->Flights(), (std::vector<int>{10, 20}));
    // The longer flight releases its 20 coins over 3 s, and the last ones get 2 s more to land.
    Run(20 * 0.15 + 2);
    EXPECT_EQ(parts.spawner->CoinsCreated(), 30);
    EXPECT_FALSE(controller->DoingJuice());
    EXPECT_FLOAT_EQ(Shown(), 30);
}

TEST_F(WalletController, WithoutStartPositionsTheValueIsSetAtOnce) {
    Start(WalletReply(5));
    Event::RefreshWallet();
    server->Reply(WalletReply(6.5));
    // The rise of 1.5 would be enough for a coin, but no start point was given, so there is
    // nowhere for it to leave from.
    EXPECT_FLOAT_EQ(Shown(), 6.5f);
    EXPECT_FALSE(controller->DoingJuice());
}

TEST_F(WalletController, AnIncreaseBelowOneCoinStillWritesTheTarget) {
    Start(WalletReply(5));
    Event::SetWalletJuiceStartPosition(source, -1);
    Event::RefreshWallet();
    // The rise of 0.5 makes no whole coin. The animation must still write its target and finish,
    // and here it does both within one frame, although no coin lands to trigger it.
    server->Reply(WalletReply(5.5));
    Tick();
    EXPECT_FLOAT_EQ(Shown(), 5.5f);
    EXPECT_FALSE(controller->DoingJuice());
}

TEST_F(WalletController, PausedIncrementsAreShownWhenAllowedAgain) {
    Start(WalletReply(10));
    int collected = 0;
    // Counts the collection events, to see when they are raised and whether that happens once for
    // each increase or once for each coin.
    Runtime::Connection events = Torvan::TorvanEvents::OnEventFired.Connect([&](const Torvan::EventData& e) {
        if (e.eventDescription == std::optional<std::string>("Sat_Collected")) ++collected;
    });
    // From here on an increase is held back: the reply is accepted, but the badge keeps its old
    // value until the flag is set again.
    Event::SetWalletIncrementable(false);
    Event::SetWalletJuiceStartPosition(source, -1);
    int done = 0;
    Event::TryAddNextWinToWallet(nullptr, [&] { ++done; });
    server->Reply(WalletReply(20));
    EXPECT_EQ(done, 1) << "a held-back increase must not hold the level flow";
    Run(2);
    EXPECT_FLOAT_EQ(Shown(), 10);
    EXPECT_EQ(collected, 0) << "not collected while it is held back";
    // Releasing the flag starts the held increase. Ten coins will fly, but a single event covers
    // the whole amount.
    Event::SetWalletIncrementable(true);
    EXPECT_EQ(collected, 1) << "collected as it is shown";
    EXPECT_TRUE(controller->DoingJuice());
    Run(4);
    EXPECT_FLOAT_EQ(Shown(), 20);
    EXPECT_EQ(parts.spawner->CoinsCreated(), 10);
}

TEST_F(WalletController, TheNftBonusFliesAfterTheBasePart) {
    // Builds the NFT part of a reply. The total is what the badge shows, and the bonus is the
    // share of it that flies separately.
    auto nft = [](float total, float bonus) {
        return ",\"nft\":{\"validNFTConnected\":true,\"currentTotalAmount\":" + std::to_string(total) +
               ",\"currentBonusAmount\":" + std::to_string(bonus) + "}";
    };
    Start(WalletReply(10, 1'000'000, 0, 10, nft(10, 0)));
    // The first reply seen while verified only takes the baseline.
    Event::RefreshWallet();
    // The total goes from 10 to 12 with no start point registered, so the badge jumps there. It
    // shows the NFT total and not the base amount, which is still 10. This also makes a bonus of 2
    // the baseline for the next reply.
    server->Reply(WalletReply(10, 1'000'000, 0, 10, nft(12, 2)));
    Run(0.1);
    EXPECT_FLOAT_EQ(Shown(), 12);
    auto* badge = scene->CreateObject("NftBadge", canvas)->AddComponent<Runtime::UiRect>();
    // The bonus has a start point of its own, apart from the one for base coins that is registered
    // further down.
    Event::SetWalletJuiceStartPosition_NFT(badge);
    std::vector<std::string> order;
    Event::OnWalletSetJuiceStart_NFT.Add(
        [&](float, float after) { order.push_back("nft start " + std::to_string(int(after))); });
    Event::OnWalletSetJuiceComplete.Add([&](float, float) { order.push_back("complete"); });
    Event::OnWalletSetJuiceComplete_NFT.Add([&](float, float) { order.push_back("nft complete"); });
    Event::SetWalletJuiceStartPosition(source, -1);
    Event::RefreshWallet();
    // Base rises by 10 and the bonus by 0.5: 10 base coins, then 5 bonus coins of 0.1.
    server->Reply(WalletReply(20, 1'000'000, 0, 10, nft(22.5f, 2.5f)));
    // The base coins are under way but the bonus has not begun. The loop then ticks until the
    // first event and gives up after 5 s.
    Run(0.05);
    for (int i = 0; i < 60 * 5 && order.empty(); ++i) Tick();
    // The start of the bonus must come first and alone. A "complete" already in the list would
    // mean that the base part had reported its end before the bonus took off.
    ASSERT_EQ(order.size(), 1u);
    // The base coins carry the badge from 12 to 22 and the bonus aims for 22.5, which the cast to
    // int cuts to 22.
    EXPECT_EQ(order[0], "nft start 22");
    Run(4);
    EXPECT_EQ(parts.spawner->Flights(), (std::vector<int>{10, 5}));
    // Both completions come after the bonus has started, the general one before the NFT one.
    EXPECT_EQ(order, (std::vector<std::string>{"nft start 22", "complete", "nft complete"}));
    EXPECT_FLOAT_EQ(Shown(), 22.5f);
    EXPECT_FALSE(controller->DoingJuice());
}

TEST_F(WalletController, GoToWithdrawDoesNothingDuringTheCoinAnimation) {
    Start(WalletReply(0));
    Event::SetWalletJuiceStartPosition(source, -1);
    Event::RefreshWallet();
    server->Reply(WalletReply(10));
    ASSERT_TRUE(controller->DoingJuice());
    // Refused while coins fly: the badge is still counting up, and the withdraw screen would
    // replace it in the middle of that.
    Event::Transition::GoToWithdraw();
    // The screen exists from the start but is inactive, so the search has to include inactive
    // objects. The pointer is used again after the animation.
    auto* withdraw = scene->FindObjectOfType<WithdrawScreen>(true);
    ASSERT_NE(withdraw, nullptr);
    EXPECT_FALSE(withdraw->Object().ActiveSelf());
    EXPECT_TRUE(controller->Display()->Object().ActiveSelf());
    Run(4);
    Event::Transition::GoToWithdraw();
    // The withdraw screen and the badge take each other's place, so each transition is checked on
    // both.
    EXPECT_TRUE(withdraw->Object().ActiveSelf());
    EXPECT_FALSE(controller->Display()->Object().ActiveSelf());
    // One frame passes before the amount on the screen is read.
    Tick();
    // The screen shows the balance it would cash out.
    EXPECT_EQ(Runtime::StripRichText(withdraw->GetParts().amountText->GetText()), " 10");
    Event::Transition::HideWithdraw();
    EXPECT_FALSE(withdraw->Object().ActiveSelf());
    EXPECT_TRUE(controller->Display()->Object().ActiveSelf());
}

TEST_F(WalletController, TheLevelFlowReachesTheWalletThroughTheRewardHub) {
    Start(WalletReply(0));
    using Chess::Game::RewardWallet;
    // The level code knows just the hub, and the wallet fills in the hub's handlers. An unassigned
    // handler would mean that wins from the level flow go nowhere.
    ASSERT_TRUE(RewardWallet::TryAddNextWinToWallet.IsAssigned());
    // The starting text cannot be mistaken for a result, so an empty error later proves that the
    // callback wrote the outcome.
    Chess::Game::RewardOutcome outcome{"unset"};
    int done = 0;
    RewardWallet::SetWalletJuiceStartPosition(source, -1);
    RewardWallet::TryAddNextWinToWallet([&](const Chess::Game::RewardOutcome& o) { outcome = o; },
                                        [&] { ++done; });
    server->Reply(WalletReply(10, 1'000'000, 1'030'000));
    // What the win earned, and the server's wait before the next paid one.
    EXPECT_EQ(outcome.error, "");
    EXPECT_FLOAT_EQ(outcome.earned, 10);
    // The wait is the next win's time less the server's own time, 1,030,000 - 1,000,000 ms, turned
    // into seconds.
    EXPECT_NEAR(outcome.secondsToNextWin, 30, 0.01);
    EXPECT_EQ(done, 0);
    Run(4);
    EXPECT_EQ(done, 1);
    EXPECT_FLOAT_EQ(RewardWallet::GetWalletAmount.AskOr(-1), 10);

    // The next win comes within that wait: nothing earned, and the wait left.
    RewardWallet::SetWalletJuiceStartPosition(source, -1);
    RewardWallet::TryAddNextWinToWallet([&](const Chess::Game::RewardOutcome& o) { outcome = o; },
                                        [&] { ++done; });
    EXPECT_EQ(outcome.error, "Win Not Ready");
    EXPECT_FLOAT_EQ(outcome.earned, 0);
    // The 4 s run above has used up part of the 30 s wait, so 26 remain.
    EXPECT_NEAR(outcome.secondsToNextWin, 26, 0.1);
    // The refused win completes at once, without coins to wait for, which brings the count to two.
    EXPECT_EQ(done, 2);
}

TEST_F(WalletController, AWinOnTopOfABalanceEarnsTheDifferenceNotTheNewBalance) {
    struct Row {
        // In the last row the balance stays at 40. That earns zero but carries no error, so a win
        // without credit is not reported as a failure.
        double before, after, earned;
    } rows[] = {{30, 40, 10}, {12.5, 22.5, 10}, {40, 40, 0}};
    for (const Row& row : rows) {
        TearDown();
        SetUp();
        Start(WalletReply(row.before));
        using Chess::Game::RewardWallet;
        Chess::Game::RewardOutcome outcome{"unset"};
        RewardWallet::SetWalletJuiceStartPosition(source, -1);
        RewardWallet::TryAddNextWinToWallet([&](const Chess::Game::RewardOutcome& o) { outcome = o; }, [] {});
        server->Reply(WalletReply(row.after));
        EXPECT_EQ(outcome.error, "") << row.before;
        // Reporting the new balance would give 40 for the first row. The amount earned is the
        // rise, 40 - 30 = 10.
        EXPECT_FLOAT_EQ(outcome.earned, row.earned) << row.before << " -> " << row.after;
        Run(4);
        EXPECT_FLOAT_EQ(RewardWallet::GetWalletAmount.AskOr(-1), row.after);
    }
}

TEST_F(WalletController, AWinsGameGoesWithItsCreditOnlyAndNoFurther) {
    Start(WalletReply(0));
    using Chess::Game::RewardWallet;
    // The game is stored first and goes out with the next win, so it must be set before that win
    // is tried.
    RewardWallet::SetNextWinProof(Chess::Game::WinProof{3, {"a1a7", "e8f8", "a7a8"}});
    RewardWallet::TryAddNextWinToWallet(nullptr, nullptr);
    ASSERT_FALSE(server->requests.empty());
    // This refers into the recorded request, so it is read before another request is added to the
    // list.
    const auto& proof = server->requests.back().body["winProof"];
    EXPECT_EQ(proof["level"], 3);
    EXPECT_EQ(proof["moves"], (nlohmann::json{"a1a7", "e8f8", "a7a8"}));
    server->Reply(WalletReply(10, 1'000'000, 0));
    Run(4);

    // The next credit has no game behind it unless one is given again; nor has a credit after
    // a win that the client held back (the game went with the win that was not sent).
    RewardWallet::TryAddNextWinToWallet(nullptr, nullptr);
    EXPECT_TRUE(server->requests.back().body["winProof"].is_null());
    // The next paid win is now 99 s away by the server's clock, so the one tried after the 4 s run
    // is held back by the client.
    server->Reply(WalletReply(20, 1'001'000, 1'100'000));
    Run(4);
    const size_t sent = server->requests.size();
    RewardWallet::SetNextWinProof(Chess::Game::WinProof{4, {"h1h8"}});
    RewardWallet::TryAddNextWinToWallet(nullptr, nullptr);
    EXPECT_EQ(server->requests.size(), sent) << "within the wait nothing is sent";
    // Together with the 4 s above this passes the 99 s wait, so the next win is sent.
    Run(100);
    RewardWallet::TryAddNextWinToWallet(nullptr, nullptr);
    ASSERT_EQ(server->requests.size(), sent + 1);
    // Null shows that the game of the refused win was dropped. Had it been kept, this later win
    // would be credited with moves that do not belong to it.
    EXPECT_TRUE(server->requests.back().body["winProof"].is_null());
}

TEST_F(WalletController, ARefusedWinLeavesNoCoinStartForTheNextWin) {
    // How the server answers the refused win: not at all (the client's gate holds it back), with
    // the balance unchanged (early, or over the day's cap), or with an error.
    enum class Answer { NotSent, Unchanged, Failed };
    struct Case {
        const char* name;
        // Of the three start-up replies, just the first puts the next win in the future, 10 s
        // after the server's time. Zero leaves the gate open, so those two wins are sent.
        int64_t nextWinTime;  // in the start-up reply
        Answer answer;
    } cases[] = {
        {"not ready", 1'010'000, Answer::NotSent},
        {"unchanged balance", 0, Answer::Unchanged},
        {"failed", 0, Answer::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Start(WalletReply(50, 1'000'000, c.nextWinTime));
        int done = 0;
        Event::SetWalletJuiceStartPosition(source, -1);
        Event::TryAddNextWinToWallet(nullptr, [&] { ++done; });
        if (c.answer == Answer::Unchanged) server->Reply(WalletReply(50, 1'000'100, 0));
        if (c.answer == Answer::Failed) server->Fail("HTTP 502");
        // In all three cases the level flow gets its completion and the start point registered for
        // the win is cleared.
        EXPECT_EQ(done, 1);
        EXPECT_TRUE(controller->JuiceStartPositions().empty());

        // The next paid win flies from its own start point only, in one flight.
        Run(11);
        // The 11 s run has passed the 10 s wait of the first case, so this win is sent in each of
        // them.
        Event::SetWalletJuiceStartPosition(source, -1);
        Event::TryAddNextWinToWallet(nullptr, nullptr);
        server->Reply(WalletReply(60, 1'020'000, 0));
        // A start point left over from the refused win would show up here as a second flight
        // beside the ten coins from 50 to 60.
        EXPECT_EQ(parts.spawner->Flights(), std::vector<int>{10});
        Run(4);
        EXPECT_FLOAT_EQ(Shown(), 60);
    }
}

TEST_F(WalletController, FirstLoginShowsTheWelcomeOnce) {
    Start();
    auto* welcome = scene->FindObjectOfType<UI::WelcomeScreen>(true);
    ASSERT_NE(welcome, nullptr);
    Event::OnLobbyReady();
    EXPECT_TRUE(welcome->Object().ActiveSelf());
    // The default passed in is true, so reading false proves that the key was written. It is
    // stored as soon as the welcome appears, before the player closes it.
    EXPECT_FALSE(Torvan::Prefs::GetBool(TorvanWalletController::NewPlayerKey, true));
    Event::Transition::HideWelcome();
    EXPECT_FALSE(welcome->Object().ActiveSelf());
    // The stored key, and not the screen's own state, is what keeps the welcome from opening a
    // second time.
    Event::OnLobbyReady();
    EXPECT_FALSE(welcome->Object().ActiveSelf());
}

TEST_F(WalletController, WalletDataFromOtherSubsystemsIsApplied) {
    Start(WalletReply(10));
    Torvan::TorvanCommon::OnWalletData(WalletReply(15));
    EXPECT_FLOAT_EQ(Shown(), 15);
    // Text that cannot be read leaves the balance of 15 alone.
    Torvan::TorvanCommon::OnWalletData("not json");
    EXPECT_FLOAT_EQ(Shown(), 15);
}

TEST_F(WalletController, WithdrawRepliesReportTheOutcomeAndTheBalanceLeft) {
    Start(WalletReply(150));
    std::vector<std::tuple<bool, std::string, float>> outcomes;
    // Collects success, error text and balance of each attempt, in order.
    Event::OnWithdrawResponse.Add(
        [&](bool ok, std::string error, float amount) { outcomes.emplace_back(ok, error, amount); });
    Event::AttemptWithdraw(120, "player@zbd.gg");
    EXPECT_EQ(server->LastType(), "withdraw");
    EXPECT_EQ(server->requests.back().body["gamertag"], "player@zbd.gg");
    server->Fail("Insufficient funds");
    // After a failure the balance is asked for again (a refusal leaves it as it was).
    ASSERT_EQ(server->LastType(), "get");
    // The balance request that follows the failure is answered before the second attempt, so that
    // the next reply goes to the withdrawal.
    server->Reply(WalletReply(150));
    Event::AttemptWithdraw(120, "player@zbd.gg");
    server->Reply(
        WalletReply(30, 1'000'000, 0, 10, ",\"gamertag\":\"player@zbd.gg\",\"withdrawalAmount\":120"));
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[0], std::make_tuple(false, std::string("Insufficient funds"), 150.0f));
    // The last value is the balance left, 150 - 120 = 30, and not the amount paid out.
    EXPECT_EQ(outcomes[1], std::make_tuple(true, std::string(), 30.0f));
    // The lower balance is shown as it is, without coins.
    EXPECT_FLOAT_EQ(Shown(), 30);
}

// A payout still being processed is a failure whose text is shown as it comes, while the
// money has already left the balance: the balance shown becomes the server's.
TEST_F(WalletController, APendingPayoutShowsItsTextAndTheServersBalance) {
    Start(WalletReply(150));
    std::vector<std::tuple<bool, std::string, float>> outcomes;
    Event::OnWithdrawResponse.Add(
        [&](bool ok, std::string error, float amount) { outcomes.emplace_back(ok, error, amount); });
    Event::AttemptWithdraw(150, "player@zbd.gg");
    server->Fail("Your payout is being processed");
    ASSERT_EQ(outcomes.size(), 1u);
    // The outcome is reported at once with the last known balance of 150. The server's figure
    // comes with the request that follows, and the badge changes then.
    EXPECT_EQ(outcomes[0], std::make_tuple(false, std::string("Your payout is being processed"), 150.0f));
    ASSERT_EQ(server->LastType(), "get");
    server->Reply(WalletReply(0));
    Run(0.1);
    EXPECT_FLOAT_EQ(Shown(), 0);
}

TEST_F(WalletController, AJackpotReplyWaitsForTheJackpotAnimation) {
    Start(WalletReply(10));
    bool finished = false;
    // The wallet asks this handler whether the animation is over, so the test can hold the reply
    // back by answering false.
    Event::HasFinishedJackpotAnim.Assign([&] { return finished; });
    Event::OnJackpotClaimStart(ClaimJackpotPayload());
    // The claim itself is sent at once. It is the reply that waits.
    EXPECT_EQ(server->LastType(), "claimJackpot");
    server->Reply(WalletReply(35));
    Run(0.5);
    EXPECT_FLOAT_EQ(Shown(), 10);
    finished = true;
    // A few frames are enough, since the question is asked again while the reply waits. No start
    // point was given, so 35 appears without coins.
    Run(0.1);
    EXPECT_FLOAT_EQ(Shown(), 35);
}

// Keeps the addresses it is asked to open and reports success, so no real browser starts during
// the test.
class FakeBrowser : public Platform::Browser {
public:
    bool OpenUrl(const std::string& url) override {
        opened.push_back(url);
        return true;
    }
    std::vector<std::string> opened;
};

TEST_F(WalletController, WalletLinksComeFromTheSettingsElseTheDefaultPage) {
    auto browser = std::make_shared<FakeBrowser>();
    Platform::SetBrowser(browser);
    // The settings hold one link for each platform, and the Android one is used here. The second
    // link is not configured, so it falls back on the default page.
    settings = R"({"lightningDownloadLink":{"android":"https://example.org/lightning","ios":"x"}})";
    Start();
    std::vector<std::string> clicks;
    Torvan::TorvanEvents::Subscribe([&](const Torvan::EventData& e) {
        if (e.eventDescription == "Link_Clicked") clicks.push_back(e.eventDescription2.value_or(""));
    });
    Event::Transition::OpenLightningWallet();
    Event::Transition::OpenZebedee();
    EXPECT_EQ(browser->opened,
              (std::vector<std::string>{"https://example.org/lightning", "https://zebedee.io/wallet"}));
    // Each click event carries the address that was really opened, in the same order.
    EXPECT_EQ(clicks, browser->opened);
}

}  // namespace
