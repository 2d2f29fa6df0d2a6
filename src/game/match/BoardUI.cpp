/*
 * Draws a chess board as 64 square objects, each with a piece sprite and a capture marker as
 * children, from a Board the caller hands in. The three renderer arrays, indexed by file and rank,
 * are the shared state: Awake has them filled, and the drawing methods look their sprites up
 * there. Square marks simply replace one another, so ResetSquareColours restores the plain board
 * before it puts the last move back. Pointer input runs the other way, from a world point through
 * the view's space to a Coord, under the same orientation flag as the drawing.
 */
#include "game/match/BoardUI.h"

#include <memory>

#include "chess/rules/BoardRepresentation.h"
#include "game/match/BoardEvents.h"
#include "runtime/Scene.h"
#include "runtime/Time.h"

namespace Chess::Game {

using Runtime::Vec2;
using Runtime::Vec3;

// A zero or negative duration falls back to 0.15 seconds, because OnMoveMade divides the frame
// time by it.
BoardUI::BoardUI(BoardUISettings settings)
    : boardTheme(std::move(settings.boardTheme)),
      pieceTheme(std::move(settings.pieceTheme)),
      showLegalMoves(settings.showLegalMoves),
      _pieceOffset(settings.pieceOffset),
      _pieceScale(settings.pieceScale),
      _pieceSpriteSize(settings.pieceSpriteSize),
      _moveAnimationSeconds(settings.moveAnimationSeconds > 0 ? settings.moveAnimationSeconds : 0.15f),
      _squareSortingOrder(settings.squareSortingOrder) {}

void BoardUI::Awake() {
    // A new level or an undo: the last move is no longer the one that led here.
    Listen(BoardEvents::OnMoveUnmade, [this] {
        lastMadeMove = Move::InvalidMove();
        ResetSquareColours(false);
    });
    Listen(BoardEvents::OnMatchStart, [this](const Level&) {
        lastMadeMove = Move::InvalidMove();
        ResetSquareColours(false);
    });
    CreateBoardUI();
}

// Piece and marker are children of their square, so moving a square carries both along;
// SetPerspective relies on this. All three arrays are filled in the same pass, so a non-null
// square renderer means the other two exist as well.
void BoardUI::CreateBoardUI() {
    Runtime::Scene& scene = GetScene();
    for (int rank = 0; rank < 8; ++rank) {
        for (int file = 0; file < 8; ++file) {
            Runtime::GameObject* square =
                scene.CreateObject(BoardRepresentation::SquareNameFromCoordinate(file, rank), &Object());
            square->transform.localPosition = PositionFromCoord(file, rank, 0);
            auto* squareRenderer = square->AddComponent<Runtime::SpriteRenderer>();
            squareRenderer->SetSortingOrder(_squareSortingOrder);
            squareRenderers[file][rank] = squareRenderer;

            Runtime::GameObject* piece = scene.CreateObject("Piece", square);
            piece->transform.localPosition = _pieceOffset;
            piece->transform.localScale = _pieceScale;
            auto* pieceRenderer = piece->AddComponent<Runtime::SpriteRenderer>();
            pieceRenderer->SetSortingOrder(_squareSortingOrder + 1);
            pieceRenderer->SetSize({_pieceSpriteSize, _pieceSpriteSize});
            squarePieceRenderers[file][rank] = pieceRenderer;

            Runtime::GameObject* marker = scene.CreateObject("Capture Marker", square);
            auto* markerRenderer = marker->AddComponent<Runtime::SpriteRenderer>();
            markerRenderer->SetSortingOrder(_squareSortingOrder + 2);
            captureMarkerRenderers[file][rank] = markerRenderer;
        }
    }
    ResetSquareColours(true);
}

// The 3.5 centres the board on the origin: centres run from -3.5 to 3.5 and the outer edges lie at
// 4. File 4, rank 1 gives (0.5, -2.5) with white at the bottom and (-0.5, 2.5) with black there.
Vec3 BoardUI::PositionFromCoord(int file, int rank, float depth) const {
    if (whiteIsBottom) return {file - 3.5f, rank - 3.5f, depth};
    return {3.5f - file, 3.5f - rank, depth};
}

void BoardUI::UpdatePosition(const Board& board) {
    for (int rank = 0; rank < 8; ++rank) {
        for (int file = 0; file < 8; ++file) {
            Runtime::SpriteRenderer* piece = squarePieceRenderers[file][rank];
            if (!piece) continue;
            piece->SetSprite(
                pieceTheme.GetPieceSprite(board.Square[BoardRepresentation::IndexFromCoord(file, rank)]));
            piece->Object().transform.localPosition = _pieceOffset;
        }
    }
}

// The member pointer picks the kind of mark, and the theme supplies that square's own variant of
// it. File and rank must be 0 to 7, as they are not checked here; a renderer not yet created is
// skipped.
void BoardUI::SetSquareSprite(int file, int rank, const std::string BoardTheme::SquareColours::*which) {
    Runtime::SpriteRenderer* square = squareRenderers[file][rank];
    if (square) square->SetSprite(boardTheme.ForSquare(file, rank).*which);
}

void BoardUI::HighlightMove(Move move) {
    Coord from = BoardRepresentation::CoordFromIndex(move.StartSquare());
    Coord to = BoardRepresentation::CoordFromIndex(move.TargetSquare());
    SetSquareSprite(from.fileIndex, from.rankIndex, &BoardTheme::SquareColours::moveFromHighlight);
    SetSquareSprite(to.fileIndex, to.rankIndex, &BoardTheme::SquareColours::moveToHighlight);
}

void BoardUI::ResetSquareColours(bool highlight) {
    for (int rank = 0; rank < 8; ++rank) {
        for (int file = 0; file < 8; ++file) {
            SetSquareSprite(file, rank, &BoardTheme::SquareColours::normal);
            if (Runtime::SpriteRenderer* marker = captureMarkerRenderers[file][rank]) marker->SetSprite({});
        }
    }
    // Has to follow the loop, which would otherwise paint the two marked squares plain again.
    if (highlight && !lastMadeMove.IsInvalid()) HighlightMove(lastMadeMove);
}

// The renderers stay tied to their board squares and only the places change, so no sprite needs
// reloading from a Board. A piece being dragged drops back onto its square.
void BoardUI::SetPerspective(bool whitePOV) {
    whiteIsBottom = whitePOV;
    for (int rank = 0; rank < 8; ++rank) {
        for (int file = 0; file < 8; ++file) {
            if (!squareRenderers[file][rank]) continue;
            squareRenderers[file][rank]->Object().transform.localPosition = PositionFromCoord(file, rank, 0);
            squarePieceRenderers[file][rank]->Object().transform.localPosition = _pieceOffset;
        }
    }
    if (!lastMadeMove.IsInvalid()) HighlightMove(lastMadeMove);
}

void BoardUI::HighlightLegalMoves(Board& board, Coord fromSquare) {
    if (!showLegalMoves) return;
    const int from = BoardRepresentation::IndexFromCoord(fromSquare);
    MoveList moves = moveGenerator.GenerateMoves(board, true);
    for (Move move : moves) {
        // The generator returns moves for other pieces too, hence the filter. Promotions to
        // different pieces share one target, which is then just painted again with the same
        // sprite.
        if (move.StartSquare() != from) continue;
        Coord target = BoardRepresentation::CoordFromIndex(move.TargetSquare());
        SetSquareSprite(target.fileIndex, target.rankIndex, &BoardTheme::SquareColours::legal);
        // The piece to be taken covers the square's mark: mark it over the piece.
        if (board.Square[move.TargetSquare()] != Piece::None)
            if (Runtime::SpriteRenderer* marker = captureMarkerRenderers[target.fileIndex][target.rankIndex])
                marker->SetSprite(boardTheme.captureMarker);
    }
}

void BoardUI::SelectSquare(Coord coord) {
    SetSquareSprite(coord.fileIndex, coord.rankIndex, &BoardTheme::SquareColours::selected);
}

// Selecting a piece also marks its legal targets, so the whole board is repainted and the
// coordinate is not needed.
void BoardUI::DeselectSquare(Coord /*coord*/) {
    ResetSquareColours(true);
}

void BoardUI::DragPiece(Coord pieceCoord, Vec2 worldPoint) {
    if (Runtime::SpriteRenderer* piece = PieceRenderer(pieceCoord))
        piece->Object().transform.SetPosition(Vec3(worldPoint.x, worldPoint.y, pieceDragDepth));
}

void BoardUI::ResetPiecePosition(Coord pieceCoord) {
    if (Runtime::SpriteRenderer* piece = PieceRenderer(pieceCoord))
        piece->Object().transform.localPosition = _pieceOffset;
}

bool BoardUI::TryGetSquareUnderMouse(Vec2 worldPoint, Coord& square) const {
    // In the view's space, so the board may be placed anywhere in the world.
    Vec3 local = GetTransform().InverseTransformPoint(Vec3(worldPoint.x, worldPoint.y, 0));
    // Truncation toward zero: up to one square beyond the left and bottom edges (as seen on
    // screen) still maps onto the edge file and rank.
    int file = static_cast<int>(local.x + 4);
    // Adding 4 moves the board's corner to zero, so the whole part is the index: local (0.2, -3.7)
    // becomes (4.2, 0.3), file 4, rank 0, or file 3, rank 7 once flipped.
    int rank = static_cast<int>(local.y + 4);
    if (!whiteIsBottom) {
        file = 7 - file;
        rank = 7 - rank;
    }
    // Tested after the flip, so both ends matter: a local x of 4 gives 8 unflipped and -1 flipped.
    // The output square is left untouched on failure.
    if (file < 0 || file > 7 || rank < 0 || rank > 7) return false;
    square = Coord(file, rank);
    return true;
}

// The board must already hold the position after the move, since UpdatePosition draws the outcome
// from it. It is kept by reference across the waits, so the caller has to keep it alive until the
// routine ends.
Runtime::Routine BoardUI::OnMoveMade(const Board& board, Move move, bool animate) {
    lastMadeMove = move;
    if (!animate) {
        UpdatePosition(board);
        ResetSquareColours(true);
        co_return;
    }

    // The view can be destroyed while the routine waits for a frame. The token tells so without
    // touching the view, and has to be checked after each wait before any member is used.
    std::weak_ptr<const int> alive = LifeToken();
    const Coord start = BoardRepresentation::CoordFromIndex(move.StartSquare());
    const Coord target = BoardRepresentation::CoordFromIndex(move.TargetSquare());
    Runtime::SpriteRenderer* piece = PieceRenderer(start);
    if (!piece) co_return;
    // In the view's space, turned into the world each frame, so the slide follows the board
    // when the layout moves or scales it half-way.
    const Vec3 startPos = PositionFromCoord(start, 0);
    const Vec3 targetPos = PositionFromCoord(target, 0);
    SetSquareSprite(start.fileIndex, start.rankIndex, &BoardTheme::SquareColours::moveFromHighlight);
    // Drawn above the other pieces while it slides over them. The guard puts the order back
    // also when the routine is stopped half-way (a new position loaded during the slide).
    struct SlideGuard {
        BoardUI* view;
        Runtime::SpriteRenderer* piece;
        std::weak_ptr<const int> alive;
        // Runs on every way out once the slide has begun, including the early return below, where
        // the view and the piece may no longer exist; hence the check before either is touched.
        ~SlideGuard() {
            if (alive.expired()) return;
            view->_animating = false;
            piece->SetSortingOrder(view->_squareSortingOrder + 1);
        }
    } guard{this, piece, alive};
    piece->SetSortingOrder(_squareSortingOrder + 2);
    _animating = true;

    float t = 0;
    while (t <= 1) {
        co_await Runtime::NextFrame();
        if (alive.expired()) co_return;
        // Progress is a fraction of the duration. At 0.15 seconds and frames of 0.06, t goes 0.4,
        // 0.8, 1.2; the last is clamped to 1, so the piece is drawn exactly on the target before
        // the loop ends.
        t += GetTime().DeltaTime() / _moveAnimationSeconds;
        piece->Object().transform.SetPosition(
            GetTransform().TransformPoint(Runtime::Lerp(startPos, targetPos, Runtime::Clamp01(t))));
    }

    // Until here the sprites still show the old position, so a captured piece or a castling rook
    // changes only now, when the slide is over.
    UpdatePosition(board);
    ResetSquareColours(true);
    // The start square's sprite shows nothing now (the target square's piece has the sprite);
    // UpdatePosition put it back at its resting place.
}

}  // namespace Chess::Game
