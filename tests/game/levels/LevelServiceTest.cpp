// The level catalogue: the request, numbering and states, advancing and following match
// starts, and what happens to bad replies and failed requests.
#include "game/levels/LevelService.h"

#include <gtest/gtest.h>

#include "LevelTestSupport.h"
#include "framework/Prefs.h"
#include "runtime/Stepper.h"

namespace LevelTest {
namespace {

using namespace Chess::Game;
using Torvan::ControllerStatus;
using Prefs = Torvan::ThirdParties::Prefs;

// All three positions have White to move with legal moves, so they pass the checks that drop
// unplayable levels. Their texts differ, which lets a test tell by the Fen which entries survived.
const char* kFenA = "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1";
const char* kFenB = "k7/8/8/8/8/8/8/4K2R w - - 0 1";
const char* kFenC = "4k3/8/8/8/8/8/8/R3K3 w - - 0 1";

// The entries are spliced in as raw JSON, so a test can pass fields of the wrong type or spelling.
// An empty vector gives an empty "levels" array, and the reached number is not checked against the
// list.
std::string Reply(int reached, std::vector<std::string> levels) {
    std::string text = R"({"levels":[)";
    for (size_t i = 0; i < levels.size(); ++i) text += (i ? "," : "") + levels[i];
    return text + R"(],"levelReached":)" + std::to_string(reached) + "}";
}

// Each move limit equals the level's place in the list, so a MoveLimit of 2 identifies the second
// level just as its Fen does.
std::string ThreeLevels(int reached) {
    return Reply(reached, {LevelJson(kFenA, 1), LevelJson(kFenB, 2), LevelJson(kFenC, 3)});
}

std::vector<LevelState> States(const std::vector<Level>& levels) {
    std::vector<LevelState> out;
    for (const Level& level : levels) out.push_back(level.State);
    return out;
}

// A level service of its own on a fresh state: one per test, or one per case of a table.
struct FreshCatalogue {
    // Members are built in this order and destroyed in reverse: the state is fresh before the
    // scene and service exist, and it outlives both.
    LevelTest::TestState state;
    RuntimeTest::SteppedScene stepped;
    LevelService* service = nullptr;

