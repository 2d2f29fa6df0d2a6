/*
 * Holds a chess position in parallel forms (squares, piece lists, occupancy bitboards, king
 * squares and a Zobrist key) that must agree. A load rebuilds them from parsed text, while
 * MakeMove and UnmakeMove change only what a move touches. MakeMove pushes a packed state word
 * with what the move alone cannot tell UnmakeMove: castling rights in bits 0 to 3, en passant file
 * in bits 4 to 7, captured type from bit 8 and the earlier fifty-move counter from bit 14. Moves
 * must therefore be unmade in reverse order.
 */
#include "chess/rules/Board.h"

#include "chess/rules/BoardRepresentation.h"
#include "chess/rules/Zobrist.h"

namespace Chess {
namespace {
// Stacks are reserved once so ordinary games and searches never reallocate them.
constexpr size_t kReservedPlies = 512;
}  // namespace

// The state history grows with each move made, searched ones included; the repetition history
// grows only on game moves.
Board::Board() {
    gameStateHistory.reserve(kReservedPlies);
    RepetitionPositionHistory.reserve(kReservedPlies);
}

void Board::LoadStartPosition() {
    LoadPosition(FenUtility::startFen);
}

void Board::LoadPosition(std::string_view fen) {
    // The Zobrist tables must be ready before ApplyLoadedPosition computes a key. A non-empty
    // string reports failure.
    std::string error = Zobrist::Initialize();
    if (!error.empty()) throw FenError("cannot load a position: " + error);
    // Parse fully before touching the board, so a bad text leaves it as it was.
    FenUtility::LoadedPositionInfo info = FenUtility::PositionFromFen(fen);
    ApplyLoadedPosition(info);
}

// Turns exceptions into text: an empty result means the position was loaded, anything else is the
// error message.
std::string Board::TryLoadPosition(std::string_view fen) noexcept {
    try {
        LoadPosition(fen);
        return "";
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "cannot load a position: unknown error";
    }
}

void Board::ApplyLoadedPosition(const FenUtility::LoadedPositionInfo& info) {
    for (int& piece : Square) piece = Piece::None;
    KingSquare[WhiteIndex] = KingSquare[BlackIndex] = 0;
    // Both histories describe the previous position's moves and cannot be undone or compared
    // against after a load.
    gameStateHistory.clear();
    RepetitionPositionHistory.clear();
    ZobristKey = 0;
    plyCount = 0;
    fiftyMoveCounter = 0;
    for (int colourIndex = 0; colourIndex < 2; colourIndex++) {
        // The sizes allow for promotions: 2 knights, bishops or rooks plus 8 promoted pawns make
        // 10, and 1 queen plus 8 makes 9.
        pawns[colourIndex] = PieceList(8);
        knights[colourIndex] = PieceList(10);
        bishops[colourIndex] = PieceList(10);
        rooks[colourIndex] = PieceList(10);
        queens[colourIndex] = PieceList(9);
        _noPieces[colourIndex] = PieceList(0);
    }

    _occupancy[WhiteIndex] = _occupancy[BlackIndex] = 0;
    for (int square = 0; square < 64; square++) {
        int piece = info.squares[square];
        Square[square] = piece;
        if (piece == Piece::None) continue;
        int type = Piece::PieceType(piece);
        int colourIndex = Piece::IsColour(piece, Piece::White) ? WhiteIndex : BlackIndex;
        _occupancy[colourIndex] |= uint64_t{1} << square;
        // Kings go in KingSquare and not in a piece list, which is why the move code handles them
        // apart.
        if (type == Piece::King) {
            KingSquare[colourIndex] = square;
        } else {
            GetPieceList(type, colourIndex).AddPieceAtSquare(square);
        }
    }

    WhiteToMove = info.whiteToMove;
    ColourToMove = WhiteToMove ? Piece::White : Piece::Black;
    OpponentColour = WhiteToMove ? Piece::Black : Piece::White;
    ColourToMoveIndex = WhiteToMove ? WhiteIndex : BlackIndex;

    // Same layout as in MakeMove: all four rights with epFile 5 give 15 + 80 = 95.
    uint32_t state = (info.whiteCastleKingside ? 1u : 0u) | (info.whiteCastleQueenside ? 2u : 0u) |
                     (info.blackCastleKingside ? 4u : 0u) | (info.blackCastleQueenside ? 8u : 0u) |
                     static_cast<uint32_t>(info.epFile) << 4;
    // This entry stays at the bottom of the stack, so UnmakeMove still finds a state to return to
    // after undoing the first move.
    gameStateHistory.push_back(state);
    currentGameState = state;
    plyCount = info.plyCount;

    // Comes last because the key is calculated from the finished board.
    ZobristKey = Zobrist::CalculateZobristKey(*this);
}

// Expects a move that fits the position, as legality is not tested here. The key is updated by XOR
// in a local copy: applying a piece's number once adds it and applying it again removes it.
void Board::MakeMove(Move move, bool inSearch) {
    const int us = ColourToMoveIndex;
    const int them = 1 - us;
    const int start = move.StartSquare();
    const int target = move.TargetSquare();
    const int flag = move.MoveFlag();

    const uint32_t oldState = currentGameState;
    const int oldEnPassant = static_cast<int>((oldState >> 4) & 15);
    const uint32_t oldCastling = oldState & 15;
    // Read before the squares are overwritten. For an en passant capture the target is empty, so
    // this is None and the pawn is handled further down.
    const int capturedType = Piece::PieceType(Square[target]);
    const int movingPiece = Square[start];
    const int movingType = Piece::PieceType(movingPiece);

    uint32_t newState = static_cast<uint32_t>(capturedType) << 8;
    uint32_t newCastling = oldCastling;
    uint64_t key = ZobristKey;

    if (capturedType != Piece::None && flag != Move::Flag::EnPassantCapture) {
        key ^= Zobrist::piecesArray[capturedType][them][target];
        GetPieceList(capturedType, them).RemovePieceAtSquare(target);
        _occupancy[them] &= ~(uint64_t{1} << target);
    }
    // Flips both bits: start goes from set to clear and target from clear to set, which holds
    // because no own piece stands on the target.
    _occupancy[us] ^= (uint64_t{1} << start) | (uint64_t{1} << target);

    if (movingType == Piece::King) {
        KingSquare[us] = target;
        // A king move drops both rights of its side: from 15, White leaves 12 and Black leaves 3.
        newCastling = WhiteToMove ? (oldCastling & 0b1100) : (oldCastling & 0b0011);
    } else {
        GetPieceList(movingType, us).MovePiece(start, target);
    }

    int placedPiece = movingPiece;
    // The pawn has already been moved to the target in its list, so it is removed from there and
    // the new piece added instead.
    if (move.IsPromotion()) {
        int promotionType = move.PromotionPieceType();
        GetPieceList(promotionType, us).AddPieceAtSquare(target);
        placedPiece = promotionType | ColourToMove;
        pawns[us].RemovePieceAtSquare(target);
    } else if (flag == Move::Flag::EnPassantCapture) {
        // The captured pawn stands behind the target: White taking on e6 (44) removes the pawn on
        // e5 (36).
        int capturedSquare = target + (ColourToMove == Piece::White ? -8 : 8);
        newState |= static_cast<uint32_t>(Piece::Pawn) << 8;
        Square[capturedSquare] = Piece::None;
        pawns[them].RemovePieceAtSquare(capturedSquare);
        _occupancy[them] &= ~(uint64_t{1} << capturedSquare);
        key ^= Zobrist::piecesArray[Piece::Pawn][them][capturedSquare];
    } else if (flag == Move::Flag::Castling) {
        bool kingside = target == BoardRepresentation::g1 || target == BoardRepresentation::g8;
        // For g1 (6) the rook goes from 7 to 5; for c1 (2) it goes from 0 to 3.
        int rookStart = kingside ? target + 1 : target - 2;
        int rookTarget = kingside ? target - 1 : target + 1;
        Square[rookStart] = Piece::None;
        Square[rookTarget] = Piece::Rook | ColourToMove;
        rooks[us].MovePiece(rookStart, rookTarget);
        _occupancy[us] ^= (uint64_t{1} << rookStart) | (uint64_t{1} << rookTarget);
        key ^= Zobrist::piecesArray[Piece::Rook][us][rookStart];
        key ^= Zobrist::piecesArray[Piece::Rook][us][rookTarget];
    }

    Square[target] = placedPiece;
    Square[start] = Piece::None;

    if (flag == Move::Flag::PawnTwoForward) {
        // Files are stored from 1, leaving 0 to mean that no en passant is possible.
        int file = BoardRepresentation::FileIndex(start) + 1;
        newState |= static_cast<uint32_t>(file) << 4;
        key ^= Zobrist::enPassantFile[file];
    }

    // A rook leaving or being captured on its home square loses that right.
    if (oldCastling != 0) {
        // White's and Black's corners are tested separately because one move can cost both sides a
        // right, as when a rook on h1 takes on h8.
        if (target == BoardRepresentation::h1 || start == BoardRepresentation::h1) {
            newCastling &= whiteCastleKingsideMask;
        } else if (target == BoardRepresentation::a1 || start == BoardRepresentation::a1) {
            newCastling &= whiteCastleQueensideMask;
        }
        if (target == BoardRepresentation::h8 || start == BoardRepresentation::h8) {
            newCastling &= blackCastleKingsideMask;
        } else if (target == BoardRepresentation::a8 || start == BoardRepresentation::a8) {
            newCastling &= blackCastleQueensideMask;
        }
    }

    key ^= Zobrist::sideToMove;
    key ^= Zobrist::piecesArray[movingType][us][start];
    // Uses the placed piece, so a promotion removes a pawn at start and adds the new type at
    // target.
    key ^= Zobrist::piecesArray[Piece::PieceType(placedPiece)][us][target];

    // The right to capture en passant lasts one move, so the previous file leaves the key.
    if (oldEnPassant != 0) key ^= Zobrist::enPassantFile[oldEnPassant];

    // There is one number per combination of the four rights, so the old combination is swapped
    // for the new one.
    if (newCastling != oldCastling) {
        key ^= Zobrist::castlingRights[oldCastling];
        key ^= Zobrist::castlingRights[newCastling];
    }

    newState |= newCastling;
    // Stores the counter as it was before this move; the increment or reset comes later.
    newState |= static_cast<uint32_t>(fiftyMoveCounter) << 14;
    currentGameState = newState;
    gameStateHistory.push_back(newState);
    ZobristKey = key;

    WhiteToMove = !WhiteToMove;
    ColourToMove = WhiteToMove ? Piece::White : Piece::Black;
    OpponentColour = WhiteToMove ? Piece::Black : Piece::White;
    ColourToMoveIndex = 1 - ColourToMoveIndex;
    plyCount++;
    fiftyMoveCounter++;

    // Searched moves leave the repetition history alone, so SearchMoves compares only with
    // positions from the game itself.
    if (!inSearch) {
        // En passant needs no test of its own, since the moving piece is a pawn.
        if (capturedType != Piece::None || movingType == Piece::Pawn) {
            RepetitionPositionHistory.clear();
            fiftyMoveCounter = 0;
        } else {
            RepetitionPositionHistory.push_back(ZobristKey);
        }
    }
}

// Reverses the latest MakeMove and must be given the same move and inSearch value. The side to
// move is switched back first, so that us means the player who made the move, as it did in
// MakeMove.
void Board::UnmakeMove(Move move, bool inSearch) {
    OpponentColour = ColourToMove;
    ColourToMove = Piece::Colour(OpponentColour) == Piece::White ? Piece::Black : Piece::White;
    ColourToMoveIndex = 1 - ColourToMoveIndex;
    WhiteToMove = !WhiteToMove;

    const int us = ColourToMoveIndex;
    const int them = 1 - us;
    const uint32_t leftState = currentGameState;

    const int start = move.StartSquare();
    const int target = move.TargetSquare();
    const int flag = move.MoveFlag();
    const bool isPromotion = move.IsPromotion();

    // After a promotion the target holds the new piece, while a pawn has to return to start.
    const int typeOnTarget = Piece::PieceType(Square[target]);
    const int movedType = isPromotion ? Piece::Pawn : typeOnTarget;

    uint64_t key = ZobristKey;
    key ^= Zobrist::sideToMove;
    key ^= Zobrist::piecesArray[movedType][us][start];
    key ^= Zobrist::piecesArray[typeOnTarget][us][target];

    // The state being left supplies the en passant file to take out of the key; the one uncovered
    // below supplies the file to put back.
    const int leftEnPassant = static_cast<int>((leftState >> 4) & 15);
    if (leftEnPassant != 0) key ^= Zobrist::enPassantFile[leftEnPassant];

    const int capturedType = static_cast<int>((leftState >> 8) & 63);
    // The state records a pawn for en passant too, but that pawn did not stand on the target, so
    // it is restored separately.
    if (capturedType != Piece::None && flag != Move::Flag::EnPassantCapture) {
        key ^= Zobrist::piecesArray[capturedType][them][target];
        GetPieceList(capturedType, them).AddPieceAtSquare(target);
        _occupancy[them] |= uint64_t{1} << target;
    }
    _occupancy[us] ^= (uint64_t{1} << start) | (uint64_t{1} << target);

    if (movedType == Piece::King) {
        KingSquare[us] = start;
    } else if (!isPromotion) {
        // Promotions are skipped because the piece on the target is not the one that returns;
        // their two lists are corrected below.
        GetPieceList(movedType, us).MovePiece(target, start);
    }

    Square[start] = ColourToMove | movedType;
    Square[target] = capturedType != Piece::None ? (capturedType | OpponentColour) : Piece::None;

    if (isPromotion) {
        pawns[us].AddPieceAtSquare(start);
        GetPieceList(move.PromotionPieceType(), us).RemovePieceAtSquare(target);
    } else if (flag == Move::Flag::EnPassantCapture) {
        int capturedSquare = target + (ColourToMove == Piece::White ? -8 : 8);
        // The general assignment above has just put the captured pawn on the target; en passant
        // must clear it and restore the pawn one rank behind.
        Square[target] = Piece::None;
        Square[capturedSquare] = Piece::Pawn | OpponentColour;
        pawns[them].AddPieceAtSquare(capturedSquare);
        _occupancy[them] |= uint64_t{1} << capturedSquare;
        key ^= Zobrist::piecesArray[Piece::Pawn][them][capturedSquare];
    } else if (flag == Move::Flag::Castling) {
        bool kingside = target == BoardRepresentation::g1 || target == BoardRepresentation::g8;
        // Same arithmetic as MakeMove with the roles exchanged: for g1 the rook returns from 5 to
        // 7.
        int rookSquareBefore = kingside ? target + 1 : target - 2;
        int rookSquareAfter = kingside ? target - 1 : target + 1;
        Square[rookSquareAfter] = Piece::None;
        Square[rookSquareBefore] = Piece::Rook | ColourToMove;
        rooks[us].MovePiece(rookSquareAfter, rookSquareBefore);
        _occupancy[us] ^= (uint64_t{1} << rookSquareAfter) | (uint64_t{1} << rookSquareBefore);
        key ^= Zobrist::piecesArray[Piece::Rook][us][rookSquareAfter];
        key ^= Zobrist::piecesArray[Piece::Rook][us][rookSquareBefore];
    }

    gameStateHistory.pop_back();
    // The entry below the popped one is the state before the move, with its castling rights and en
    // passant file.
    currentGameState = gameStateHistory.back();
    // With a counter of 7, MakeMove stored 7 and went on to 8 or 0; reading the stored 7 undoes
    // either.
    fiftyMoveCounter = static_cast<int>(leftState >> 14);

    const int newEnPassant = static_cast<int>((currentGameState >> 4) & 15);
    if (newEnPassant != 0) key ^= Zobrist::enPassantFile[newEnPassant];

    const uint32_t leftCastling = leftState & 15;
    const uint32_t newCastling = currentGameState & 15;
    if (newCastling != leftCastling) {
        key ^= Zobrist::castlingRights[leftCastling];
        key ^= Zobrist::castlingRights[newCastling];
    }

    ZobristKey = key;
    plyCount--;

    if (!inSearch && !RepetitionPositionHistory.empty()) RepetitionPositionHistory.pop_back();
}

}  // namespace Chess
