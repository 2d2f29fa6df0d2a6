#pragma once
// The move source for white: pointer input on the board becomes one legal move, by dragging a
// piece or by tapping a piece and then its target. A pawn move with promotion choices asks the
// user through the PiecePromotionPopup (queen or knight). Main thread only.
#include <memory>

#include "chess/ai/Player.h"
#include "chess/rules/Board.h"
#include "chess/rules/Coord.h"
#include "runtime/Lifetime.h"
#include "runtime/Math.h"
#include "runtime/Object.h"
#include "runtime/Routine.h"

namespace Runtime {
class Camera;
}

namespace Chess::Game {

class BoardUI;
class PiecePromotionPopup;

class HumanPlayer : public Player {
public:
    enum class InputState { None = 0, PieceSelected = 1, DraggingPiece = 2 };

    // Looks up the current scene's board view and main camera.
    explicit HumanPlayer(Board& board);
    HumanPlayer(Board& board, BoardUI* boardUI, Runtime::Camera* cam);
    ~HumanPlayer() override;

    void NotifyTurnToMove() override;
    void Update() override;

    InputState CurrentState() const { return currentState; }
    Coord SelectedPieceSquare() const { return selectedPieceSquare; }
    // A chosen target is being turned into a move (waiting for the promotion choice).
    bool IsTryingMove() const { return _tryingMove; }

    // The main camera of the scene (the first camera marked main), or null.
    static Runtime::Camera* FindMainCamera();

private:
    void HandlePieceSelection(Runtime::Vec2 mousePos);
    void HandleDragMovement(Runtime::Vec2 mousePos);
    void HandlePiecePlacement(Runtime::Vec2 mousePos);
    void CancelPieceSelection();
    // The press went down on the selected piece's square.
    bool PressedTheSelection(Runtime::Vec2 pressPos) const;
    static Runtime::Routine TryMakeMove(HumanPlayer* self, std::weak_ptr<const int> alive, Coord startSquare,
                                        Coord targetSquare);

    InputState currentState = InputState::None;
    Runtime::Ref<BoardUI> boardUI;
    Runtime::Ref<Runtime::Camera> cam;
    Coord selectedPieceSquare;
    Board& board;
    bool _tryingMove = false;
    // This frame's press went down on the board (not taken by the interface).
    bool _boardPress = false;
    // The drag under way began with a press on the piece that was already selected.
    bool _pressedSelection = false;
    // The popup this player waits on, closed if the player is dropped before the choice.
    Runtime::Ref<PiecePromotionPopup> _openPopup;
    // Expires with the player, so a routine still waiting for the promotion choice can tell.
    Runtime::Lifetime _life;
};

}  // namespace Chess::Game
