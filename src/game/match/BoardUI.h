#pragma once
// The chess board in world space: 64 square sprites and 64 piece sprites, one world unit per
// square around the view's origin. Shows a Board's position, highlights the selected piece,
// its legal targets and the last move, drags a piece under the pointer, animates the engine's
// moves and maps world points back to squares. Main thread only.
#include <array>

#include "chess/rules/Board.h"
#include "chess/rules/Coord.h"
#include "chess/rules/Move.h"
#include "chess/rules/MoveGenerator.h"
#include "game/match/Themes.h"
#include "runtime/Hub.h"
#include "runtime/Math.h"
#include "runtime/Object.h"
#include "runtime/Routine.h"
#include "runtime/World.h"

namespace Chess::Game {

// The view's editor-set values.
struct BoardUISettings {
    BoardTheme boardTheme = BoardTheme::Default();
    PieceTheme pieceTheme = PieceTheme::Default();
    bool showLegalMoves = true;
    // Duration of the animated (engine) move, seconds.
    float moveAnimationSeconds = 0.15f;
    // A piece's local position and scale on its square.
    Runtime::Vec3 pieceOffset{0, -0.35f, 0};
    Runtime::Vec3 pieceScale{0.3f, 0.3f, 0.3f};
    // The piece sprite's size in world units before pieceScale (3 at scale 0.3: 0.9 squares).
    float pieceSpriteSize = 3.0f;
    // Sorting order of the squares; pieces draw one step above, a moving piece and the capture
    // markers two.
    int squareSortingOrder = 0;
};

class BoardUI : public Runtime::Component {
public:
    static constexpr float pieceDragDepth = -0.2f;

    BoardUI() = default;
    explicit BoardUI(BoardUISettings settings);

    BoardTheme boardTheme;
    PieceTheme pieceTheme;
    bool showLegalMoves = true;
    bool whiteIsBottom = true;
    Move lastMadeMove = Move::InvalidMove();

    // Every piece sprite shows the piece of its square and goes back to its offset.
    void UpdatePosition(const Board& board);
    // Records and shows a made move; animated (engine) moves slide the piece over the
    // animation time. The caller awaits it.
    Runtime::Routine OnMoveMade(const Board& board, Move move, bool animate);
    void SetPerspective(bool whitePOV);
    void ResetSquareColours(bool highlight = true);
    void HighlightLegalMoves(Board& board, Coord fromSquare);
    void SelectSquare(Coord coord);
    void DeselectSquare(Coord coord);
    void DragPiece(Coord pieceCoord, Runtime::Vec2 worldPoint);
    void ResetPiecePosition(Coord pieceCoord);
    // The square under a world point; false when the point is off the board.
    bool TryGetSquareUnderMouse(Runtime::Vec2 worldPoint, Coord& square) const;
    // The centre of a square in the view's space, at the given z.
    Runtime::Vec3 PositionFromCoord(int file, int rank, float depth = 0) const;
    Runtime::Vec3 PositionFromCoord(Coord coord, float depth = 0) const {
        return PositionFromCoord(coord.fileIndex, coord.rankIndex, depth);
    }

    // The renderers, by [file][rank]; valid once the view has been created.
    Runtime::SpriteRenderer* SquareRenderer(Coord c) const {
        return squareRenderers[c.fileIndex][c.rankIndex];
    }
    Runtime::SpriteRenderer* PieceRenderer(Coord c) const {
        return squarePieceRenderers[c.fileIndex][c.rankIndex];
    }
    // The marker over a capture target's piece (no sprite when not marked).
    Runtime::SpriteRenderer* CaptureMarkerRenderer(Coord c) const {
        return captureMarkerRenderers[c.fileIndex][c.rankIndex];
    }
    const std::array<std::array<Runtime::SpriteRenderer*, 8>, 8>& Pieces() const {
        return squarePieceRenderers;
    }
    float MoveAnimationSeconds() const { return _moveAnimationSeconds; }
    // Where a piece rests on its square, in the square's space.
    Runtime::Vec3 PieceOffset() const { return _pieceOffset; }
    // An animated move is being shown.
    bool IsAnimating() const { return _animating; }

protected:
    void Awake() override;

private:
    void CreateBoardUI();
    void HighlightMove(Move move);
    void SetSquareSprite(int file, int rank, const std::string BoardTheme::SquareColours::*which);

    std::array<std::array<Runtime::SpriteRenderer*, 8>, 8> squareRenderers{};
    std::array<std::array<Runtime::SpriteRenderer*, 8>, 8> squarePieceRenderers{};
    std::array<std::array<Runtime::SpriteRenderer*, 8>, 8> captureMarkerRenderers{};
    MoveGenerator moveGenerator;
    Runtime::Vec3 _pieceOffset{0, -0.35f, 0};
    Runtime::Vec3 _pieceScale{0.3f, 0.3f, 0.3f};
    float _pieceSpriteSize = 3.0f;
    float _moveAnimationSeconds = 0.15f;
    int _squareSortingOrder = 0;
    bool _animating = false;
};

}  // namespace Chess::Game
