/*
 * Keeps a displayed board and a search board in step and drives the match between two players.
 * Loading a position through SetBoard stops whatever still uses the old one, fills both boards,
 * rebuilds both players and lets NotifyPlayerToMove judge the position and give the turn. A player
 * answers through onMoveChosen; the resulting routine applies the move to both boards, shows it,
 * updates the count, raises the events and ends in NotifyPlayerToMove again. That loop stops once
 * the result is no longer Playing, until another load.
 */
#include "game/match/GameManager.h"

#include <algorithm>

#include "chess/ai/AIPlayer.h"
#include "chess/rules/Log.h"
#include "chess/rules/MoveGenerator.h"
#include "game/match/BoardControls.h"
#include "game/match/BoardEvents.h"
#include "game/match/BoardUI.h"
#include "game/match/HumanPlayer.h"
#include "game/match/Sound.h"
#include "runtime/Log.h"
#include "runtime/Scene.h"
#include "runtime/World.h"

namespace Chess::Game {

GameManager::GameManager() = default;

GameManager::GameManager(AISettings settings) : aiSettings(std::move(settings)) {}

GameManager::~GameManager() {
    StopPlayers();
}

void GameManager::Awake() {
    Listen(BoardControls::StartNewLevel, [this](const Level& level) { NewGame(level); });
    Listen(BoardControls::SetBoardPosition,
           [this](const std::string& fen, int32_t moveCount) { SetBoard(fen, moveCount); });
    Listen(BoardControls::GetBoard, [this]() -> Board* { return _board.get(); });
    View();
    aiSettings.diagnostics.emplace();
}

// The move routine and any search end before the players are released, since they work with the
// players and boards. Unsubscribing comes before the resets because the callbacks capture this
// component.
void GameManager::OnDestroy() {
    _moveRoutine.Stop();
    StopPlayers();
    playerToMove = nullptr;
    if (whitePlayer) whitePlayer->onMoveChosen.Remove(_whiteSubscription);
    if (blackPlayer) blackPlayer->onMoveChosen.Remove(_blackSubscription);
    whitePlayer.reset();
    blackPlayer.reset();
}

void GameManager::SetBoardUI(BoardUI* view) {
    boardUI = view;
}

BoardUI* GameManager::View() {
    if (!boardUI) boardUI = GetScene().FindObjectOfType<BoardUI>(true);
    return boardUI.Get();
}

void GameManager::Update() {
    // A decided match takes no input and asks no engine; nor does a move still being shown.
    if (_gameResult != Result::Playing || !playerToMove || IsApplyingMove()) return;
    playerToMove->Update();
}

void GameManager::NewGame(const Level& level) {
    // A position the board rejects would leave the match half set up: refuse it whole.
    Board probe;
    const std::string error = probe.TryLoadPosition(level.Fen);
    if (!error.empty()) {
        Runtime::LogError("GameManager: level " + std::to_string(level.Index) + " not started, bad FEN \"" +
                          level.Fen + "\": " + error);
        return;
    }
    _moveCount = 0;
    _moveLimit = level.MoveLimit;
    if (BoardUI* view = View()) view->SetPerspective(true);
    // Playing is set ahead of the load, so NotifyPlayerToMove raises a state change only if the
    // start position is already decided; listeners get NotStarted here instead. The limit is
    // already in place, because the load judges the position against it.
    _gameResult = Result::Playing;
    BoardEvents::OnGameStateChange(Result::NotStarted);
    SetBoard(level.Fen, 0);
    BoardEvents::OnMatchStart(level);
    BoardEvents::OnMoveMade(_moveCount, _moveLimit);
}

void GameManager::StopPlayers() {
    // The search board belongs to a running search until it has ended: end it and wait.
    for (Player* player : {whitePlayer.get(), blackPlayer.get()})
        if (auto* ai = dynamic_cast<AIPlayer*>(player)) ai->Stop();
}

void GameManager::SetBoard(const std::string& fen, int32_t moveCount) {
    // Parsing into a local board first means a rejected FEN leaves both boards, the players and
    // the count as they were.
    Board loaded;
    const std::string error = loaded.TryLoadPosition(fen);
    if (!error.empty()) {
        Runtime::LogError("GameManager: position not set, bad FEN \"" + fen + "\": " + error);
        return;
    }
    ++_generation;
    // A move still being shown belongs to the old position.
    _moveRoutine.Stop();
    // The boards are overwritten below, and the engine searches searchBoard on its own thread, so
    // the search has to end first.
    StopPlayers();

    _moveCount = moveCount;
    *_board = loaded;
    *searchBoard = loaded;
    if (BoardUI* view = View()) {
        view->UpdatePosition(*_board);
        view->ResetSquareColours(true);
    }
    CreatePlayer(whitePlayer, _whiteSubscription, PlayerType::Human);
    CreatePlayer(blackPlayer, _blackSubscription, PlayerType::AI);
    BoardEvents::OnBoardPositionChanged(_moveCount, _moveLimit);
    NotifyPlayerToMove();
}

void GameManager::CreatePlayer(std::unique_ptr<Player>& slot, uint64_t& subscription, PlayerType type) {
    if (slot) {
        // A move the old player still delivers reaches nobody.
        slot->onMoveChosen.Remove(subscription);
        // playerToMove does not own its player; clearing it before the reset keeps it from
        // pointing at a destroyed object.
        if (playerToMove == slot.get()) playerToMove = nullptr;
        slot.reset();
    }
    Board& board = type == PlayerType::AI ? *searchBoard : *_board;
    std::unique_ptr<Player> player;
    if (_playerFactory) {
        player = _playerFactory(type, board);
    } else if (type == PlayerType::AI) {
        player = std::make_unique<AIPlayer>(board, aiSettings);
    } else {
        Runtime::Camera* camera = nullptr;
        for (Runtime::Camera* c : GetScene().FindObjectsOfType<Runtime::Camera>())
            if (c->IsMain()) {
                camera = c;
                break;
            }
        player = std::make_unique<HumanPlayer>(board, View(), camera);
    }
    // A factory may return null: the slot stays empty, and when that colour is to move, Update and
    // NotifyPlayerToMove both skip it.
    if (!player) return;
    subscription = player->onMoveChosen.Add([this](Move move) { OnMoveChosen(move); });
    slot = std::move(player);
}

void GameManager::NotifyPlayerToMove() {
    const uint64_t generation = _generation;
    // Set before the result is judged, because GetGameState reads playerToMove to tell whether the
    // human is to move.
    playerToMove = _board->WhiteToMove ? whitePlayer.get() : blackPlayer.get();
    const Result result = GetGameState();
    if (result != _gameResult) {
        _gameResult = result;
        BoardEvents::OnGameStateChange(result);
        // A handler loaded another position: that load has notified its own players.
        if (generation != _generation) return;
    }
    if (_gameResult == Result::Playing) {
        if (playerToMove) playerToMove->NotifyTurnToMove();
    } else {
        Log("Game Over");
    }
}

GameManager::Result GameManager::GetGameState() {
    MoveGenerator moveGenerator;
    const MoveList moves = moveGenerator.GenerateMoves(*_board, true);
    // Having no legal move decides the match before the limit is looked at: in check it is mate
    // for the side to move, otherwise stalemate.
    if (moves.empty()) {
        if (moveGenerator.inCheck) return _board->WhiteToMove ? Result::WhiteIsMated : Result::BlackIsMated;
        return Result::Stalemate;
    }

    // White is always the human's slot.
    const bool humanToMove = playerToMove != nullptr && playerToMove == whitePlayer.get();
    Log("Moves: " + std::to_string(_moveCount) + "/" + std::to_string(_moveLimit) + "/" +
        (humanToMove ? "True" : "False"));

    // Never while the engine is to move: a mate delivered with the last allowed move wins.
    if (_moveCount >= _moveLimit && humanToMove) {
        // With a limit of 3, the third human move makes the count 3, yet the engine still replies;
        // only when white is to move again does 3 >= 3 end the match here.
        Log("Out");
        return Result::OutOfMoves;
    }
    if (_board->fiftyMoveCounter >= 100) return Result::FiftyMoveRule;

    const auto& history = _board->RepetitionPositionHistory;
    if (std::count(history.begin(), history.end(), _board->ZobristKey) == 3) return Result::Repetition;

    int heavyAndPawns = 0, knights = 0, bishops = 0;
    for (int colour : {Board::WhiteIndex, Board::BlackIndex}) {
        heavyAndPawns +=
            _board->pawns[colour].Count() + _board->rooks[colour].Count() + _board->queens[colour].Count();
        knights += _board->knights[colour].Count();
        bishops += _board->bishops[colour].Count();
    }
    if (heavyAndPawns == 0 && (knights == 1 || bishops == 1)) return Result::InsufficientMaterial;

    return Result::Playing;
}

void GameManager::OnMoveChosen(Move move) {
    if (IsApplyingMove()) {
        Runtime::LogWarning("GameManager: a move arrived while the previous one was shown; ignored");
        return;
    }
    _moveRoutine = StartRoutine(OnMoveChosenCO(move));
}

Runtime::Routine GameManager::OnMoveChosenCO(Move move) {
    // Only the engine's moves are animated; only the human's are counted.
    const bool engineMoved = playerToMove != nullptr && playerToMove == blackPlayer.get();
    // Both flags are taken before the first wait; the null test keeps a missing player from
    // matching an empty slot.
    const bool humanMoved = playerToMove != nullptr && playerToMove == whitePlayer.get();

    _board->MakeMove(move, false);
    // The engine's board gets the same move, so its next search starts from the position on
    // display.
    searchBoard->MakeMove(move, false);

    if (BoardUI* view = View()) co_await view->OnMoveMade(*_board, move, engineMoved);
    // The view shows a human move at once; the rest follows from the next frame, after the
    // human player has finished its turn (and raised OnPlayerTurnEnd).
    if (!engineMoved) co_await Runtime::NextFrame();

    Periphery::Sound::PlaySound("pieceMove");
    // Counted before the events and the verdict, so both see the new number: the first human move
    // turns 0 into 1, and the engine's reply leaves it at 1.
    if (humanMoved) ++_moveCount;
    BoardEvents::OnMoveMade(_moveCount, _moveLimit);
    BoardEvents::OnBoardPositionChanged(_moveCount, _moveLimit);
    NotifyPlayerToMove();
}

}  // namespace Chess::Game
