/*
 * Plays chess games between two shallow searchers and records the positions as FEN text.
 * PlaySelfPlayGame plays an opening line and a few random moves, then alternates between two
 * Players, saving PositionFen before each move. Player::Choose scores moves with Search, a negamax
 * that passes to Quiesce at depth zero, where Evaluate rates the board. Opening, player settings,
 * random moves and noise all draw from one Random per game, so adding or moving a draw changes
 * everything after it. PositionFen and MirroredFen share FenFromParts as their writer.
 */
#include "tools/levels/SelfPlay.h"

#include "chess/ai/MateProver.h"
#include "chess/rules/BoardRepresentation.h"
#include "chess/rules/FenUtility.h"
#include "chess/rules/MoveGenerator.h"
#include "chess/rules/Notation.h"
#include "chess/rules/Piece.h"
#include "chess/rules/PrecomputedMoveData.h"

#include <algorithm>
#include <array>
#include <sstream>

namespace Levels {
namespace {
using Chess::Board;
using Chess::Move;
using Chess::MoveList;
using Chess::Piece;
using Data = Chess::PrecomputedMoveData;

// Mate scores are kMate less the ply, far above any evaluation, so kMate / 2 tells the two apart.
// kInfinity lies beyond both.
constexpr int kMate = 1000000;
constexpr int kInfinity = 2000000;

// Common opening lines (long algebraic); each game starts with one, then a few random
// moves, so the self-play covers open, closed and flank structures.
constexpr std::array<const char*, 28> kOpenings = {
    "e2e4 e7e5 g1f3 b8c6 f1b5 a7a6",
    "e2e4 e7e5 g1f3 b8c6 f1c4 f8c5",
    "e2e4 e7e5 g1f3 b8c6 d2d4 e5d4 f3d4",
    "e2e4 e7e5 g1f3 g8f6 f3e5 d7d6",
    "e2e4 e7e5 f2f4 e5f4",
    "e2e4 e7e5 b1c3 g8f6",
    "e2e4 c7c5 g1f3 d7d6 d2d4 c5d4 f3d4 g8f6 b1c3",
    "e2e4 c7c5 g1f3 b8c6 d2d4 c5d4 f3d4",
    "e2e4 c7c5 b1c3 b8c6 g2g3 g7g6",
    "e2e4 c7c5 c2c3 d7d5 e4d5 d8d5",
    "e2e4 e7e6 d2d4 d7d5 b1c3 g8f6",
    "e2e4 e7e6 d2d4 d7d5 e4e5 c7c5",
    "e2e4 c7c6 d2d4 d7d5 e4d5 c6d5",
    "e2e4 d7d5 e4d5 d8d5 b1c3 d5a5",
    "e2e4 d7d6 d2d4 g8f6 b1c3 g7g6",
    "e2e4 g8f6 e4e5 f6d5 d2d4 d7d6",
    "d2d4 d7d5 c2c4 e7e6 b1c3 g8f6 c1g5",
    "d2d4 d7d5 c2c4 c7c6 g1f3 g8f6",
    "d2d4 d7d5 c2c4 d5c4 e2e3",
    "d2d4 g8f6 c2c4 g7g6 b1c3 f8g7 e2e4 d7d6",
    "d2d4 g8f6 c2c4 e7e6 b1c3 f8b4",
    "d2d4 g8f6 c2c4 e7e6 g1f3 b7b6",
    "d2d4 g8f6 c2c4 c7c5 d4d5 e7e6",
    "d2d4 f7f5 g2g3 g8f6 f1g2",
    "d2d4 d7d5 c1f4 g8f6 e2e3",
    "c2c4 e7e5 b1c3 g8f6 g2g3",
    "g1f3 d7d5 g2g3 g8f6 f1g2",
    "f2f4 d7d5 g1f3 g7g6",
};

// Indexed by piece type, in the same order as the letters in PieceLetter. The king counts 0
// because neither side can lose it.
constexpr int kValue[8] = {0, 0, 100, 300, 0, 320, 500, 900};

// Piece placement, from white's side; black reads the table flipped.
int PlacementBonus(int type, int square, bool endgame) {
    // Square 28 is file 4, rank 3 (e4). A pawn there earns 3 * 4 + 3 * 3 = 21 before the endgame
    // and 3 * 12 + 9 = 45 in it.
    int file = square & 7, rank = square >> 3;
    int centre = Data::centreManhattanDistance[square];
    switch (type) {
        case Piece::Pawn: return rank * (endgame ? 12 : 4) + ((file == 3 || file == 4) ? rank * 3 : 0);
        case Piece::Knight: return 18 - centre * 6;
        case Piece::Bishop: return 10 - centre * 3;
        case Piece::Rook: return rank == 6 ? 20 : 0;
        case Piece::Queen: return 4 - centre;
        case Piece::King:
            if (endgame) return 20 - centre * 8;
            // Keeps the king home and off the middle files: g1 gives 35, e1 gives 10 and e2 gives
            // -30.
            return (rank == 0 ? 10 : -30 * rank) + ((file <= 2 || file >= 6) ? 25 : 0);
        default: return 0;
    }
}

class Player {
public:
    // Depth counts plies including the player's own move. The promotion mode leaves rook and
    // bishop promotions out of both search and play.
    Player(int depth, int noise) : _depth(depth), _noise(noise) {
        _generator.promotionsToGenerate = Chess::MoveGenerator::PromotionMode::QueenAndKnight;
    }

