// The whole game headless against a backend that answers badly, one fault at a time: the real
// scene and the pointer on the board, the reference backend behind the fault-injecting proxy.
// Each case checks that the game keeps running, tells the player when it cannot go on, keeps
// what it had stored and the balance it showed, and recovers once the backend answers well.
#include <gtest/gtest.h>

#include <QApplication>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "app/support/HeadlessGame.h"
#include "chess/rules/FenUtility.h"
#include "framework/BackendConfig.h"
#include "framework/Debug.h"
#include "framework/FrameworkStartup.h"
#include "framework/Prefs.h"
#include "framework/TorvanLoading.h"
#include "framework/support/FrameworkReset.h"
#include "framework/support/LoopbackBackend.h"
#include "game/levels/LevelPopups.h"
#include "game/levels/LevelRequest.h"
#include "game/levels/LevelService.h"
#include "game/levels/Levels.h"
#include "game/levels/Reward.h"
#include "game/match/BoardControls.h"
#include "game/match/BoardEvents.h"
#include "game/match/BoardUI.h"
#include "game/match/GameManager.h"
#include "game/match/Sound.h"
#include "hostile/HostileBackend.h"
#include "platform/KeyValueStore.h"
#include "platform/qt/GameHost.h"
#include "platform/qt/QtHttp.h"
#include "runtime/Input.h"
#include "runtime/Scene.h"
#include "runtime/Time.h"
#include "runtime/Ui.h"
#include "runtime/World.h"
#include "screens/Screens.h"
#include "server/transport/ReferenceServer.h"
#include "wallet/TorvanWalletController.h"
#include "wallet/WalletDisplay.h"

namespace fs = std::filesystem;
using namespace Chess::Game;
using Hostile::Fault;
using Hostile::FaultKind;
using Torvan::Screens::Screens;
using Torvan::Wallet::TorvanWalletController;

namespace {

// A stalled reply is abandoned after this long; the loopback backend answers far sooner.
constexpr int kStallMs = 700;

// Mate in one by Ra1-a8: every level of the good pack, so a win costs one drag.
const char* kMateInOne = "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1";
constexpr int kPackSize = 4;
// The highest level this device reached in earlier runs.
constexpr int kStoredMaxLevel = 2;

std::string Placement(const std::string& fen) {
    return fen.substr(0, fen.find(' '));
}

// One start of the game, over the given store, against the proxy.
class GameRun : public TestSupport::HeadlessGame {
public:
    GameRun(const std::string& backendUrl, std::shared_ptr<Platform::KeyValueStore> store,
            std::vector<std::string>& log) {
        TestSupport::ResetAll();
        Torvan::LocalStore::Use(std::move(store));
        Torvan::BackendConfig::Current() = Torvan::BackendConfig{};
        EXPECT_EQ(Torvan::ConfigureBackend({{"backend", backendUrl}}).Error(), "");
        Torvan::Debug::EnableAllLogs = true;
        _previousSink = Torvan::Debug::SetSink(
            [&log](Torvan::LogChannel, std::string_view text, const void*) { log.emplace_back(text); });
        // Every frame is painted: a small screen keeps that cheap.
        StartGame(135, 240);
    }
    ~GameRun() override {
        StopGame();
        Torvan::Debug::SetSink(_previousSink);
        TestSupport::ResetAll();
        Torvan::BackendConfig::Current() = Torvan::BackendConfig{};
    }

    LevelService* Service() { return RuntimeScene().FindObjectOfType<LevelService>(true); }
    TorvanWalletController* Wallet() { return RuntimeScene().FindObjectOfType<TorvanWalletController>(true); }

    bool SplashGone() { return !Scene().Splash(); }
    Runtime::GameObject* RetryButton() { return UI().loading->Object().FindChild("Retry Button"); }
    std::string LoadingStatus() { return TextOf(&UI().loading->Object(), "Status"); }

    // The balance badge's text while it is shown; empty while there is no badge.
    std::string Badge() {
        TorvanWalletController* wallet = Wallet();
        auto* display = wallet ? wallet->Display() : nullptr;
        if (!display || !display->Object().ActiveInHierarchy() || !display->GetParts().valueText) return "";
        return display->GetParts().valueText->GetText();
    }

