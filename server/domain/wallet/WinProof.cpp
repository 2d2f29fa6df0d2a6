/*
 * Replays a claimed game from a level's starting position and gives the first reason it is not a
 * win, or an empty string when it is one. Each move text is turned into square numbers and a
 * promotion piece, matched against the legal moves of the current board and then played, so every
 * check depends on the moves before it. Once the moves run out, the final position must be black
 * checkmated. A separate digest ties a player, level and move list together; it does not check the
 * game itself.
 */
#include "server/domain/wallet/WinProof.h"

#include <openssl/sha.h>

#include <algorithm>

#include "chess/rules/Board.h"
#include "chess/rules/MoveGenerator.h"
#include "rules/Hex.h"

namespace Torvan::Server {
namespace {

int Square(char file, char rank) {
    if (file < 'a' || file > 'h' || rank < '1' || rank > '8') return -1;
    // Ranks count in eights from a1 = 0 to h8 = 63, so e2 gives 1 * 8 + 4 = 12.
    return (rank - '1') * 8 + (file - 'a');
}

int PromotionFromLetter(char letter) {
    switch (letter) {
        case 'q':
            return Chess::Piece::Queen;
        case 'r':
            return Chess::Piece::Rook;
        case 'b':
            return Chess::Piece::Bishop;
        case 'n':
            return Chess::Piece::Knight;
        default:
            return -1;
    }
}

// The rules by which the game ends a match that is still being played, after mate and
// stalemate (which leave no move to replay): the fifty-move rule, a third repetition and too
// little material. A game that met one of them ended there as a loss, whatever came after.
const char* DecidedWithoutMate(const Chess::Board& board) {
    if (board.fiftyMoveCounter >= 100) return "the fifty-move rule";
    const auto& history = board.RepetitionPositionHistory;
    if (std::count(history.begin(), history.end(), board.ZobristKey) == 3) return "a threefold repetition";
    int heavyAndPawns = 0, knights = 0, bishops = 0;
    for (int colour : {Chess::Board::WhiteIndex, Chess::Board::BlackIndex}) {
        heavyAndPawns += board.pawns[colour].Count() + board.rooks[colour].Count() + board.queens[colour].Count();
        knights += board.knights[colour].Count();
        bishops += board.bishops[colour].Count();
    }
    if (heavyAndPawns == 0 && (knights == 1 || bishops == 1)) return "too little material to mate";
    return nullptr;
}

}  // namespace

std::string CheckWinProof(const std::string& fen, int moveLimit, const std::vector<std::string>& moves) {
    Chess::Board board;
    if (std::string error = board.TryLoadPosition(fen); !error.empty()) return "the level cannot be loaded";
    if (!board.WhiteToMove) return "the level does not start with white to move";
    Chess::MoveGenerator generator;
    int whiteMoves = 0;
    for (size_t i = 0; i < moves.size(); ++i) {
        const std::string& text = moves[i];
        std::string where = "move " + std::to_string(i + 1);
        if (text.size() != 4 && text.size() != 5) return where + " is not in long algebraic notation";
        int from = Square(text[0], text[1]);
        int to = Square(text[2], text[3]);
        // Without a fifth letter only a move whose promotion type is None can match, so a
        // promotion must name its piece, in lower case.
        int promotion = text.size() == 5 ? PromotionFromLetter(text[4]) : Chess::Piece::None;
        if (from < 0 || to < 0 || promotion < 0) return where + " is not in long algebraic notation";
        Chess::MoveList legal = generator.GenerateMoves(board);
        bool found = false;
        for (Chess::Move move : legal) {
            if (move.StartSquare() == from && move.TargetSquare() == to &&
                move.PromotionPieceType() == promotion) {
                // Counted before the move is made, while WhiteToMove still tells who is moving;
                // black's moves never raise the count. With a limit of 3, the fourth white move is
                // refused.
                if (board.WhiteToMove && ++whiteMoves > moveLimit)
                    return "more white moves than the level allows";
                board.MakeMove(move);
                found = true;
                break;
            }
        }
        if (!found) return where + " (" + text + ") is not legal";
        // Mate is decided first; any other end stops the game before the next move.
        if (i + 1 < moves.size()) {
            // The last move is left to the checks below, so a mate that also brings the fifty-move
            // counter to 100 still wins.
            if (const char* end = DecidedWithoutMate(board)) return "the game ended after " + where + " by " + end;
        }
    }
    // An empty move list is refused here, since white is to move at the start.
    if (board.WhiteToMove) return "the game does not end with black to move";
    Chess::MoveList replies = generator.GenerateMoves(board);
    // No replies while in check is mate, which passes both tests and reaches the empty return.
    if (replies.empty() && !generator.InCheck()) return "the game ends in stalemate, not mate";
    if (!replies.empty() || !generator.InCheck()) {
        if (const char* end = DecidedWithoutMate(board)) return std::string("the game ends by ") + end + ", not mate";
        return "the game does not end with black checkmated";
    }
    return {};
}

std::string WinProofDigest(const std::string& uid, const WinProof& proof) {
    std::string text = uid;
    // The zero byte keeps the fields apart: without it, player "a1" at level 2 and player "a" at
    // level 12 would both begin "a12".
    text.push_back('\0');
    text += std::to_string(proof.level);
    for (const std::string& move : proof.moves) {
        text.push_back('\0');
        text += move;
    }
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    return Common::ToHex(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

}  // namespace Torvan::Server