    // Each move is searched with the full window, so its score is not a mere bound set by an
    // earlier move; noise added to bounds would mislead the choice. Equal scores keep the earlier
    // move. Without legal moves the result is the invalid move, so callers test for that first.
    Move Choose(Board& board, Random& random) {
        MoveList moves;
        _generator.GenerateMoves(board, moves);
        Move best = Move::InvalidMove();
        int bestScore = -kInfinity * 2;
        for (Move move : moves) {
            board.MakeMove(move, true);
            int score = -Search(board, _depth - 1, -kInfinity, kInfinity, 1);
            board.UnmakeMove(move, true);
            // A mate found is left without noise, so the quickest one is played. Other scores gain
            // at most _noise, which can let a worse move win.
            if (score < kMate / 2) score += random.Below(_noise + 1);
            if (score > bestScore) {
                bestScore = score;
                best = move;
            }
        }
        return best;
    }

private:
    int _depth;
    int _noise;
    Chess::MoveGenerator _generator;

    static int Evaluate(const Board& board) {
        int nonPawn = 0;
        for (int c = 0; c < 2; c++) {
            nonPawn += board.knights[c].Count() * 300 + board.bishops[c].Count() * 320 +
                       board.rooks[c].Count() * 500 + board.queens[c].Count() * 900;
        }
        // Counts both sides together: two rooks and a knight each make 2 * 1300 = 2600, which is
        // still an endgame.
        bool endgame = nonPawn <= 2600;
        int score = 0;
        for (int square = 0; square < 64; square++) {
            int piece = board.Square[square];
            if (piece == Piece::None) continue;
            int type = Piece::PieceType(piece);
            bool white = Piece::IsColour(piece, Piece::White);
            // XOR with 56 flips the rank and keeps the file, so a black pawn on e7 (52) is rated
            // like a white one on e2 (12).
            int value = kValue[type] + PlacementBonus(type, white ? square : square ^ 56, endgame);
            score += white ? value : -value;
        }
        // The negamax callers need the score from the side to move.
        return board.WhiteToMove ? score : -score;
    }

    // The side to move may decline to go on, so the static score serves as its lower bound. The
    // ply counts from the root and its cap ends long exchanges.
    int Quiesce(Board& board, int alpha, int beta, int ply) {
        int stand = Evaluate(board);
        if (stand >= beta || ply > 12) return stand;
        alpha = std::max(alpha, stand);
        MoveList moves;
        _generator.GenerateMoves(board, moves, false);
        for (Move move : moves) {
            board.MakeMove(move, true);
            // The window is negated and swapped for the opponent: 50..200 becomes -200..-50.
            int score = -Quiesce(board, -beta, -alpha, ply + 1);
            board.UnmakeMove(move, true);
            if (score >= beta) return score;
            alpha = std::max(alpha, score);
        }
        return alpha;
    }

