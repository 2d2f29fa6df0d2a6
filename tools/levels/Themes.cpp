#include "tools/levels/Themes.h"

#include "chess/rules/FenUtility.h"
#include "chess/rules/MoveGenerator.h"
#include "chess/rules/Notation.h"
#include "chess/rules/Piece.h"
#include "chess/rules/PrecomputedMoveData.h"
#include "tools/levels/Puzzle.h"

#include <algorithm>
#include <array>
#include <set>
#include <sstream>

namespace Levels {
namespace {
using Chess::Board;
using Chess::Move;
using Chess::MoveList;
using Chess::Piece;
using Data = Chess::PrecomputedMoveData;

int File(int square) { return square & 7; }
int Rank(int square) { return square >> 3; }

bool IsBlack(const Board& board, int square) { return Piece::IsColour(board.Square[square], Piece::Black); }
bool IsWhite(const Board& board, int square) { return Piece::IsColour(board.Square[square], Piece::White); }
int TypeAt(const Board& board, int square) { return Piece::PieceType(board.Square[square]); }

bool Adjacent(int a, int b) {
    int df = File(a) - File(b), dr = Rank(a) - Rank(b);
    return a != b && df >= -1 && df <= 1 && dr >= -1 && dr <= 1;
}
bool Orthogonal(int a, int b) { return File(a) == File(b) || Rank(a) == Rank(b); }

std::vector<int> Neighbours(int square) {
    std::vector<int> out;
    for (int s : Data::kingMoves[square]) out.push_back(s);
    return out;
}

// Does the white piece on `from` attack `target` with the black king's square counted empty
// (the square behind the king on the checking line is covered too)?
bool CoversThroughKing(const Board& board, int from, int target, int king) {
    const int type = TypeAt(board, from);
    const int df = File(target) - File(from), dr = Rank(target) - Rank(from);
    if (type == Piece::Knight) return df * df + dr * dr == 5;
    if (type == Piece::King) return Adjacent(from, target);
    if (type == Piece::Pawn) return dr == 1 && (df == 1 || df == -1);
    const bool straight = df == 0 || dr == 0;
    const bool diagonal = df == dr || df == -dr;
    if (!(straight && Piece::IsRookOrQueen(type)) && !(diagonal && Piece::IsBishopOrQueen(type))) return false;
    if (df == 0 && dr == 0) return false;
    const int stepF = (df > 0) - (df < 0), stepR = (dr > 0) - (dr < 0);
    for (int f = File(from) + stepF, r = Rank(from) + stepR; f != File(target) || r != Rank(target);
         f += stepF, r += stepR) {
        const int at = r * 8 + f;
        if (at != king && board.Square[at] != Piece::None) return false;
    }
    return true;
}

// A FEN of the board's position with one square emptied and the side to move as given.
std::string FenWith(const Board& board, int emptied, bool whiteToMove) {
    std::string fen = Chess::FenUtility::CurrentFen(board);
    std::istringstream fields(fen);
    std::string placement, side, castling, enPassant;
    fields >> placement >> side >> castling >> enPassant;
    std::array<int, 64> squares{};
    for (int s = 0; s < 64; s++) squares[s] = board.Square[s];
    if (emptied >= 0) squares[emptied] = Piece::None;
    std::string out;
    for (int rank = 7; rank >= 0; rank--) {
        int empty = 0;
        for (int file = 0; file < 8; file++) {
            const int piece = squares[rank * 8 + file];
            if (piece == Piece::None) {
                empty++;
                continue;
            }
            if (empty) out += std::to_string(empty);
            empty = 0;
            const char* letters = " kpn brq";
            char letter = letters[Piece::PieceType(piece)];
            if (Piece::IsColour(piece, Piece::White)) letter = static_cast<char>(letter - 'a' + 'A');
            out += letter;
        }
        if (empty) out += std::to_string(empty);
        if (rank > 0) out += '/';
    }
    const bool sameSide = whiteToMove == board.WhiteToMove;
    return out + (whiteToMove ? " w " : " b ") + castling + " " + (sameSide ? enPassant : "-") + " 0 1";
}

// The final position's mate patterns. `king` is the mated black king's square.
void MatePatterns(const Board& board, std::set<std::string>& themes) {
    const int king = board.KingSquare[Board::BlackIndex];
    const std::vector<int> checkers = Attackers(board, king, Piece::White);
    const std::vector<int> around = Neighbours(king);
    int blocked = 0;  // neighbours held by black's own men
    for (int s : around) blocked += IsBlack(board, s) ? 1 : 0;
    const bool corner = (File(king) == 0 || File(king) == 7) && (Rank(king) == 0 || Rank(king) == 7);

    // Back rank: the king on its first rank, checked along it by a rook or queen, and the rank
    // in front held by at least two of its own men, with no free and unattacked square there.
    if (Rank(king) == 7) {
        bool alongRank = false;
        for (int c : checkers)
            alongRank |= Rank(c) == 7 && Piece::IsRookOrQueen(TypeAt(board, c)) && TypeAt(board, c) != Piece::King;
        int own = 0;
        bool sealed = true;
        for (int s : around) {
            if (Rank(s) != 6) continue;
            if (IsBlack(board, s)) {
                own++;
            } else if (Attackers(board, s, Piece::White).empty()) {
                sealed = false;
            }
        }
        if (alongRank && own >= 2 && sealed) themes.insert("backRankMate");
    }
    // Smothered: a knight mates a king all of whose neighbours are its own men.
    if (checkers.size() == 1 && TypeAt(board, checkers[0]) == Piece::Knight && blocked == static_cast<int>(around.size()))
        themes.insert("smotheredMate");

    for (int c : checkers) {
        const int type = TypeAt(board, c);
        // Arabian: a rook beside the cornered king, guarded by a knight.
        if (type == Piece::Rook && corner && Adjacent(c, king) && Orthogonal(c, king)) {
            for (int guard : Attackers(board, c, Piece::White))
                if (TypeAt(board, guard) == Piece::Knight) themes.insert("arabianMate");
        }
        // Hook: a rook beside the king, guarded by a knight that a pawn guards.
        if (type == Piece::Rook && Adjacent(c, king) && Orthogonal(c, king)) {
            for (int guard : Attackers(board, c, Piece::White)) {
                if (TypeAt(board, guard) != Piece::Knight) continue;
                for (int pawn : Attackers(board, guard, Piece::White))
                    if (TypeAt(board, pawn) == Piece::Pawn) themes.insert("hookMate");
            }
        }
        // Anastasia: the king on an edge file, checked along it by a rook or queen, its own man
        // beside it on the next file, a knight covering its flight squares.
        if ((File(king) == 0 || File(king) == 7) && File(c) == File(king) && Piece::IsRookOrQueen(type) &&
            type != Piece::King) {
            const int inside = king + (File(king) == 0 ? 1 : -1);
            bool knightCovers = false;
            for (int s : around) {
                for (int a : Attackers(board, s, Piece::White)) knightCovers |= TypeAt(board, a) == Piece::Knight;
            }
            if (IsBlack(board, inside) && knightCovers) themes.insert("anastasiaMate");
        }
        // Boden: a bishop mates, a second bishop on the other colour covers the rest, and the
        // king's own men block it; every free square around the king is a bishop's.
        if (type == Piece::Bishop && blocked > 0) {
            bool otherBishop = false, onlyBishops = true;
            for (int s : around) {
                if (IsBlack(board, s)) continue;
                bool byBishop = CoversThroughKing(board, c, s, king);
                for (int b : board.bishops[Board::WhiteIndex]) {
                    if (b == c || !CoversThroughKing(board, b, s, king)) continue;
                    byBishop = true;
                    if (((File(b) + Rank(b)) & 1) != ((File(c) + Rank(c)) & 1)) otherBishop = true;
                }
                onlyBishops &= byBishop;
            }
            if (otherBishop && onlyBishops) themes.insert("bodenMate");
        }
        // Dovetail: a guarded queen diagonally beside the king, which its own men keep from the
        // squares the queen does not reach.
        if (type == Piece::Queen && Adjacent(c, king) && !Orthogonal(c, king) && checkers.size() == 1) {
            int behind = 0;
            bool sealed = true;
            for (int s : around) {
                if (s == c || CoversThroughKing(board, c, s, king)) continue;
                if (IsBlack(board, s)) {
                    behind++;
                } else {
                    sealed = false;
                }
            }
            if (sealed && behind >= 1) themes.insert("dovetailMate");
        }
    }
}

// Pin: the mated side holds a man pinned to its king that, were the pinning piece gone,
// could answer the check.
bool MateRestsOnPin(const Board& board) {
    const int king = board.KingSquare[Board::BlackIndex];
    for (int dir = 0; dir < 8; dir++) {
        const int offset = Data::directionOffsets[dir];
        int own = -1;
        for (int n = 1; n <= Data::numSquaresToEdge[king][dir]; n++) {
            const int at = king + offset * n;
            if (board.Square[at] == Piece::None) continue;
            if (own < 0) {
                if (!IsBlack(board, at)) break;
                own = at;
                continue;
            }
            const int type = TypeAt(board, at);
            const bool pins = IsWhite(board, at) && type != Piece::King &&
                              (dir < 4 ? Piece::IsRookOrQueen(type) : Piece::IsBishopOrQueen(type));
            if (pins) {
                Board freed;
                if (!freed.TryLoadPosition(FenWith(board, at, false)).empty()) break;
                Chess::MoveGenerator generator;
                for (Move reply : generator.GenerateMoves(freed))
                    if (reply.StartSquare() == own) return true;
            }
            break;
        }
    }
    return false;
}

// A white move offers material: black may take the piece where it landed (with the king only
// when it is not guarded), and it is worth more than what it took, clearly so when guarded.
bool OffersMaterial(Board& board, Move move) {
    const int target = move.TargetSquare();
    const int moved = move.IsPromotion() ? move.PromotionPieceType() : TypeAt(board, move.StartSquare());
    if (moved == Piece::King || move.MoveFlag() == Move::Flag::Castling) return false;
    int taken = PieceValue(TypeAt(board, target));
    if (move.MoveFlag() == Move::Flag::EnPassantCapture) taken = 1;
    board.MakeMove(move, true);
    const bool guarded = !Attackers(board, target, Piece::White).empty();
    bool takeable = false;
    Chess::MoveGenerator generator;
    for (Move reply : generator.GenerateMoves(board)) {
        if (reply.TargetSquare() != target) continue;
        const bool byKing = reply.StartSquare() == board.KingSquare[Board::BlackIndex];
        if (!byKing || !guarded) takeable = true;
    }
    board.UnmakeMove(move, true);
    const int value = PieceValue(moved);
    return takeable && value > taken && (!guarded || value - taken >= 2);
}

}  // namespace

const std::vector<std::string>& ThemeNames() {
    static const std::vector<std::string> names = {
        "backRankMate", "smotheredMate", "arabianMate",   "anastasiaMate",  "bodenMate", "dovetailMate",
        "hookMate",     "sacrifice",     "attraction",    "quietMove",      "zugzwang",  "doubleCheck",
        "discoveredCheck", "pin",        "promotion",     "underPromotion", "enPassant", "castling",
    };
    return names;
}

std::vector<std::string> TagThemes(const std::string& fen, const std::vector<std::string>& line, MateProver& prover) {
    std::set<std::string> themes;
    Board board;
    if (!board.TryLoadPosition(fen).empty() || line.empty()) return {};
    const int mateIn = static_cast<int>(line.size() + 1) / 2;
    std::vector<Move> played;
    for (size_t i = 0; i < line.size(); i++) {
        const Move move = Chess::PerftUtility::MoveFromName(board, line[i]);
        if (move.IsInvalid()) break;
        const bool white = i % 2 == 0;
        const int flag = move.MoveFlag();
        const int target = move.TargetSquare();
        const bool capture = board.Square[target] != Piece::None || flag == Move::Flag::EnPassantCapture;
        if (white) {
            const bool last = i + 1 == line.size();
            if (!last && OffersMaterial(board, move)) themes.insert("sacrifice");
            if (move.IsPromotion()) {
                themes.insert("promotion");
                if (move.PromotionPieceType() == Piece::Knight) themes.insert("underPromotion");
            }
            if (flag == Move::Flag::EnPassantCapture) themes.insert("enPassant");
            if (flag == Move::Flag::Castling) themes.insert("castling");
        } else if (capture && move.StartSquare() == board.KingSquare[Board::BlackIndex] && !played.empty() &&
                   played.back().TargetSquare() == target) {
            themes.insert("attraction");
        }
        const bool quiet = !capture && !move.IsPromotion();
        board.MakeMove(move, true);
        played.push_back(move);
        if (!white) continue;
        const std::vector<int> checkers = Attackers(board, board.KingSquare[Board::BlackIndex], Piece::White);
        if (checkers.size() >= 2) themes.insert("doubleCheck");
        // Discovered: a checking piece that did not just move (with castling, the rook moved too).
        int rookTarget = -1;
        if (flag == Move::Flag::Castling) rookTarget = target == 6 || target == 62 ? target - 1 : target + 1;
        for (int c : checkers)
            if (c != target && c != rookTarget) themes.insert("discoveredCheck");
        if (i == 0 && quiet && checkers.empty() && mateIn >= 2) {
            themes.insert("quietMove");
            // Zugzwang: were black allowed to pass, white would have no mate in the moves left.
            Board passed;
            if (passed.TryLoadPosition(FenWith(board, -1, true)).empty() && !prover.MatesWithin(passed, mateIn - 1))
                themes.insert("zugzwang");
        }
    }
    Chess::MoveGenerator generator;
    if (played.size() == line.size() && generator.GenerateMoves(board).empty() && generator.inCheck) {
        MatePatterns(board, themes);
        if (MateRestsOnPin(board)) themes.insert("pin");
    }
    std::vector<std::string> ordered;
    for (const std::string& name : ThemeNames())
        if (themes.count(name)) ordered.push_back(name);
    return ordered;
}

}  // namespace Levels
