// The match: level start, move application and counting, result detection in order, the event
// order of one human move, undo out of a decided match, and the real engine on its thread.
#include "game/match/GameManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "game/match/MatchFixture.h"
#include "chess/ai/AIPlayer.h"
#include "chess/rules/FenUtility.h"
#include "game/match/HumanPlayer.h"
#include "game/match/PiecePromotionPopup.h"

namespace MatchTest {
namespace {

using Result = GameManager::Result;

// A manager whose players are scripted (or, with realHuman, a real human player for white),
// with every board event written to one log.
struct Match : MatchScene {
    GameManager* manager = nullptr;
    // The manager owns the players. These pointers are set again whenever the factory runs, so a
    // pointer copied before a new level or an undo must not be used after it.
    ScriptedPlayer* white = nullptr;
    ScriptedPlayer* black = nullptr;
    int playersCreated = 0;
    std::vector<std::string> events;
    std::vector<Result> results;
    int moveSounds = 0;

    // The callbacks below capture this, so a Match has to stay where it was built.
    explicit Match(bool realHuman = false) {
        manager = scene.CreateObject("GameManager")->AddComponent<GameManager>();
        // Has to be set before the first level starts, because the players are made while a level
        // loads. Without a factory the manager builds its own human and engine players, as the
        // threaded tests at the end rely on.
        manager->SetPlayerFactory(
            [this, realHuman](GameManager::PlayerType type, Board& board) -> std::unique_ptr<Player> {
                ++playersCreated;
                if (type == GameManager::PlayerType::Human && realHuman) {
                    // With a real human there is no script for white, so such tests move white
                    // with Drag. Play would stop at its check of the player to move.
                    white = nullptr;
                    return std::make_unique<HumanPlayer>(board, view, camera);
                }
                // The raw pointer is taken while the player is still held here, since ownership
                // leaves with the return.
                auto player = std::make_unique<ScriptedPlayer>();
                (type == GameManager::PlayerType::Human ? white : black) = player.get();
                // Converts to a pointer to Player. The lambda names its return type because its
                // two branches return different types.
                return player;
            });
        // Writes moves made over the limit, such as 1/3. It is captured by value below, since the
        // callbacks run long after this constructor has returned.
        auto count = [](int32_t c, int32_t l) { return std::to_string(c) + "/" + std::to_string(l); };
        BoardEvents::OnPlayerTurnStart.Add([this] { events.push_back("TurnStart"); });
        // Notes the side to move at the moment of the event, which shows whether the move was
        // already on the board when the turn ended.
        BoardEvents::OnPlayerTurnEnd.Add([this] {
            events.push_back("TurnEnd board:" + std::string(manager->GetBoard().WhiteToMove ? "w" : "b"));
        });
        BoardEvents::OnGameStateChange.Add([this](Result r) {
            results.push_back(r);
            events.push_back("State " + ResultName(r));
        });
        BoardEvents::OnMatchStart.Add(
            [this](const Level& l) { events.push_back("MatchStart " + std::to_string(l.Index)); });
        BoardEvents::OnMoveMade.Add(
            [this, count](int32_t c, int32_t l) { events.push_back("MoveMade " + count(c, l)); });
        BoardEvents::OnBoardPositionChanged.Add(
            [this, count](int32_t c, int32_t l) { events.push_back("Position " + count(c, l)); });
        Periphery::Sound::Register("pieceMove", [this] { ++moveSounds; });
    }

