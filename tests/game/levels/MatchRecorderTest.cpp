// The recorder's move list: what was played, recovered from the positions it keeps for undo,
// in the long algebraic notation the backend replays.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chess/rules/Board.h"
#include "chess/rules/Notation.h"
#include "game/levels/MatchRecorder.h"
#include "game/match/BoardControls.h"
#include "game/match/BoardEvents.h"
#include "runtime/Scene.h"
#include "runtime/Time.h"
#include "support/ResetAll.h"

namespace {

using namespace Chess;
using namespace Chess::Game;

class MatchRecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestSupport::ResetAll();
        _provider = BoardControls::GetBoard.Connect([this] { return &_board; });
        _recorder = _scene.CreateObject("Recorder")->AddComponent<MatchRecorder>();
    }
    void TearDown() override { TestSupport::ResetAll(); }

    // Starts a level at `fen` the way the game manager does: the start is the first record.
    void Start(const std::string& fen) {
        _board.LoadPosition(fen);
        BoardEvents::OnMatchStart(Level{});
        BoardEvents::OnMoveMade(0, 9);
    }
    void Play(const std::string& name) {
        Move move = PerftUtility::MoveFromName(_board, name);
        ASSERT_FALSE(move.IsInvalid()) << name;
        _board.MakeMove(move);
        BoardEvents::OnMoveMade(0, 9);
    }

    Runtime::ManualClock _clock;
    Runtime::Scene _scene{_clock.AsClock()};
    Board _board;
    Runtime::Connection _provider;
    MatchRecorder* _recorder = nullptr;
};

TEST_F(MatchRecorderTest, TheMovesPlayedAreWhatTheBackendReplays) {
    struct Case {
        const char* name;
        const char* fen;
        std::vector<std::string> moves;
    };
    const Case cases[] = {
        {"quiet moves and a capture", "4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", {"e4e5", "e8d7", "e5e6", "d7e6"}},
        {"castling both ways", "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1", {"e1g1", "e8c8"}},
        {"promotion to a knight", "8/4P1k1/8/8/8/8/8/4K3 w - - 0 1", {"e7e8n", "g7g6"}},
        {"promotion to a queen", "8/4P1k1/8/8/8/8/8/4K3 w - - 0 1", {"e7e8q"}},
        {"en passant", "4k3/3p4/8/4P3/8/8/8/4K3 b - - 0 1", {"d7d5", "e5d6"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.fen);
        for (const std::string& move : c.moves) ASSERT_NO_FATAL_FAILURE(Play(move));
        EXPECT_EQ(_recorder->MovesPlayed(), c.moves);
        EXPECT_EQ(BoardControls::GetMovesPlayed.AskOr({}), c.moves) << "the query answers the same";
    }
}

TEST_F(MatchRecorderTest, AnUndoneMoveIsNotPartOfTheGame) {
    Start("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    Play("a1a7");
    Play("e8f8");
    // Undo: the game manager takes the full move back and the recorder drops its records.
    _board.LoadPosition("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    BoardEvents::OnMoveUnmade();
    Play("a1a8");
    EXPECT_EQ(_recorder->MovesPlayed(), (std::vector<std::string>{"a1a8"}));
    // A new level starts a new game.
    Start("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    EXPECT_TRUE(_recorder->MovesPlayed().empty());
}

}  // namespace