    // Mates the level on the board (the good pack's position) and waits until the win popup
    // lets the player go on; false when it never does.
    bool WinAndWaitForNextLevelButton() {
        Drag("a1", "a8");
        if (!WaitFor([&] { return UI().nextLevelPopup->IsShowing(); }, 20)) return false;
        EXPECT_EQ(Manager().CurrentResult(), GameResult::BlackIsMated);
        return WaitFor([&] { return TextOf(NextLevelButton(), "Label") == "Next Level"; }, 20);
    }
    void NextLevel() {
        Frames(40);  // the button fades in
        TapObject(NextLevelButton());
        WaitForLevelStart();
    }

private:
    Torvan::Debug::Sink _previousSink;
};

class GameHostile : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        const fs::path& dir = loopback.MakeDir("game-hostile");
        fs::create_directories(dir / "backend");
        fs::copy(fs::path(CHESSPUZZLE_ASSETS_DIR) / "server", dir / "backend" / "server",
                 fs::copy_options::recursive);
        std::ofstream pack(dir / "backend" / "levels.json");
        pack << R"({"levels":[)";
        for (int i = 0; i < kPackSize; ++i)
            pack << (i ? "," : "") << R"({"Fen":")" << kMateInOne << R"(","MoveLimit":1})";
        pack << "]}";
        pack.close();

        Torvan::Server::ServerOptions options;
        options.dataDir = (dir / "backend").string();
        options.workerThreads = 4;
        // Every win is paid, so consecutive wins each move the balance. The level the device
        // reports is believed, as for clients from before win proofs, so that a start begins at
        // the stored level.
        options.settingsOverrideJson = R"({"winCooldownMs":0, "requireWinProof":false})";
        ASSERT_EQ(loopback.Start("game-hostile", options, std::make_unique<Platform::QtHttp>(kStallMs)), "");
        backend = std::make_unique<Hostile::HostileBackend>(loopback.server->BaseUrl());
        ASSERT_EQ(backend->Start(), "");

        store = std::make_shared<Platform::MemoryKeyValueStore>();
        store->SetInt(MaxLevelKey, kStoredMaxLevel);
    }
    void TearDown() override {
        if (HasFailure()) {
            // The game's last words, to see where it went wrong.
            const size_t from = log.size() > 40 ? log.size() - 40 : 0;
            for (size_t i = from; i < log.size(); ++i) std::fprintf(stderr, "log| %s\n", log[i].c_str());
        }
        loopback.StopClient();
        if (backend) backend->Stop();
        loopback.Stop();
    }

    std::unique_ptr<GameRun> Start() { return std::make_unique<GameRun>(backend->BaseUrl(), store, log); }
    int StoredMaxLevel() { return store->GetInt(MaxLevelKey).value_or(-1); }
    bool Logged(const std::string& part) const {
        for (const auto& line : log)
            if (line.find(part) != std::string::npos) return true;
        return false;
    }

    TestSupport::LoopbackBackend loopback;
    std::unique_ptr<Hostile::HostileBackend> backend;
    std::shared_ptr<Platform::KeyValueStore> store;
    std::vector<std::string> log;
};

// ---- the level list ------------------------------------------------------------------------

constexpr const char* kLevelFunction = "functions/Chess-Core/invocations";

