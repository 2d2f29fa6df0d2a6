#include "chess/ai/MateProver.h"

#include "chess/rules/Piece.h"
#include "chess/rules/PrecomputedMoveData.h"

#include <algorithm>

namespace Levels {
namespace {
using Chess::Board;
using Chess::Move;
using Chess::MoveList;
using Chess::Piece;
using Data = Chess::PrecomputedMoveData;

constexpr uint64_t Bit(int square) { return uint64_t{1} << square; }

// The side that just moved gives check.
bool GivesCheck(const Board& board) {
    // The turn has already passed, so the king tested is that of the side now to move; asked
    // before the move is made, this would test the wrong king.
    return IsSquareAttacked(board, board.KingSquare[board.ColourToMoveIndex], board.OpponentColour);
}

// Blockers are ignored. Squares 0 and 63 differ by -7 in file and rank, so they share a diagonal.
bool Aligned(int a, int b, bool diagonal) {
    int df = (a & 7) - (b & 7), dr = (a >> 3) - (b >> 3);
    if (diagonal) return df == dr || df == -dr;
    return df == 0 || dr == 0;
}

// A cheap necessary condition for a white move to give check, tested before the move is
// made: the piece lands where its kind could attack the king (blockers ignored), or it
// leaves a line through the king (a discovered check), or the move is special.
bool MightGiveCheck(const Board& board, Move move, int kingSquare) {
    int flag = move.MoveFlag();
    // Castling can check with the rook, and en passant empties two squares at once, so the start
    // and target tests below could miss such checks.
    if (flag == Move::Flag::Castling || flag == Move::Flag::EnPassantCapture) return true;
    int start = move.StartSquare(), target = move.TargetSquare();
    if (Aligned(start, kingSquare, false) || Aligned(start, kingSquare, true)) return true;
    int type = move.IsPromotion() ? move.PromotionPieceType() : Piece::PieceType(board.Square[start]);
    switch (type) {
        case Piece::Pawn: return (Data::pawnAttackBitboards[target][Board::WhiteIndex] & Bit(kingSquare)) != 0;
        case Piece::Knight: return (Data::knightAttackBitboards[target] & Bit(kingSquare)) != 0;
        case Piece::Bishop: return Aligned(target, kingSquare, true);
        case Piece::Rook: return Aligned(target, kingSquare, false);
        case Piece::Queen: return Aligned(target, kingSquare, true) || Aligned(target, kingSquare, false);
        default: return false;  // a king gives check only by discovery, covered above
    }
}

bool IsCapture(const Board& board, Move move) {
    return board.Square[move.TargetSquare()] != Piece::None || move.MoveFlag() == Move::Flag::EnPassantCapture;
}

constexpr int kValue[8] = {0, 0, 1, 3, 0, 3, 5, 9};

// After a white move (black to move): black may take the piece that moved, and that would lose
// white more than it took.
bool OffersPiece(const Board& board, Move move, int capturedType) {
    const int target = move.TargetSquare();
    if (!IsSquareAttacked(board, target, Piece::Black)) return false;
    const int moved = Piece::PieceType(board.Square[target]);
    if (moved == Piece::King) return false;
    return kValue[moved] > kValue[capturedType] || !IsSquareAttacked(board, target, Piece::White);
}
}  // namespace

bool IsSquareAttacked(const Board& board, int square, int attackerColour) {
    const int attackerIndex = attackerColour == Piece::White ? Board::WhiteIndex : Board::BlackIndex;
    const int defenderIndex = 1 - attackerIndex;
    // A pawn of the attacker attacks the square exactly when a defender's pawn on the
    // square would attack the pawn's square.
    uint64_t pawnSources = Data::pawnAttackBitboards[square][defenderIndex];
    for (int s : board.pawns[attackerIndex])
        if (pawnSources & Bit(s)) return true;
    for (int s : board.knights[attackerIndex])
        if (Data::knightAttackBitboards[square] & Bit(s)) return true;
    if (Data::kingAttackBitboards[square] & Bit(board.KingSquare[attackerIndex])) return true;
    for (int dir = 0; dir < 8; dir++) {
        const int offset = Data::directionOffsets[dir];
        const int steps = Data::numSquaresToEdge[square][dir];
        // Walks outward to the first piece, which either attacks along this ray or blocks whatever
        // stands behind it. Directions 0 to 3 are tested for rooks and queens, the others for
        // bishops and queens.
        for (int n = 1; n <= steps; n++) {
            int piece = board.Square[square + offset * n];
            if (piece == Piece::None) continue;
            if (Piece::IsColour(piece, attackerColour)) {
                int type = Piece::PieceType(piece);
                if (dir < 4 ? Piece::IsRookOrQueen(type) : Piece::IsBishopOrQueen(type)) return true;
            }
            break;
        }
    }
    return false;
}

bool InsufficientMaterial(const Board& board) {
    int heavy = 0, knights = 0, bishops = 0;
    for (int c = 0; c < 2; c++) {
        heavy += board.pawns[c].Count() + board.rooks[c].Count() + board.queens[c].Count();
        knights += board.knights[c].Count();
        bishops += board.bishops[c].Count();
    }
    return heavy == 0 && (knights == 1 || bishops == 1);
}

MateProver::MateProver(int tableBits, Rules rules) : _rules(rules) {
    _table.resize(size_t{1} << tableBits);
    _mask = (uint64_t{1} << tableBits) - 1;
    _whiteGenerator.promotionsToGenerate = rules == Rules::Game ? Chess::MoveGenerator::PromotionMode::QueenAndKnight
                                                                : Chess::MoveGenerator::PromotionMode::All;
    _blackGenerator.promotionsToGenerate = Chess::MoveGenerator::PromotionMode::All;
}

void MateProver::ResetCounters() {
    _nodes = 0;
    _aborted = false;
}

void MateProver::ClearTable() {
    for (Entry& e : _table) e = Entry{};
}

void MateProver::GenerateWhiteMoves(Board& board, MoveList& moves) { _whiteGenerator.GenerateMoves(board, moves); }

bool MateProver::Count() {
    _nodes++;
    // With a limit of 100 the 101st call aborts. The search asks before making a move, so it can
    // return with nothing to undo.
    if (_nodeLimit != 0 && _nodes > _nodeLimit) _aborted = true;
    return !_aborted;
}

bool MateProver::MatesWithin(Board& board, int moves) {
    // A start position that is already a material draw is decided before white moves.
    if (moves < 1 || moves > maxMoves || !board.WhiteToMove || MaterialDraw(board)) return false;
    _board = &board;
    bool result = WhiteMates(moves, 0);
    _board = nullptr;
    return result && !_aborted;
}

bool MateProver::BlackLoses(Board& board, int movesLeft) {
    if (movesLeft < 1 || movesLeft > maxMoves || board.WhiteToMove) return false;
    _board = &board;
    // Ply 1 keeps black on odd plies. The material test is left to DefenderLoses, which looks for
    // mate first, so a mate on the board still counts as won.
    bool result = DefenderLoses(movesLeft, 1);
    _board = nullptr;
    return result && !_aborted;
}

int MateProver::ShortestMate(Board& board, int limit) {
    if (limit > maxMoves) limit = maxMoves;
    // Depths rise from 1, so the first success is the shortest mate. Failed depths leave table
    // entries and killers that help the next one.
    for (int n = 1; n <= limit; n++) {
        if (MatesWithin(board, n)) return n;
        if (_aborted) return 0;
    }
    return 0;
}

std::vector<Move> MateProver::KeyMoves(Board& board, int moves) {
    std::vector<Move> keys;
    if (moves < 1 || moves > maxMoves || !board.WhiteToMove || MaterialDraw(board)) return keys;
    MoveList list;
    _whiteGenerator.GenerateMoves(board, list);
    for (Move move : list) {
        board.MakeMove(move, true);
        _board = &board;
        bool wins = DefenderLoses(moves, 1);
        _board = nullptr;
        board.UnmakeMove(move, true);
        if (_aborted) break;
        if (wins) keys.push_back(move);
    }
    return keys;
}

Move MateProver::FirstMatingMove(Board& board, int moves) {
    if (!MatesWithin(board, moves)) return Move();
    // The proof is in the table now: find the move it went through, in the same order.
    MoveList list;
    _whiteGenerator.GenerateMoves(board, list);
    const int kingSquare = board.KingSquare[Board::BlackIndex];
    std::vector<Move> order[4];  // safe checks, offered checks, captures and promotions, the rest
    for (Move move : list) {
        const int captured = Piece::PieceType(board.Square[move.TargetSquare()]);
        const bool forcing = IsCapture(board, move) || move.IsPromotion();
        const bool might = MightGiveCheck(board, move, kingSquare);
        board.MakeMove(move, true);
        const bool check = might && GivesCheck(board);
        const bool offers = check && _playerOrder && OffersPiece(board, move, captured);
        board.UnmakeMove(move, true);
        order[check ? (offers ? 1 : 0) : (forcing ? 2 : 3)].push_back(move);
    }
    _board = &board;
    Move found;
    for (int group = 0; group < 4 && found.IsInvalid(); group++) {
        for (Move move : order[group]) {
            board.MakeMove(move, true);
            const bool wins = DefenderLoses(moves, 1);
            board.UnmakeMove(move, true);
            if (_aborted) break;
            if (wins) {
                found = move;
                break;
            }
        }
        if (_aborted) break;
    }
    _board = nullptr;
    return _aborted ? Move() : found;
}

bool MateProver::WhiteMates(int moves, int ply) {
    Board& board = *_board;
    Entry& entry = _table[board.ZobristKey & _mask];
    if (entry.key == board.ZobristKey) {
        if (entry.proven != 0 && entry.proven <= moves) return true;
        if (entry.refuted >= moves) return false;
    }

    MoveList& list = _lists[ply];
    _whiteGenerator.GenerateMoves(board, list);
    MoveList& deferred = _deferred[ply / 2];
    deferred.clear();

    bool mates = false;
    // Checks first; with one move left nothing else can mate. The quiet rest is
    // tried afterwards, captures and promotions ahead of the others. In the player
    // order, checks that offer the checking piece wait until the safe ones are tried.
    const int kingSquare = board.KingSquare[Board::BlackIndex];
    MoveList& offered = _offered[ply / 2];
    offered.clear();
    for (Move move : list) {
        if (!MightGiveCheck(board, move, kingSquare)) {
            if (moves > 1) deferred.push_back(move);
            continue;
        }
        if (!Count()) return false;
        const int captured = Piece::PieceType(board.Square[move.TargetSquare()]);
        board.MakeMove(move, true);
        bool check = GivesCheck(board);
        bool later = check && _playerOrder && OffersPiece(board, move, captured);
        if (check && !later) mates = DefenderLoses(moves, ply + 1);
        board.UnmakeMove(move, true);
        if (later) offered.push_back(move);
        if (mates) break;
        if (_aborted) return false;
        if (!check && moves > 1) deferred.push_back(move);
    }
    for (int i = 0; !mates && i < offered.size(); i++) {
        if (!Count()) return false;
        board.MakeMove(offered[i], true);
        mates = DefenderLoses(moves, ply + 1);
        board.UnmakeMove(offered[i], true);
        if (_aborted) return false;
    }
    if (!mates && moves > 1) {
        for (int pass = 0; pass < 2 && !mates; pass++) {
            for (Move move : deferred) {
                bool forcing = IsCapture(board, move) || move.IsPromotion();
                if (forcing != (pass == 0)) continue;
                if (!Count()) return false;
                board.MakeMove(move, true);
                mates = DefenderLoses(moves, ply + 1);
                board.UnmakeMove(move, true);
                if (mates) break;
                if (_aborted) return false;
            }
        }
    }

    // Re-read: deeper nodes may have replaced the slot.
    Entry& slot = _table[board.ZobristKey & _mask];
    if (slot.key != board.ZobristKey) slot = Entry{board.ZobristKey, 0, 0};
    if (mates) {
        if (slot.proven == 0 || slot.proven > moves) slot.proven = static_cast<uint8_t>(moves);
    } else if (slot.refuted < moves) {
        slot.refuted = static_cast<uint8_t>(moves);
    }
    return mates;
}

bool MateProver::DefenderLoses(int moves, int ply) {
    Board& board = *_board;
    MoveList& list = _lists[ply];
    _blackGenerator.GenerateMoves(board, list);
    if (list.empty()) return _blackGenerator.inCheck;  // mate wins, stalemate does not
    if (moves <= 1) return false;
    if (MaterialDraw(board)) return false;

    // Replies most likely to refute go first: captures, then king moves.
    int front = 0;
    for (int i = 0; i < list.size(); i++) {
        Move move = list[i];
        if (IsCapture(board, move)) std::swap(list[i], list[front++]);
    }
    for (int i = front; i < list.size(); i++) {
        if (list[i].StartSquare() == board.KingSquare[Board::BlackIndex]) std::swap(list[i], list[front++]);
    }
    // The reply that refuted a sibling last time is tried first of all.
    Move& killer = _killers[ply];
    for (int i = 0; i < list.size(); i++) {
        if (list[i] == killer) {
            std::rotate(list.begin(), list.begin() + i, list.begin() + i + 1);
            break;
        }
    }

    for (Move move : list) {
        if (!Count()) return false;
        board.MakeMove(move, true);
        bool lost = !MaterialDraw(board) && WhiteMates(moves - 1, ply + 1);
        board.UnmakeMove(move, true);
        if (!lost) {
            if (!_aborted) killer = move;
            return false;
        }
    }
    return true;
}

}  // namespace Levels
