#include "game/match/HumanPlayer.h"

#include <vector>

#include "chess/rules/BoardRepresentation.h"
#include "chess/rules/Log.h"
#include "chess/rules/MoveGenerator.h"
#include "game/match/BoardEvents.h"
#include "game/match/BoardUI.h"
#include "game/match/Coroutiner.h"
#include "game/match/PiecePromotionPopup.h"
#include "runtime/Log.h"
#include "runtime/Scene.h"
#include "runtime/Ui.h"
#include "runtime/World.h"

namespace Chess::Game {

using Runtime::Vec2;

Runtime::Camera* HumanPlayer::FindMainCamera() {
    Runtime::Scene* scene = Runtime::Scene::Current();
    if (!scene) return nullptr;
    for (Runtime::Camera* camera : scene->FindObjectsOfType<Runtime::Camera>())
        if (camera->IsMain()) return camera;
    return nullptr;
}

namespace {
BoardUI* FindBoardUI() {
    Runtime::Scene* scene = Runtime::Scene::Current();
    return scene ? scene->FindObjectOfType<BoardUI>(true) : nullptr;
}
}  // namespace

HumanPlayer::HumanPlayer(Board& board) : HumanPlayer(board, FindBoardUI(), FindMainCamera()) {}

HumanPlayer::HumanPlayer(Board& board, BoardUI* boardUI, Runtime::Camera* cam)
    : boardUI(boardUI), cam(cam), board(board) {}

HumanPlayer::~HumanPlayer() {
    // Dropped (undo, restart, new level) while the user was choosing: nobody takes the choice.
    if (_tryingMove)
        if (PiecePromotionPopup* popup = _openPopup.Get()) popup->Cancel();
}

void HumanPlayer::NotifyTurnToMove() {
    BoardEvents::OnPlayerTurnStart();
}

void HumanPlayer::Update() {
    BoardUI* view = boardUI.Get();
    Runtime::Camera* camera = cam.Get();
    if (!view || !camera) return;
    // While a chosen target waits for the promotion choice, the pointer belongs to the popup:
    // its button presses must not be read as a second move on the board.
    if (_tryingMove) return;

    const Runtime::Input& input = view->GetScene().GetInput();
    const Vec2 mousePos = camera->ScreenToWorld(input.PointerPosition()).XY();
    // A press is the board's only when the interface did not take it (a button over the board,
    // such as the win popup's "Next Level", whose press must not select the piece beneath).
    // It is read where it went down: a fast drag may have left the square before this frame.
    _boardPress = input.PrimaryDown() && !view->GetScene().Ui().PressCaughtThisFrame();
    const Vec2 pressPos = camera->ScreenToWorld(input.PrimaryDownPosition()).XY();

    switch (currentState) {
        case InputState::DraggingPiece:
            HandleDragMovement(mousePos);
            break;
        case InputState::PieceSelected:
            if (_boardPress && PressedTheSelection(pressPos)) {
                // Pressed on the selected piece again: it may be dragged to its target now (a
                // player who tapped it first and then drags it); let go on its own square, it
                // is a second tap and deselects it.
                _pressedSelection = true;
                currentState = InputState::DraggingPiece;
                if (input.PrimaryUp() && !input.PrimaryHeld()) HandlePiecePlacement(mousePos);
            } else if (_boardPress) {
                HandlePiecePlacement(pressPos);
            }
            break;
        case InputState::None:
            HandlePieceSelection(pressPos);
            // A tap quicker than a frame: the release came with the press. Treat it as the
            // release it is, so the piece does not stay stuck to the pointer.
            if (currentState == InputState::DraggingPiece && input.PrimaryUp() && !input.PrimaryHeld())
                HandlePiecePlacement(mousePos);
            break;
    }

    if (input.SecondaryDown()) CancelPieceSelection();
}

bool HumanPlayer::PressedTheSelection(Vec2 pressPos) const {
    const BoardUI* view = boardUI.Get();
    Coord square;
    return view && view->TryGetSquareUnderMouse(pressPos, square) && square == selectedPieceSquare;
}

void HumanPlayer::HandlePieceSelection(Vec2 mousePos) {
    BoardUI* view = boardUI.Get();
    if (!view || !_boardPress) return;
    _pressedSelection = false;
    Coord square;
    if (!view->TryGetSquareUnderMouse(mousePos, square)) return;
    const int index = BoardRepresentation::IndexFromCoord(square);
    if (!Piece::IsColour(board.Square[index], board.ColourToMove)) return;
    view->HighlightLegalMoves(board, square);
    view->SelectSquare(square);
    selectedPieceSquare = square;
    currentState = InputState::DraggingPiece;
}

void HumanPlayer::HandleDragMovement(Vec2 mousePos) {
    BoardUI* view = boardUI.Get();
    view->DragPiece(selectedPieceSquare, mousePos);
    if (view->GetScene().GetInput().PrimaryUp()) HandlePiecePlacement(mousePos);
}

void HumanPlayer::HandlePiecePlacement(Vec2 mousePos) {
    BoardUI* view = boardUI.Get();
    Coord target;
    if (!view->TryGetSquareUnderMouse(mousePos, target)) {
        CancelPieceSelection();
        return;
    }
    const bool secondPress = _pressedSelection;
    _pressedSelection = false;
    if (target == selectedPieceSquare) {
        view->ResetPiecePosition(selectedPieceSquare);
        if (currentState == InputState::DraggingPiece && !secondPress) {
            // A tap on a piece leaves it selected for a second tap on the target.
            currentState = InputState::PieceSelected;
        } else {
            Runtime::LogInfo("Deselecting");
            currentState = InputState::None;
            view->DeselectSquare(selectedPieceSquare);
        }
        return;
    }
    const int targetIndex = BoardRepresentation::IndexFromCoord(target);
    if (Piece::IsColour(board.Square[targetIndex], board.ColourToMove)) {
        // Another own piece: in tap mode it becomes the selection, at the end of a drag the
        // selection is only cancelled (the button went up, not down).
        CancelPieceSelection();
        HandlePieceSelection(mousePos);
        return;
    }
    Periphery::Coroutiner::RunCoroutine(TryMakeMove(this, _life.Token(), selectedPieceSquare, target));
}

void HumanPlayer::CancelPieceSelection() {
    _pressedSelection = false;
    if (currentState == InputState::None) return;
    currentState = InputState::None;
    if (BoardUI* view = boardUI.Get()) {
        view->DeselectSquare(selectedPieceSquare);
        view->ResetPiecePosition(selectedPieceSquare);
    }
}

Runtime::Routine HumanPlayer::TryMakeMove(HumanPlayer* self, std::weak_ptr<const int> alive,
                                          Coord startSquare, Coord targetSquare) {
    Log("Trying");
    const int startIndex = BoardRepresentation::IndexFromCoord(startSquare);
    const int targetIndex = BoardRepresentation::IndexFromCoord(targetSquare);

    MoveGenerator generator;
    std::vector<Move> candidates;
    bool anyPromotion = false;
    for (Move move : generator.GenerateMoves(self->board, true)) {
        if (move.StartSquare() != startIndex || move.TargetSquare() != targetIndex) continue;
        candidates.push_back(move);
        anyPromotion = anyPromotion || move.IsPromotion();
    }

    bool promoteToQueen = true;
    if (anyPromotion) {
        if (PiecePromotionPopup* popup = PiecePromotionPopup::Show()) {
            Runtime::Ref<PiecePromotionPopup> popupRef(popup);
            self->_tryingMove = true;
            self->_openPopup = popup;
            co_await popup->Selecting();
            // The player may have been dropped (undo, restart, new level) while the user chose:
            // then the move reaches nobody.
            if (alive.expired()) co_return;
            self->_tryingMove = false;
            PiecePromotionPopup* chosen = popupRef.Get();
            if (chosen && chosen->Cancelled()) {
                // Called off (Back): no move; the pawn goes back to its square, unselected.
                self->CancelPieceSelection();
                co_return;
            }
            if (chosen) promoteToQueen = chosen->PromoteToQueen();
        } else {
            Runtime::LogWarning("No promotion popup in the scene: promoting to a queen");
        }
    }

    Move chosen = Move::InvalidMove();
    for (Move move : candidates) {
        if (move.IsPromotion()) {
            const bool isQueen = move.MoveFlag() == Move::Flag::PromoteToQueen;
            if (promoteToQueen != isQueen) continue;
            // Only queen and knight are offered: the knight choice takes the knight promotion.
            if (!promoteToQueen && move.MoveFlag() != Move::Flag::PromoteToKnight) continue;
        }
        chosen = move;
        break;
    }

    if (chosen.IsInvalid()) {
        // Not a legal destination of that piece: it goes back to its square.
        self->CancelPieceSelection();
        co_return;
    }
    self->ChoseMove(chosen);
    if (!alive.expired()) self->currentState = InputState::None;
    BoardEvents::OnPlayerTurnEnd();
}

}  // namespace Chess::Game