std::string Good(int moveLimit = 1) {
    return std::string(R"({"Fen":")") + kMateInOne + R"(","MoveLimit":)" + std::to_string(moveLimit) + "}";
}
std::string Broken(const std::string& fenJson, const std::string& moveLimit = "1") {
    return R"({"Fen":)" + fenJson + R"(,"MoveLimit":)" + moveLimit + "}";
}
std::string LevelReply(const std::string& levels, const std::string& reached = "1") {
    return R"({"levels":[)" + levels + R"(],"levelReached":)" + reached + "}";
}
Fault LevelBody(const std::string& body) {
    return Fault{kLevelFunction, FaultKind::Body, 200, body};
}

struct LevelCase {
    const char* name;
    Fault fault;
    // Levels left to play; 0: none, so loading says so and offers a retry.
    int playable;
    // The server's number of the current level: the reached one, or the next playable one
    // when the reached one was dropped.
    int current = 1;
    const char* message = LevelService::RequestFailedText;
};

void PrintTo(const LevelCase& c, std::ostream* os) {
    *os << c.name;
}

class LevelListFault : public GameHostile, public ::testing::WithParamInterface<LevelCase> {};

const LevelCase kLevelCases[] = {
    {"FenThatDoesNotLoad", LevelBody(LevelReply(Broken(R"("not a position at all")") + "," + Good())), 1, 2},
    {"FenEmpty", LevelBody(LevelReply(Broken(R"("")") + "," + Good())), 1, 2},
    {"FenTwoWhiteKings", LevelBody(LevelReply(Broken(R"("6k1/8/8/8/8/8/8/R4KK1 w - - 0 1")") + "," + Good())),
     1, 2},
    {"FenNoBlackKing", LevelBody(LevelReply(Broken(R"("8/8/8/8/8/8/8/R5K1 w - - 0 1")") + "," + Good())), 1,
     2},
    {"FenWhiteAlreadyMated",
     LevelBody(LevelReply(Broken(R"("8/8/8/8/8/5k2/6q1/7K w - - 0 1")") + "," + Good())), 1, 2},
    {"FenAlreadyStalemate",
     LevelBody(LevelReply(Broken(R"("k7/8/8/8/8/8/5q2/7K w - - 0 1")") + "," + Good())), 1, 2},
    {"FenNotAString", LevelBody(LevelReply(Broken("42") + "," + Broken(R"(["x"])") + "," + Good())), 1, 3},
    {"MoveLimitNegative", LevelBody(LevelReply(Good(-3) + "," + Good())), 1, 2},
    {"MoveLimitZero", LevelBody(LevelReply(Good(0) + "," + Good())), 1, 2},
    {"MoveLimitBeyondAnInteger",
     LevelBody(LevelReply(Broken(std::string("\"") + kMateInOne + "\"", "1e12") + "," + Good())), 1, 2},
    {"MoveLimitNotANumber",
     LevelBody(LevelReply(Broken(std::string("\"") + kMateInOne + "\"", "\"many\"") + "," + Good())), 1, 2},
    // The server's limit, however generous, is the limit.
    {"MoveLimitEnormous", LevelBody(LevelReply(Good(2147483647) + "," + Good())), 2},
    {"LevelReachedNegative", LevelBody(LevelReply(Good() + "," + Good() + "," + Good(), "-5")), 3, 1},
    {"LevelReachedFarBeyondThePack", LevelBody(LevelReply(Good() + "," + Good() + "," + Good(), "100000")), 3,
     3},
    {"LevelsNotAList", LevelBody(R"({"levels":{"Fen":"x"},"levelReached":1})"), 0},
    {"EmptyList", LevelBody(LevelReply("")), 0, 1, LevelService::NoLevelsText},
    {"NoPlayableLevel", LevelBody(LevelReply(Broken(R"("")") + "," + Good(0))), 0, 1,
     LevelService::NoLevelsText},
    {"NotJson", LevelBody("<html>502 Bad Gateway"), 0},
    {"ServerError500NoBody", Fault{kLevelFunction, FaultKind::EmptyStatus, 500, ""}, 0},
    {"Stall", Fault{kLevelFunction, FaultKind::Stall, 200, ""}, 0},
    {"TenMegabytes", Fault{kLevelFunction, FaultKind::Huge, 200, ""}, 0},
    {"NeverEnds", Fault{kLevelFunction, FaultKind::Endless, 200, ""}, 0},
};

TEST_P(LevelListFault, PlaysWhatIsPlayableOrSaysWhyAndRecovers) {
    const LevelCase& c = GetParam();
    backend->Arm(c.fault);
    {
        auto run = Start();
        if (c.playable > 0) {
            // The broken levels are gone, each logged; what is left keeps the server's numbers.
            ASSERT_NO_FATAL_FAILURE(run->OpenBoard());
            ASSERT_EQ(run->Service()->LevelList().size(), static_cast<size_t>(c.playable));
            EXPECT_EQ(run->Service()->CurrentLevelIndex(), c.current);
            for (size_t i = 0; i < run->Service()->LevelList().size(); ++i)
                EXPECT_EQ(run->Service()->LevelList()[i].Index,
                          c.playable == 1 ? c.current : static_cast<int>(i + 1));
            EXPECT_EQ(Placement(run->Fen()), Placement(kMateInOne));
            EXPECT_EQ(run->Manager().CurrentResult(), GameResult::Playing);
            if (c.playable == 1) {
                EXPECT_TRUE(Logged("dropped")) << "a level was dropped without a word";
            }
            // The level can be won as usual.
            EXPECT_TRUE(run->WinAndWaitForNextLevelButton());
        } else {
            // Loading cannot go on: the player is told why and offered a retry, and the game
            // keeps running meanwhile.
            ASSERT_TRUE(run->WaitFor([&] {
                auto* retry = run->RetryButton();
                return retry && retry->ActiveInHierarchy() && run->SplashGone();
            })) << run->LoadingStatus();
            EXPECT_EQ(run->LoadingStatus(), c.message);
            run->Frames(60);
            EXPECT_EQ(run->Manager().CurrentResult(), GameResult::NotStarted);
            EXPECT_FALSE(run->InLobby());
            EXPECT_EQ(run->LoadingStatus(), c.message);

            // The backend answers well again: the retry loads the levels in place.
            backend->Heal();
            run->TapObject(run->RetryButton());
            ASSERT_TRUE(run->WaitFor([&] { return run->InLobby(); })) << run->LoadingStatus();
            EXPECT_EQ(run->Service()->LevelList().size(), static_cast<size_t>(kPackSize));
            EXPECT_EQ(run->Service()->CurrentLevelIndex(), kStoredMaxLevel);
        }
        EXPECT_GT(backend->FaultsServed(), 0);
    }
    EXPECT_EQ(StoredMaxLevel(), kStoredMaxLevel) << "the reached level was lost";

    // The next start against a healed backend is an ordinary one, from the reached level. A
    // level won in the faulted run went to the backend with its game, and the backend's replay
    // of that win opened the level after it.
    const int reached = c.playable > 0 ? std::min(kPackSize, std::max(kStoredMaxLevel, c.current + 1)) : kStoredMaxLevel;
    backend->Heal();
    auto run = Start();
    ASSERT_NO_FATAL_FAILURE(run->OpenBoard());
    EXPECT_EQ(run->Service()->LevelList().size(), static_cast<size_t>(kPackSize));
    EXPECT_EQ(run->Service()->CurrentLevelIndex(), reached);
    EXPECT_EQ(StoredMaxLevel(), kStoredMaxLevel) << "a start does not write the reached level";
}

INSTANTIATE_TEST_SUITE_P(Faults, LevelListFault, ::testing::ValuesIn(kLevelCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the wallet ----------------------------------------------------------------------------

// The wallet's get and add share one path; the add faults are armed once the get has been
// answered.
constexpr const char* kWalletPath = "/wallet";

std::string WalletReply(const std::string& amount) {
    return R"({"active":true,"currentAmount":)" + amount +
           R"(,"winConfig":{"amountPerWin":10,"nextWinTime":0},"withdrawMin":100,"serverTime":0})";
}
Fault WalletBody(const std::string& amount) {
    return Fault{kWalletPath, FaultKind::Body, 200, WalletReply(amount)};
}

struct WalletCase {
    const char* name;
    Fault fault;
};

void PrintTo(const WalletCase& c, std::ostream* os) {
    *os << c.name;
}

const WalletCase kBalanceCases[] = {
    {"Negative", WalletBody("-250")},
    {"BeyondAFloat", WalletBody("1e300")},
    {"BeyondADouble", WalletBody("1e400")},
    {"BeyondAnInt64", WalletBody("92233720368547758070")},
    {"NaNText", WalletBody(R"("NaN")")},
    {"NaNBare", WalletBody("NaN")},
    {"WrongType", WalletBody(R"({"amount":5})")},
    {"ActiveWrongType", Fault{kWalletPath, FaultKind::Body, 200, R"({"active":"yes","currentAmount":10})"}},
    {"ServerError500NoBody", Fault{kWalletPath, FaultKind::EmptyStatus, 500, ""}},
    {"Stall", Fault{kWalletPath, FaultKind::Stall, 200, ""}},
};

// Whether the badge shows an amount of money (or no badge at all): digits with grouping
// commas, not negative, not infinite, within 32-bit amounts.
bool IsSaneBadge(const std::string& text) {
    if (text.empty()) return true;  // no badge at all
    if (text.find_first_not_of("0123456789,.") != std::string::npos) return false;
    std::string digits;
    for (char ch : text)
        if (ch != ',') digits += ch;
    double value = std::strtod(digits.c_str(), nullptr);
    return std::isfinite(value) && value >= 0 && value < 2147483648.0;
}

class WalletGetFault : public GameHostile, public ::testing::WithParamInterface<WalletCase> {};

// A first good start earns one win (10 on the server). A start whose wallet reply is bad still
// loads and plays, and never shows the bad number as money; the next good start shows the
// server's balance again.
TEST_P(WalletGetFault, StartLoadsWithoutShowingTheBadBalanceAndRecovers) {
    {
        auto run = Start();
        ASSERT_NO_FATAL_FAILURE(run->OpenBoard());
        ASSERT_TRUE(run->WaitFor([&] { return run->Badge() == "0.00"; })) << run->Badge();
        ASSERT_TRUE(run->WinAndWaitForNextLevelButton());
        ASSERT_TRUE(run->WaitFor([&] { return run->Badge() == "10.00"; })) << run->Badge();
    }
    const int reached = StoredMaxLevel();

    backend->Arm(GetParam().fault);
    {
        auto run = Start();
        ASSERT_NO_FATAL_FAILURE(run->OpenBoard());
        run->Frames(60);
        EXPECT_GT(backend->FaultsServed(), 0);
        EXPECT_TRUE(IsSaneBadge(run->Badge())) << run->Badge();
        if (auto* wallet = run->Wallet()->LoadedWallet()) {
            EXPECT_TRUE(std::isfinite(wallet->Amount()) && wallet->Amount() >= 0) << wallet->Amount();
        }
        EXPECT_EQ(run->Manager().CurrentResult(), GameResult::Playing);
    }
    EXPECT_EQ(StoredMaxLevel(), reached);

    backend->Heal();
    auto run = Start();
    ASSERT_NO_FATAL_FAILURE(run->OpenBoard());
    EXPECT_TRUE(run->WaitFor([&] { return run->Badge() == "10.00"; })) << run->Badge();
}

INSTANTIATE_TEST_SUITE_P(Faults, WalletGetFault, ::testing::ValuesIn(kBalanceCases),
                         [](const auto& info) { return std::string(info.param.name); });

class WalletAddFault : public GameHostile, public ::testing::WithParamInterface<WalletCase> {};

const WalletCase kAddCases[] = {
    {"Negative", WalletBody("-250")},
    {"BeyondAFloat", WalletBody("1e300")},
    {"BeyondADouble", WalletBody("1e400")},
    {"BeyondAnInt64", WalletBody("92233720368547758070")},
    {"NaNText", WalletBody(R"("NaN")")},
    {"WrongType", WalletBody(R"([1,2])")},
    {"NotJson", Fault{kWalletPath, FaultKind::Body, 200, "{\"currentAmount\": 1"}},
    {"ServerError500NoBody", Fault{kWalletPath, FaultKind::EmptyStatus, 500, ""}},
    {"Stall", Fault{kWalletPath, FaultKind::Stall, 200, ""}},
    {"NeverEnds", Fault{kWalletPath, FaultKind::Endless, 200, ""}},
    // The balance is sane; the server's clock is at the end of its range.
    {"ServerTimeAtTheEndOfTheClock",
     Fault{kWalletPath, FaultKind::Body, 200,
           R"({"active":true,"currentAmount":10,"winConfig":{"amountPerWin":10,"nextWinTime":0},)"
           R"("serverTime":9223372036854775807})"}},
};

// A win whose credit is answered badly still lets the player go on (no "Saving" for ever), the
// badge keeps the last good balance, and the next win against a healed backend shows the
// server's balance.
TEST_P(WalletAddFault, WinGoesOnKeepsTheBalanceAndTheNextWinRecovers) {
    auto run = Start();
    ASSERT_NO_FATAL_FAILURE(run->OpenBoard());
    ASSERT_TRUE(run->WinAndWaitForNextLevelButton());
    ASSERT_TRUE(run->WaitFor([&] { return run->Badge() == "10.00"; })) << run->Badge();
    ASSERT_NO_FATAL_FAILURE(run->NextLevel());

    backend->Arm(GetParam().fault);
    ASSERT_TRUE(run->WinAndWaitForNextLevelButton()) << "the win popup waits for ever";
    EXPECT_GT(backend->FaultsServed(), 0);
    run->Frames(120);  // long enough for any coin flight
    EXPECT_EQ(run->Badge(), "10.00");
    EXPECT_FALSE(run->Wallet()->DoingJuice());
    ASSERT_NO_FATAL_FAILURE(run->NextLevel());
    const int reached = StoredMaxLevel();
    EXPECT_EQ(reached, 4);

    backend->Heal();
    ASSERT_TRUE(run->WinAndWaitForNextLevelButton());
    EXPECT_TRUE(run->WaitFor([&] { return run->Badge() == "20.00"; })) << run->Badge();
}

INSTANTIATE_TEST_SUITE_P(Faults, WalletAddFault, ::testing::ValuesIn(kAddCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