    // Clears the logs first, so they hold just what this level raises. A failed ASSERT leaves only
    // this helper, and the calling test runs on.
    void Start(const std::string& fen, int limit) {
        events.clear();
        results.clear();
        ASSERT_TRUE(BoardControls::StartNewLevel.Invoke(Level{1, fen, limit, LevelState::Current}));
    }
    // The side to move plays from-to; the frames the view needs to show it follow.
    void Play(const std::string& from, const std::string& to) {
        // Chosen before the move is made, because making it passes the turn to the other side.
        ScriptedPlayer* mover = manager->GetBoard().WhiteToMove ? white : black;
        ASSERT_EQ(manager->PlayerToMove(), mover);
        Move move = FindMove(manager->GetBoard(), from, to);
        ASSERT_FALSE(move.IsInvalid()) << from << to;
        mover->Play(move);
        Step(12);  // longer than the engine move's 0.15 s slide
        // Twelve frames are 0.2 s, so even a sliding move must be finished and the next Play
        // starts from a settled board.
        ASSERT_FALSE(manager->IsApplyingMove());
    }
};

TEST(GameManager, NewGameRaisesNotStartedThenLoadsAndRecordsTheStart) {
    Match t;
    t.Start("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", 3);
    // Scripted players raise no TurnStart. With the real human player it appears between Position
    // and MatchStart.
    EXPECT_EQ(t.events,
              (std::vector<std::string>{"State NotStarted", "Position 0/3", "MatchStart 1", "MoveMade 0/3"}));
    // Playing is reached without a State event: the log above holds only NotStarted.
    EXPECT_EQ(t.manager->CurrentResult(), Result::Playing);
    EXPECT_EQ(t.white->turns, 1);
    EXPECT_EQ(t.black->turns, 0);
    EXPECT_EQ(t.view->PieceRenderer(Sq("e2"))->Sprite(), "piece_white_pawn");
    // The manager keeps two boards, one displayed and one for the search, and a load must leave
    // both with the same position.
    EXPECT_EQ(FenUtility::CurrentFen(t.manager->SearchBoard()),
              FenUtility::CurrentFen(t.manager->GetBoard()));
    // Compares addresses: whoever asks gets the manager's own displayed board, not a copy.
    EXPECT_EQ(BoardControls::GetBoard.Ask().value(), &t.manager->GetBoard());
    // Only the player to move is updated.
    t.Step(3);
    EXPECT_EQ(t.white->updates, 3);
    EXPECT_EQ(t.black->updates, 0);
}

TEST(GameManager, LimitOfTwoRunsOutOnTheHumansThirdTurn) {
    Match t;
    t.Start("k7/8/8/8/8/8/8/4K2R w - - 0 1", 2);
    t.Play("h1", "h2");
    EXPECT_EQ(t.manager->MoveCount(), 1);
    t.Play("a8", "b8");
    EXPECT_EQ(t.manager->MoveCount(), 1);  // engine moves are not counted
    t.Play("h2", "h3");
    // The human's second move brought the count to 2 of 2, yet the engine still replies. The loss
    // is declared only when the human is to move again with nothing left.
    t.Play("b8", "a8");
    EXPECT_EQ(t.manager->CurrentResult(), Result::OutOfMoves);
    EXPECT_EQ(t.results, (std::vector<Result>{Result::NotStarted, Result::OutOfMoves}));
    EXPECT_EQ(t.events.back(), "State OutOfMoves");
    EXPECT_EQ(t.events[t.events.size() - 2], "Position 2/2");  // no moves left on display
    EXPECT_EQ(t.moveSounds, 4);
    // A decided match updates nobody.
    int updates = t.white->updates;
    t.Step(5);
    EXPECT_EQ(t.white->updates, updates);

    // Undo back to the human's turn with one move left: the result is Playing again.
    t.events.clear();
    t.results.clear();
    // The caller passes the count that goes with the restored position, here 1, while the limit of
    // 2 stays from the level start.
    BoardControls::SetBoardPosition.Invoke("k7/8/8/8/8/8/7R/1K6 w - - 2 2", 1);
    EXPECT_EQ(t.results, std::vector<Result>{Result::Playing});
    EXPECT_EQ(t.manager->MoveCount(), 1);
    EXPECT_EQ(t.manager->MoveLimit(), 2);
    // White had already had two turns in this match, so a count of 1 shows that the undo made new
    // players.
    EXPECT_EQ(t.white->turns, 1);
}

TEST(GameManager, MateWithTheLastAllowedMoveIsAWin) {
    Match t;
    t.Start("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 1);
    // The move uses up the limit of 1, but black is then to move and is mated behind its own
    // pawns, so the mate decides. The result is found before black is given a turn.
    t.Play("a1", "a8");
    EXPECT_EQ(t.manager->CurrentResult(), Result::BlackIsMated);
    EXPECT_EQ(t.black->turns, 0);
}

TEST(GameManager, ResultsAreDecidedInOrder) {
    struct Case {
        const char* name;
        const char* fen;
        // The level below has a limit of 3, so 3 means no moves are left, and 0 keeps the limit
        // out of the decision.
        int moveCount;
        Result expected;
    } cases[] = {
        // No legal move beats the exhausted limit.
        {"mated over out of moves", "4k3/8/8/8/8/8/3qq3/4K3 w - - 0 1", 3, Result::WhiteIsMated},
        {"stalemate over out of moves", "8/8/8/8/8/5k2/5q2/7K w - - 0 1", 3, Result::Stalemate},
        {"out of moves", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", 3, Result::OutOfMoves},
        {"engine to move never runs out", "4k3/8/8/8/8/8/8/R3K3 b - - 0 1", 3, Result::Playing},
        {"king and knight", "4k3/8/8/8/8/8/8/1N2K3 w - - 0 1", 0, Result::InsufficientMaterial},
        {"king and knight against king and bishop", "4kb2/8/8/8/8/8/8/1N2K3 w - - 0 1", 0,
         Result::InsufficientMaterial},
        {"king and bishop", "4k3/8/8/8/8/8/8/2B1K3 w - - 0 1", 0, Result::InsufficientMaterial},
        {"bare kings play on", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0, Result::Playing},
        {"two knights play on", "4k3/8/8/8/8/8/8/1N2KN2 w - - 0 1", 0, Result::Playing},
        {"a pawn plays on", "4k3/8/8/8/8/8/4P3/1N2K3 w - - 0 1", 0, Result::Playing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new match for each case, so the stored result is Playing again before the position is
        // set.
        Match t;
        t.Start("4k3/8/8/8/8/8/8/R3K3 w - - 0 1", 3);
        // Drops the NotStarted that the level start raised, leaving only what setting the position
        // raises.
        t.results.clear();
        BoardControls::SetBoardPosition.Invoke(c.fen, c.moveCount);
        EXPECT_EQ(t.manager->CurrentResult(), c.expected);
        // Playing was already the stored result, so it is not raised again.
        std::vector<Result> raised;
        if (c.expected != Result::Playing) raised.push_back(c.expected);
        EXPECT_EQ(t.results, raised);
    }
}

TEST(GameManager, FiftyMoveCounterComesAfterTheLimitAndBeforeMaterial) {
    // Loading always starts the counter at 0, so the test sets it on the displayed board.
    struct Case {
        const char* fen;
        int moveCount;
        Result expected;
    } cases[] = {
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", 0, Result::FiftyMoveRule},
        {"4k3/8/8/8/8/8/8/1N2K3 w - - 0 1", 0, Result::FiftyMoveRule},
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", 3, Result::OutOfMoves},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        Match t;
        t.Start("4k3/8/8/8/8/8/8/R3K3 w - - 0 1", 3);
        BoardControls::SetBoardPosition.Invoke(c.fen, c.moveCount);
        // The counter runs in half moves, so 100 is fifty moves by each side. The state is asked
        // for directly, since changing the field makes the manager work out nothing by itself.
        t.manager->GetBoard().fiftyMoveCounter = 100;
        EXPECT_EQ(t.manager->GetGameState(), c.expected);
        // One below the threshold. Only the fifty-move result is ruled out, because the other rows
        // still have their own: too little material, or no moves left.
        t.manager->GetBoard().fiftyMoveCounter = 99;
        EXPECT_NE(t.manager->GetGameState(), Result::FiftyMoveRule);
    }
}

TEST(GameManager, ThirdVisitOfAPositionIsARepetition) {
    Match t;
    // The limit of 50 is far above the five human moves played here. With no castling rights in
    // the FEN, moving the rook away and back restores exactly the same position.
    t.Start("k7/8/8/8/8/8/8/4K2R w - - 0 1", 50);
    // Two rounds: every position of the cycle reached twice, the start position (which is not
    // in the history) seen three times but returned to only twice.
    for (int round = 0; round < 2; ++round) {
        t.Play("h1", "h2");
        t.Play("a8", "b8");
        t.Play("h2", "h1");
        t.Play("b8", "a8");
        EXPECT_EQ(t.manager->CurrentResult(), Result::Playing) << "round " << round;
    }
    // The position with the rook on h2 and the king on a8 came up once in each round, so this
    // makes three.
    t.Play("h1", "h2");  // the third time
    EXPECT_EQ(t.manager->CurrentResult(), Result::Repetition);
    EXPECT_EQ(t.results.back(), Result::Repetition);
}

TEST(GameManager, BlackToMoveFirstLetsTheEngineOpen) {
    Match t;
    t.Start("k7/8/8/8/8/8/8/4K2R b - - 0 1", 2);
    EXPECT_EQ(t.black->turns, 1);
    EXPECT_EQ(t.white->turns, 0);
    t.Play("a8", "b8");
    // The engine's opening move leaves the count at 0; the human's reply is the first to be
    // counted.
    EXPECT_EQ(t.manager->MoveCount(), 0);
    EXPECT_EQ(t.white->turns, 1);
    t.Play("h1", "h2");
    EXPECT_EQ(t.manager->MoveCount(), 1);
}

TEST(GameManager, EngineMoveIsShownBeforeItIsAnnounced) {
    Match t;
    t.Start("k7/8/8/8/8/8/8/4K2R b - - 0 1", 2);
    t.events.clear();
    // Calls the player directly, because the Play helper steps past the whole slide that is
    // examined here.
    t.black->Play(FindMove(t.manager->GetBoard(), "a8", "b8"));
    // Made on both boards at once, announced after the 0.15 s slide.
    EXPECT_TRUE(t.manager->GetBoard().WhiteToMove);
    EXPECT_TRUE(t.manager->SearchBoard().WhiteToMove);
    EXPECT_TRUE(t.view->IsAnimating());
    // Six frames are 0.1 s, still inside the slide; the next six bring it to 0.2 s, past its end.
    t.Step(6);
    EXPECT_TRUE(t.events.empty());
    EXPECT_EQ(t.moveSounds, 0);
    t.Step(6);
    // After a move MoveMade comes before Position, the reverse of their order when a level loads.
    EXPECT_EQ(t.events, (std::vector<std::string>{"MoveMade 0/2", "Position 0/2"}));
    EXPECT_EQ(t.moveSounds, 1);
    EXPECT_EQ(t.white->turns, 1);
}

TEST(GameManager, EventOrderOfOneHumanMove) {
    Match t(/*realHuman=*/true);
    t.Start("k7/8/8/8/8/8/8/4K2R w - - 0 1", 2);
    EXPECT_EQ(t.events, (std::vector<std::string>{"State NotStarted", "Position 0/2", "TurnStart",
                                                  "MatchStart 1", "MoveMade 0/2"}));
    t.events.clear();
    t.Drag("h1", "h5");
    t.Step();
    // Black is already to move when TurnEnd is raised, so the move is on the board by then, and
    // the counted events follow.
    EXPECT_EQ(t.events, (std::vector<std::string>{"TurnEnd board:b", "MoveMade 1/2", "Position 1/2"}));
    EXPECT_EQ(t.black->turns, 1);
    EXPECT_EQ(t.view->PieceRenderer(Sq("h5"))->Sprite(), "piece_white_rook");
    EXPECT_EQ(t.view->SquareRenderer(Sq("h5"))->Sprite(), "square_light_to");
}

TEST(GameManager, BadFenIsRefusedWhole) {
    Match t;
    t.Start("k7/8/8/8/8/8/8/4K2R w - - 0 1", 2);
    // Made after the valid start, so the two errors counted below belong to the two refused
    // positions.
    Logs logs;
    t.events.clear();
    // Invoked directly, since the Start helper asserts that the level was accepted.
    BoardControls::StartNewLevel.Invoke(Level{2, "not a position", 2, LevelState::Current});
    BoardControls::SetBoardPosition.Invoke("8/8/8 w - - 0 1", 0);
    EXPECT_TRUE(t.events.empty());
    EXPECT_EQ(logs.runtime.Errors(), 2);
    EXPECT_EQ(t.manager->CurrentResult(), Result::Playing);
    // Still the two players of the first level: a refused position replaces nothing, and the
    // running match goes on.
    EXPECT_EQ(t.playersCreated, 2);
}

TEST(GameManager, RestartDuringTheEngineSlideDropsTheOldMove) {
    Match t;
    t.Start("k7/8/8/8/8/8/8/4K2R b - - 0 1", 2);
    t.black->Play(FindMove(t.manager->GetBoard(), "a8", "b8"));
    // 0.05 s, well inside the slide, so the restart meets a move that is on the boards but not yet
    // announced.
    t.Step(3);
    t.Start("k7/8/8/8/8/8/8/4K2R b - - 0 1", 2);
    // 20 frames are 0.33 s, more than twice the slide, so a late announcement of the dropped move
    // would show up in the log.
    t.Step(20);
    EXPECT_EQ(t.events,
              (std::vector<std::string>{"State NotStarted", "Position 0/2", "MatchStart 1", "MoveMade 0/2"}));
    EXPECT_EQ(t.view->PieceRenderer(Sq("a8"))->Sprite(), "piece_black_king");
    EXPECT_FALSE(t.view->IsAnimating());
}

// The real engine, threaded, on the search board; the frame loop keeps running meanwhile.
AISettings Engine(int budgetMillis) {
    AISettings settings;
    settings.useIterativeDeepening = true;
    settings.useTranspositionTable = true;
    // The search runs beside the frame loop, so a test has to keep stepping frames until the
    // manager has picked up the move.
    settings.useThreading = true;
    settings.searchTimeMillis = budgetMillis;
    settings.depth = 6;
    return settings;
}

TEST(GameManager, TheEngineMatesOnItsThread) {
    // A plain MatchScene without the scripted factory, so the manager makes its real players.
    MatchScene t;
    auto* manager = t.scene.CreateObject("GameManager")->AddComponent<GameManager>(Engine(100));
    ASSERT_TRUE(manager->aiSettings.diagnostics.has_value());
    // The white king is shut in by its own pawns on f2, g2 and h2, so the rook mates at once with
    // d8-d1.
    manager->NewGame(Level{1, "3r2k1/8/8/8/8/8/5PPP/6K1 b - - 0 1", 3});
    ASSERT_NE(dynamic_cast<AIPlayer*>(manager->BlackPlayer()), nullptr);
    ASSERT_NE(dynamic_cast<HumanPlayer*>(manager->WhitePlayer()), nullptr);
    // The search takes real time while Step advances the scene's own clock, so the wait is bounded
    // by a steady clock and a failure cannot hang the test run.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (manager->CurrentResult() == GameManager::Result::Playing &&
           std::chrono::steady_clock::now() < deadline) {
        t.Step();
        // Leaves the search thread some processor time between frames.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(manager->CurrentResult(), GameManager::Result::WhiteIsMated);
    EXPECT_EQ(t.view->PieceRenderer(Sq("d1"))->Sprite(), "piece_black_rook");
    EXPECT_EQ(t.view->PieceRenderer(Sq("d8"))->Sprite(), "");
}

TEST(GameManager, ReloadingWhileTheEngineThinksEndsTheSearchFirst) {
    MatchScene t;
    AISettings settings = Engine(5000);
    // Deep and long enough that the search is still running after the two frames of each pass.
    settings.depth = 30;
    auto* manager = t.scene.CreateObject("GameManager")->AddComponent<GameManager>(settings);
    const std::string busy = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 0 1";
    for (int i = 0; i < 10; ++i) {
        // From the second pass on, each load arrives while the engine is searching, so that search
        // has to end before the search board is given a new position.
        manager->NewGame(Level{1, busy, 3});
        t.Step(2);
        // The player is fetched anew in each pass, because a load replaces the players.
        EXPECT_FALSE(dynamic_cast<AIPlayer*>(manager->BlackPlayer())->MoveReady());
    }
    // The last reload puts the human to move: the search board is the manager's again and
    // holds the new position.
    const std::string quiet = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 0 1";
    // The same placement with white to move, so no new search starts and the search board can be
    // read here without a thread working on it.
    manager->SetBoard(quiet, 0);
    EXPECT_EQ(FenUtility::CurrentFen(manager->SearchBoard()), FenUtility::CurrentFen(manager->GetBoard()));
    EXPECT_EQ(manager->PlayerToMove(), manager->WhitePlayer());
}

}  // namespace
}  // namespace MatchTest