    int Search(Board& board, int depth, int alpha, int beta, int ply) {
        MoveList moves;
        _generator.GenerateMoves(board, moves);
        // Tested before the depth, so mate and stalemate are seen at the leaves too. inCheck must
        // be read here, as the recursion reuses the same generator. Being mated at ply 1 scores
        // -999999 and at ply 3 -999997, so quicker mates win.
        if (moves.empty()) return _generator.inCheck ? -(kMate - ply) : 0;
        if (depth <= 0) return Quiesce(board, alpha, beta, ply);
        // Captures first.
        std::stable_partition(moves.begin(), moves.end(),
                              [&](Move m) { return board.Square[m.TargetSquare()] != Piece::None; });
        for (Move move : moves) {
            board.MakeMove(move, true);
            int score = -Search(board, depth - 1, -beta, -alpha, ply + 1);
            board.UnmakeMove(move, true);
            // The opponent already has a better choice earlier, so the remaining moves cannot
            // matter. Trying captures first tends to bring this about sooner.
            if (score >= beta) return score;
            alpha = std::max(alpha, score);
        }
        return alpha;
    }
};

int RepetitionCount(const Board& board) {
    return static_cast<int>(std::count(board.RepetitionPositionHistory.begin(),
                                       board.RepetitionPositionHistory.end(), board.ZobristKey));
}

char PieceLetter(int piece) {
    static constexpr char kLetters[8] = {'?', 'k', 'p', 'n', '?', 'b', 'r', 'q'};
    char c = kLetters[Piece::PieceType(piece)];
    return Piece::IsColour(piece, Piece::White) ? static_cast<char>(c - 'a' + 'A') : c;
}

// Squares run from a1 = 0 to h8 = 63; epFile is 1 to 8, or 0 for none. The clocks are written as
// "0 1" whatever the game's were, so they never make equal positions differ.
std::string FenFromParts(const int squares[64], bool whiteToMove, bool wk, bool wq, bool bk, bool bq,
                         int epFile) {
    std::string fen;
    for (int rank = 7; rank >= 0; rank--) {
        int empty = 0;
        for (int file = 0; file < 8; file++) {
            int piece = squares[rank * 8 + file];
            if (piece == Piece::None) {
                empty++;
                continue;
            }
            // A run of empty squares is written out before the next piece: four empty, a white
            // pawn and three empty give "4P3".
            if (empty > 0) fen += static_cast<char>('0' + empty);
            empty = 0;
            fen += PieceLetter(piece);
        }
        if (empty > 0) fen += static_cast<char>('0' + empty);
        if (rank > 0) fen += '/';
    }
    fen += whiteToMove ? " w " : " b ";
    std::string castling;
    if (wk) castling += 'K';
    if (wq) castling += 'Q';
    if (bk) castling += 'k';
    if (bq) castling += 'q';
    fen += castling.empty() ? "-" : castling;
    fen += ' ';
    if (epFile > 0) {
        fen += static_cast<char>('a' + epFile - 1);
        // The target square lies behind the pawn that just moved two squares: epFile 5 with white
        // to move gives "e6".
        fen += whiteToMove ? '6' : '3';
    } else {
        fen += '-';
    }
    fen += " 0 1";
    return fen;
}

}  // namespace

// This is the SplitMix64 generator: the state steps by a fixed amount and the shifts and
// multiplications mix a copy of it. Unsigned overflow is part of the method.
uint64_t Random::Next() {
    uint64_t z = (_state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

std::string PositionFen(const Board& board) {
    uint32_t state = board.currentGameState;
    // Bits 4 to 7 hold the en-passant file, and the four bits below hold the castling rights in
    // the order K, Q, k, q.
    int epFile = static_cast<int>((state >> 4) & 15);
    if (epFile > 0) {
        // Keep the en-passant file only when a pawn of the side to move could take.
        int rank = board.WhiteToMove ? 4 : 3;
        int pawn = Piece::Pawn | board.ColourToMove;
        int file = epFile - 1;
        // For epFile 5 with white to move, the pawns looked for stand on d5 (35) and f5 (37). The
        // file tests stop the a and h files from wrapping to another rank.
        bool capturer = (file > 0 && board.Square[rank * 8 + file - 1] == pawn) ||
                        (file < 7 && board.Square[rank * 8 + file + 1] == pawn);
        if (!capturer) epFile = 0;
    }
    std::string fen = FenFromParts(board.Square, board.WhiteToMove, state & 1, state & 2, state & 4, state & 8, epFile);
    // Let the loader drop whatever it would not keep (e.g. an en-passant capture that
    // is illegal), so equal positions get equal text.
    Board check;
    if (!check.TryLoadPosition(fen).empty()) return fen;
    uint32_t loaded = check.currentGameState;
    return FenFromParts(check.Square, check.WhiteToMove, loaded & 1, loaded & 2, loaded & 4, loaded & 8,
                        static_cast<int>((loaded >> 4) & 15));
}

// Swaps the colours and flips the ranks, so a position with black to move becomes the same problem
// for white. Text that does not load gives "".
std::string MirroredFen(const std::string& fen) {
    Chess::FenUtility::LoadedPositionInfo info;
    if (!Chess::FenUtility::TryPositionFromFen(fen, info).empty()) return "";
    int squares[64];
    for (int s = 0; s < 64; s++) {
        // A black king on e8 (60) becomes a white king on e1 (4). Empty squares are left alone, as
        // they have no colour to swap.
        int piece = info.squares[s ^ 56];
        if (piece != Piece::None) piece = Piece::PieceType(piece) | (Piece::IsColour(piece, Piece::White) ? Piece::Black : Piece::White);
        squares[s] = piece;
    }
    // Castling rights change sides with the pieces; the en-passant file stays, since only ranks
    // are flipped.
    return FenFromParts(squares, !info.whiteToMove, info.blackCastleKingside, info.blackCastleQueenside,
                        info.whiteCastleKingside, info.whiteCastleQueenside, info.epFile);
}

PlayedGame PlaySelfPlayGame(uint64_t seed, int number, int maxPlies) {
    // The game number is mixed into the seed, so each game has its own random stream and does not
    // depend on games played before it. The + 1 makes game 0 differ from the bare seed.
    Random random(seed ^ (0xd1b54a32d192ed03ULL * static_cast<uint64_t>(number + 1)));
    PlayedGame game;
    game.number = number;
    Board board;
    if (!board.TryLoadPosition(Chess::FenUtility::startFen).empty()) return game;  // no key numbers

    // Strength and noise per side: depth 1 or 2, noise from a few centipawns to
    // blunder level.
    constexpr int kNoise[4] = {8, 40, 120, 260};
    Player players[2] = {Player(1 + random.Below(2), kNoise[random.Below(4)]),
                         Player(1 + random.Below(2), kNoise[random.Below(4)])};

    std::istringstream opening(kOpenings[random.Below(static_cast<int>(kOpenings.size()))]);
    for (std::string name; opening >> name;) {
        Move move = Chess::PerftUtility::MoveFromName(board, name);
        // A name that gives no move ends the opening early, and play goes on from the position
        // reached.
        if (move.IsInvalid()) break;
        board.MakeMove(move);
    }
    Chess::MoveGenerator generator;
    for (int extra = random.Below(4); extra > 0; extra--) {
        MoveList moves = generator.GenerateMoves(board);
        if (moves.empty()) break;
        board.MakeMove(moves[random.Below(moves.size())]);
    }

    // This result stands for stalemate, the draw rules below and the length cap; only checkmate
    // changes it.
    game.result = "1/2-1/2";
    for (int ply = 0; ply < maxPlies; ply++) {
        // Saved before the end tests, so a final mate position is in the list too. Opening and
        // random moves are not recorded, and ply 0 is the position after them.
        game.fens.push_back(PositionFen(board));
        MoveList moves = generator.GenerateMoves(board);
        if (moves.empty()) {
            // The side to move is the one mated, so white to move means black won.
            if (generator.inCheck) game.result = board.WhiteToMove ? "0-1" : "1-0";
            return game;
        }
        // Comes after the mate test, so a mate on the hundredth quiet ply still counts as a win.
        if (board.fiftyMoveCounter >= 100 || RepetitionCount(board) >= 3 || InsufficientMaterial(board)) {
            return game;
        }
        Move move = players[board.ColourToMoveIndex].Choose(board, random);
        board.MakeMove(move);
    }
    // Reached only at the length cap; adds the position after the last move, for maxPlies + 1
    // entries in all.
    game.fens.push_back(PositionFen(board));
    return game;
}

}  // namespace Levels