    // The service is created but not initialised, so a test can still store a maximum or subscribe
    // to failures before the first request goes out.
    FreshCatalogue() {
        stepped.scene.MakeCurrent();
        service = stepped.scene.CreateObject("LevelService")->AddComponent<LevelService>();
    }
    // Initialises the service and answers its request.
    void Load(const std::string& reply) {
        // Initialising sends the request that the next line answers, so the order matters. The
        // reply is handled within the call; no scene step is needed before checking the result.
        service->InitializeController();
        state.cloud->Reply(reply);
    }
};

struct LevelCatalogue : ::testing::Test, FreshCatalogue {
    // Reads through the hub, as other game code does, so it also checks what the service provides.
    // It is usable only after a list has loaded.
    Level Current() { return Levels::GetCurrentLevel.Ask().value(); }
};

TEST_F(LevelCatalogue, RequestCarriesTheLocalMaximumAndInitialisationWaitsForTheReply) {
    // Stored before initialisation because the request takes its lastLevel from the preference
    // when it is made.
    Prefs::SetInt("maxLevel", 4);
    service->InitializeController();
    ASSERT_EQ(state.cloud->requests.size(), 1u);
    EXPECT_EQ(state.cloud->requests[0].endpoint, "Chess-Core");
    const nlohmann::json body = state.cloud->requests[0].Json();
    EXPECT_EQ(body["requestType"], "levels");
    EXPECT_EQ(body["lastLevel"], 4);
    EXPECT_TRUE(body.contains("UID"));
    EXPECT_TRUE(body.contains("gameName"));
    // Nothing is provided until the reply has been handled.
    EXPECT_EQ(service->Status(), ControllerStatus::Initializing);
    // The hub stays unassigned while the request is out, so nobody can ask for a level from an
    // empty list.
    EXPECT_FALSE(Levels::GetCurrentLevel.IsAssigned());

    state.cloud->Reply(ThreeLevels(2));
    EXPECT_EQ(service->Status(), ControllerStatus::Initialized);
    EXPECT_TRUE(Levels::GetNextLevel.IsAssigned());
}

TEST_F(LevelCatalogue, LastLevelDefaultsToOne) {
    service->InitializeController();
    EXPECT_EQ(state.cloud->requests.at(0).Json()["lastLevel"], 1);
}

TEST_F(LevelCatalogue, ThreeLevelsWithTheSecondReached) {
    Load(ThreeLevels(2));
    // With level 2 reached, the level below it is unlocked, level 2 itself is current and the one
    // above is locked.
    EXPECT_EQ(States(service->LevelList()),
              (std::vector<LevelState>{LevelState::Unlocked, LevelState::Current, LevelState::Locked}));
    const Level current = Current();
    EXPECT_EQ(current.Index, 2);
    EXPECT_EQ(current.Fen, kFenB);
    EXPECT_EQ(current.MoveLimit, 2);
    // The list handed out is the service's own, so later state changes show in it.
    std::vector<Level>* list = Levels::GetListOfLevels.Ask().value();
    EXPECT_EQ(list, &service->LevelList());
}

TEST_F(LevelCatalogue, IndexAndStateFromTheBackendAreReplacedByPositionAndRule) {
    // The first entry claims index 7 and state 2, the second has text in both fields. Neither
    // value is used and neither costs the level its place: numbers come from the order in the
    // list, states from the reached level, here 1.
    Load(Reply(1, {R"({"Index":7,"Fen":")" + std::string(kFenA) + R"(","MoveLimit":1,"State":2})",
                   R"({"index":"x","fen":")" + std::string(kFenB) + R"(","moveLimit":2,"state":"odd"})"}));
    const auto& levels = service->LevelList();
    ASSERT_EQ(levels.size(), 2u);
    EXPECT_EQ(levels[0].Index, 1);
    EXPECT_EQ(levels[0].State, LevelState::Current);
    EXPECT_EQ(levels[1].Index, 2);
    EXPECT_EQ(levels[1].State, LevelState::Locked);
    // Keys are matched without regard to case.
    EXPECT_EQ(levels[1].Fen, kFenB);
    EXPECT_EQ(levels[1].MoveLimit, 2);
}

TEST_F(LevelCatalogue, WinningTheSecondOfThreeUnlocksTheThird) {
    Load(ThreeLevels(2));
    // Asking for the next level is not a plain query: it moves the service on, here from 2 to 3,
    // and stores a new maximum. Asking twice would advance twice.
    const Level next = Levels::GetNextLevel.Ask().value();
    EXPECT_EQ(next.Index, 3);
    EXPECT_EQ(next.State, LevelState::Current);
    EXPECT_EQ(States(service->LevelList()),
              (std::vector<LevelState>{LevelState::Unlocked, LevelState::Unlocked, LevelState::Current}));
    EXPECT_EQ(Prefs::GetInt("maxLevel", 1), 3);
    EXPECT_EQ(service->MaxLevelIndex(), 3);
}

TEST_F(LevelCatalogue, WinningTheLastLevelGoesOnWithTheFirst) {
    // A maximum of 3 is stored first, so the check after the wrap would notice if going back to
    // level 1 overwrote it.
    Prefs::SetInt("maxLevel", 3);
    Load(ThreeLevels(3));
    const Level next = Levels::GetNextLevel.Ask().value();
    EXPECT_EQ(next.Index, 1);
    // Reached before: it keeps its state until its match starts.
    EXPECT_EQ(next.State, LevelState::Unlocked);
    EXPECT_EQ(Prefs::GetInt("maxLevel", 1), 3);
    // The current level has already moved to 1 although its state still says unlocked. Between
    // advancing and the match start, the state alone does not tell which level is current.
    EXPECT_EQ(Current().Index, 1);

    // The match start brings the states into line: level 1 becomes current and level 3, which held
    // that state, falls back to unlocked.
    BoardEvents::OnMatchStart(next);
    EXPECT_EQ(States(service->LevelList()),
              (std::vector<LevelState>{LevelState::Current, LevelState::Unlocked, LevelState::Unlocked}));
}

TEST_F(LevelCatalogue, StartingAnEarlierLevelMakesItCurrentWithoutChangingTheMaximum) {
    Load(ThreeLevels(3));
    BoardEvents::OnMatchStart(service->LevelList()[0]);
    EXPECT_EQ(States(service->LevelList()),
              (std::vector<LevelState>{LevelState::Current, LevelState::Unlocked, LevelState::Unlocked}));
    EXPECT_EQ(Current().Index, 1);
    EXPECT_EQ(service->MaxLevelIndex(), 3);
    // Advancing from there reaches a level already unlocked: the maximum stays.
    EXPECT_EQ(Levels::GetNextLevel.Ask()->Index, 2);
    EXPECT_EQ(service->MaxLevelIndex(), 3);
    // The maximum of 3 came from the backend. Neither loading it nor advancing from 1 to 2 beneath
    // it writes the preference, so the key is still absent.
    EXPECT_FALSE(Prefs::HasKey("maxLevel"));
}

TEST_F(LevelCatalogue, LevelReachedOutsideTheListIsClampedAndLogged) {
    struct Case {
        int reached;
        int expected;
    } cases[] = {{0, 1}, {-5, 1}, {4, 3}, {1000, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reached);
        // A new catalogue for each case keeps states and stored values from leaking into the next.
        // The fixture's own service is never initialised in this test.
        FreshCatalogue fresh;
        auto* s = fresh.service;
        s->InitializeController();
        fresh.state.cloud->Reply(ThreeLevels(c.reached));
        EXPECT_EQ(s->Status(), ControllerStatus::Initialized);
        EXPECT_EQ(Levels::GetCurrentLevel.Ask()->Index, c.expected);
        EXPECT_EQ(s->MaxLevelIndex(), c.expected);
        EXPECT_TRUE(fresh.state.Logged(1, "levelReached " + std::to_string(c.reached) + " is outside 1..3"));
        // Clamping must leave exactly one level current; each comparison that holds adds one to
        // the count.
        int current = 0;
        for (const Level& level : s->LevelList()) current += level.State == LevelState::Current;
        EXPECT_EQ(current, 1);
    }
}

TEST_F(LevelCatalogue, DroppedLevelsKeepTheServersNumbers) {
    // One entry is not a FEN at all; the other is well formed but has no pieces, not even kings.
    // Both have a valid move limit, so the position alone gets them dropped.
    const std::string bad = LevelJson("not a position", 1), empty = LevelJson("8/8/8/8/8/8/8/8 w - - 0 1", 1);
    // Level N is the server's N-th level, whatever was dropped before it; a reached level that was
    // dropped hands over to the next playable one.
    struct Case {
        int reached;
        // Five levels are sent and 2 and 4 are dropped, leaving 1, 3 and 5. Reached 2 therefore
        // hands over to 3, and reached 4 to 5.
        int current;
    } cases[] = {{1, 1}, {2, 3}, {3, 3}, {4, 5}, {5, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reached);
        FreshCatalogue fresh;
        fresh.Load(
            Reply(c.reached, {LevelJson(kFenA, 1), bad, LevelJson(kFenB, 2), empty, LevelJson(kFenC, 3)}));
        const auto& levels = fresh.service->LevelList();
        ASSERT_EQ(levels.size(), 3u);
        EXPECT_EQ((std::vector<int>{levels[0].Index, levels[1].Index, levels[2].Index}),
                  (std::vector<int>{1, 3, 5}));
        EXPECT_EQ((std::vector<std::string>{levels[0].Fen, levels[1].Fen, levels[2].Fen}),
                  (std::vector<std::string>{kFenA, kFenB, kFenC}));
        EXPECT_EQ(Levels::GetCurrentLevel.Ask()->Index, c.current);
        // States are measured from the level that became current, not from the reached number.
        // With 2 reached, level 3 is current, 1 is unlocked and 5 is locked.
        for (const Level& level : levels)
            EXPECT_EQ(level.State, level.Index == c.current  ? LevelState::Current
                                   : level.Index > c.current ? LevelState::Locked
                                                             : LevelState::Unlocked)
                << level.Index;
        EXPECT_TRUE(fresh.state.Logged(2, "Level 2 of the list dropped"));
        EXPECT_TRUE(fresh.state.Logged(2, "Level 4 of the list dropped"));
    }
}

TEST_F(LevelCatalogue, TheNextLevelSkipsDroppedOnesAndTheMaximumIsTheServersNumber) {
    // The second and fifth entries are dropped, so the playable numbers are 1, 3 and 4, at vector
    // positions 0, 1 and 2.
    Load(Reply(1, {LevelJson(kFenA, 1), LevelJson("not a position", 1), LevelJson(kFenB, 2),
                   LevelJson(kFenC, 3), LevelJson("garbage", 1)}));
    Level next = Levels::GetNextLevel.Ask().value();
    EXPECT_EQ(next.Index, 3);
    EXPECT_EQ(next.Fen, kFenB);
    EXPECT_EQ(next.State, LevelState::Current);
    EXPECT_EQ(Prefs::GetInt("maxLevel"), 3);
    EXPECT_EQ(Levels::GetNextLevel.Ask()->Index, 4);
    EXPECT_EQ(Prefs::GetInt("maxLevel"), 4);
    // Past the last playable level play goes on with the first.
    EXPECT_EQ(Levels::GetNextLevel.Ask()->Index, 1);
    EXPECT_EQ(Prefs::GetInt("maxLevel"), 4);
    // A match start of a level follows the server's numbers too.
    BoardEvents::OnMatchStart(service->LevelList()[2]);
    EXPECT_EQ(Current().Index, 4);
    EXPECT_EQ(service->LevelList()[0].State, LevelState::Unlocked);
    // The last level reached was dropped: play goes on with the first.
    FreshCatalogue fresh;
    // Reached 3 lies within the three levels sent, so it remains the maximum even though that
    // entry is dropped. No playable level follows it, so the current level wraps to 1.
    fresh.Load(Reply(3, {LevelJson(kFenA, 1), LevelJson(kFenB, 2), LevelJson("garbage", 1)}));
    EXPECT_EQ(Levels::GetCurrentLevel.Ask()->Index, 1);
    EXPECT_EQ(fresh.service->MaxLevelIndex(), 3);
}

TEST_F(LevelCatalogue, LevelsThatCannotBePlayedAreDroppedWithTheirReason) {
    // The position already quoted as JSON, for the entries written by hand because LevelJson is
    // used only with whole-number move limits.
    const std::string a = std::string("\"") + kFenA + "\"";
    struct Case {
        std::string level;
        const char* reason;
    };
    // A move limit too large for the field or given as text counts as 0 and is dropped for that
    // reason. A Fen of the wrong type is dropped as a bad position. The last three are valid
    // positions in which the game is already over for the side to move.
    const Case cases[] = {
        {LevelJson(kFenA, 0), "move limit 0 allows no move"},
        {LevelJson(kFenA, -3), "move limit -3 allows no move"},
        {R"({"Fen":)" + a + R"(,"MoveLimit":1e12})", "move limit 0"},
        {R"({"Fen":)" + a + R"(,"MoveLimit":"many"})", "move limit 0"},
        {R"({"Fen":42,"MoveLimit":1})", "bad FEN \"\""},
        {R"({"Fen":["x"],"MoveLimit":1})", "bad FEN \"\""},
        {LevelJson("8/8/8/8/8/5k2/6q1/7K w - - 0 1", 1), "white is already mated"},
        {LevelJson("k7/8/8/8/8/8/5q2/7K w - - 0 1", 1), "white is already stalemated"},
        // Black to move and mated: a free win every time.
        {LevelJson("k7/1Q6/1K6/8/8/8/8/8 b - - 0 1", 1), "black is already mated"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        FreshCatalogue fresh;
        auto* s = fresh.service;
        s->InitializeController();
        // The bad entry sits between two good ones, so the list still loads, and the survivor
        // behind it must keep number 3 rather than move up to 2.
        fresh.state.cloud->Reply(Reply(1, {LevelJson(kFenB, 2), c.level, LevelJson(kFenC, 3)}));
        ASSERT_EQ(s->Status(), ControllerStatus::Initialized);
        const auto& levels = s->LevelList();
        ASSERT_EQ(levels.size(), 2u);
        EXPECT_EQ(levels[1].Fen, kFenC);
        EXPECT_EQ(levels[1].Index, 3);
        EXPECT_TRUE(fresh.state.Logged(2, std::string("Level 2 of the list dropped: ") + c.reason));
    }
}

TEST_F(LevelCatalogue, EmptyOrUnplayableListReportsAndRetries) {
    // An empty array, a missing "levels" key and a list whose only entry is dropped must all end
    // in the same failure text.
    for (const std::string& reply :
         {Reply(1, {}), std::string(R"({"levelReached":1})"), Reply(1, {LevelJson("garbage", 1)})}) {
        SCOPED_TRACE(reply);
        FreshCatalogue fresh;
        auto* s = fresh.service;
        std::vector<std::string> failures;
        Levels::OnLevelListFailed.Add([&](const std::string& text) { failures.push_back(text); });
        s->InitializeController();
        fresh.state.cloud->Reply(reply);
        EXPECT_EQ(failures, std::vector<std::string>{LevelService::NoLevelsText});
        // A failed load leaves the service initialising rather than finished, which is what keeps
        // a retry possible.
        EXPECT_EQ(s->Status(), ControllerStatus::Initializing);
        EXPECT_FALSE(Levels::GetCurrentLevel.IsAssigned());

        // The retry is already assigned at this point, unlike the level queries, which wait for a
        // usable list.
        ASSERT_TRUE(Levels::RetryLevelList.Invoke());
        ASSERT_EQ(fresh.state.cloud->requests.size(), 2u);
        fresh.state.cloud->Reply(ThreeLevels(1));
        EXPECT_EQ(s->Status(), ControllerStatus::Initialized);
        EXPECT_EQ(Levels::GetCurrentLevel.Ask()->Index, 1);
        EXPECT_EQ(failures.size(), 1u);
    }
}

TEST_F(LevelCatalogue, FailedRequestReportsOnceAndRetryAsksAgain) {
    std::vector<std::string> failures;
    Levels::OnLevelListFailed.Add([&](const std::string& text) { failures.push_back(text); });
    service->InitializeController();
    // A second retry while the first request is still out sends nothing.
    Levels::RetryLevelList();
    EXPECT_EQ(state.cloud->requests.size(), 1u);
    state.cloud->Fail("connection refused");
    // The listener gets a fixed text; the cause from the transport goes only to the log.
    EXPECT_EQ(failures, std::vector<std::string>{LevelService::RequestFailedText});
    EXPECT_TRUE(state.Logged(2, "connection refused"));
    EXPECT_EQ(service->Status(), ControllerStatus::Initializing);

    // Changed between the two requests, so the second shows whether lastLevel is read again or
    // reused from the first.
    Prefs::SetInt("maxLevel", 2);
    Levels::RetryLevelList();
    ASSERT_EQ(state.cloud->requests.size(), 2u);
    // The new request record is made now.
    EXPECT_EQ(state.cloud->requests[1].Json()["lastLevel"], 2);
    state.cloud->Reply(ThreeLevels(2));
    EXPECT_EQ(service->Status(), ControllerStatus::Initialized);
    EXPECT_EQ(failures.size(), 1u);
    // Once the list is there, a retry does nothing.
    Levels::RetryLevelList();
    EXPECT_EQ(state.cloud->requests.size(), 2u);
}

TEST_F(LevelCatalogue, MatchStartOfALevelNotInTheListKeepsTheCurrentLevel) {
    Load(ThreeLevels(2));
    // The number 9 is not in the list, but the position is that of level 1. The current level
    // staying at 2 shows that a match start is looked up by number, not by position.
    BoardEvents::OnMatchStart(Level{9, kFenA, 1, LevelState::Unlocked});
    EXPECT_EQ(Current().Index, 2);
    EXPECT_EQ(service->LevelList()[1].State, LevelState::Current);
}

TEST_F(LevelCatalogue, DestroyedServiceLeavesTheHubEmptyAndIgnoresLateReplies) {
    service->InitializeController();
    service->Object().Destroy();
    // Gives the scene a frame after the destroy call, so the late reply arrives when the service
    // is gone. The request it answers was sent while the service was alive.
    stepped.Step();
    state.cloud->Reply(ThreeLevels(2));
    EXPECT_FALSE(Levels::GetCurrentLevel.IsAssigned());
    // Checked separately because the retry is provided before a list loads, so the service has to
    // withdraw it even when no reply was ever handled.
    EXPECT_FALSE(Levels::RetryLevelList.IsAssigned());
}

}  // namespace
}  // namespace LevelTest
