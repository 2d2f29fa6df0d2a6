#pragma once
// Runs one puzzle match at a time: loads a level's position, alternates the two move sources
// (the human plays white, the engine black), applies each chosen move, counts the human's
// moves against the level's limit, decides the result after every move and announces it all
// on BoardEvents. Driven through BoardControls. A scene component; main thread only, except
// the engine's search, which works on the search board on its own thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "chess/ai/AISettings.h"
#include "chess/ai/Player.h"
#include "chess/rules/Board.h"
#include "game/match/GameResult.h"
#include "game/match/Level.h"
#include "runtime/Object.h"
#include "runtime/Routine.h"

namespace Chess::Game {

class BoardUI;

class GameManager : public Runtime::Component {
public:
    using Result = GameResult;
    enum class PlayerType { Human = 0, AI = 1 };
    // Makes the move source of a slot on the given board (the displayed board for Human, the
    // search board for AI). Replaces the human and engine players, e.g. in tests.
    using PlayerFactory = std::function<std::unique_ptr<Player>(PlayerType, Board&)>;

    GameManager();
    explicit GameManager(AISettings settings);
    ~GameManager() override;

    // Handed to every new engine player.
    AISettings aiSettings;

    // The displayed board: the position the user sees.
    Board& GetBoard() { return *_board; }
    const Board& GetBoard() const { return *_board; }
    const Board& SearchBoard() const { return *searchBoard; }

    // The provider of BoardControls.StartNewLevel.
    void NewGame(const Level& level);
    // The provider of BoardControls.SetBoardPosition (new levels and undo).
    void SetBoard(const std::string& fen, int32_t moveCount);
    // Decides the result of the displayed board's position.
    Result GetGameState();

    Result CurrentResult() const { return _gameResult; }
    int32_t MoveCount() const { return _moveCount; }
    int32_t MoveLimit() const { return _moveLimit; }
    Player* WhitePlayer() const { return whitePlayer.get(); }
    Player* BlackPlayer() const { return blackPlayer.get(); }
    Player* PlayerToMove() const { return playerToMove; }
    // A chosen move is being applied and shown.
    bool IsApplyingMove() const { return _moveRoutine.IsRunning(); }

    void SetPlayerFactory(PlayerFactory factory) { _playerFactory = std::move(factory); }
    // The board view; found in the scene when not set.
    void SetBoardUI(BoardUI* view);

protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    void CreatePlayer(std::unique_ptr<Player>& slot, uint64_t& subscription, PlayerType type);
    void NotifyPlayerToMove();
    void OnMoveChosen(Move move);
    Runtime::Routine OnMoveChosenCO(Move move);
    void StopPlayers();
    BoardUI* View();

    std::unique_ptr<Board> _board = std::make_unique<Board>();
    std::unique_ptr<Board> searchBoard = std::make_unique<Board>();
    Runtime::Ref<BoardUI> boardUI;
    // Declared after aiSettings and the boards, so the players (which use them) go first.
    std::unique_ptr<Player> whitePlayer;
    std::unique_ptr<Player> blackPlayer;
    uint64_t _whiteSubscription = 0;
    uint64_t _blackSubscription = 0;
    Player* playerToMove = nullptr;
    Result _gameResult = Result::NotStarted;
    int32_t _moveCount = 0;
    int32_t _moveLimit = 1;
    PlayerFactory _playerFactory;
    Runtime::RoutineHandle _moveRoutine;
    // Counts position loads, so a notification interrupted by a load can tell.
    uint64_t _generation = 0;
};

}  // namespace Chess::Game
