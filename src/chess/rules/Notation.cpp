/*
 * Translates moves to and from text and counts move-tree nodes, with MoveGenerator as the judge of
 * what is legal. Reading text never works out a move directly: the legal moves of the position are
 * generated and the first one that fits the text is returned, or an invalid move if none does.
 * Writing goes the other way, using the legal moves to find ambiguous pieces and to tell check
 * from mate. Both directions need the board as it stands before the move, so whole games are
 * handled by converting one move, playing it, then converting the next.
 */
#include "chess/rules/Notation.h"

#include "chess/rules/BoardRepresentation.h"
#include "chess/rules/Log.h"
#include "chess/rules/MoveGenerator.h"

#include <cctype>

namespace Chess {
namespace {

// The result is a view into the caller's characters, so it must not outlive them. The casts are
// needed because std::isspace is undefined for negative char values.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

// Returns the letter's index in fileNames, or -1, which MatchesAlgebraic also uses to tell pawn
// moves from piece moves.
int FileOfLetter(char c) {
    size_t file = BoardRepresentation::fileNames.find(c);
    return file == std::string_view::npos ? -1 : static_cast<int>(file);
}

// Rank digit '1'..'8' to rank index 0..7, or -1.
int RankOfDigit(char c) {
    return c >= '1' && c <= '8' ? c - '1' : -1;
}

// Expects text already stripped by MoveFromAlgebraic, so "exd5+" arrives as "ed5" and "O-O" as
// "OO". The board must still hold the position before the move, since the piece type is read from
// the start square.
bool MatchesAlgebraic(const Board& board, Move move, std::string_view text) {
    int start = move.StartSquare();
    int target = move.TargetSquare();
    int moveFromType = Piece::PieceType(board.Square[start]);
    Coord fromCoord = BoardRepresentation::CoordFromIndex(start);
    Coord toCoord = BoardRepresentation::CoordFromIndex(target);

    if (text == "OO") return moveFromType == Piece::King && target - start == 2;
    if (text == "OOO") return moveFromType == Piece::King && target - start == -2;
    if (text.empty()) return false;

    if (FileOfLetter(text[0]) >= 0) {
        // Pawn move.
        if (moveFromType != Piece::Pawn || FileOfLetter(text[0]) != fromCoord.fileIndex) return false;
        if (text.find('=') != std::string_view::npos) {
            if (toCoord.rankIndex != 0 && toCoord.rankIndex != 7) return false;
            // With a capturing promotion such as "ed8=Q", five characters long, the second letter
            // is the destination file.
            if (text.size() == 5 && FileOfLetter(text[1]) != toCoord.fileIndex) return false;
            return move.PromotionPieceType() == PGNLoader::GetPieceTypeFromSymbol(text.back()) &&
                   move.IsPromotion();
        }
        // Guards the size() - 2 below, which would wrap around for a single character.
        if (text.size() < 2) return false;
        // The destination is read from the end, so "e4" and "ed5" take the same path: the first
        // letter is the start file, the last two characters are the target.
        return FileOfLetter(text[text.size() - 2]) == toCoord.fileIndex &&
               RankOfDigit(text.back()) == toCoord.rankIndex;
    }

    // Piece move.
    if (PGNLoader::GetPieceTypeFromSymbol(text[0]) != moveFromType || text.size() < 3) return false;
    if (FileOfLetter(text[text.size() - 2]) != toCoord.fileIndex ||
        RankOfDigit(text.back()) != toCoord.rankIndex) {
        return false;
    }
    // Four characters mean one disambiguator after the piece letter: 'b' in "Nbd2" is compared
    // with the start file, '1' in "R1e3" with the start rank. Any other character gives -1, which
    // equals no rank.
    if (text.size() == 4) {
        int file = FileOfLetter(text[1]);
        if (file >= 0) return file == fromCoord.fileIndex;
        return RankOfDigit(text[1]) == fromCoord.rankIndex;
    }
    return true;
}

}  // namespace

// These letters must stay in step with GetPieceTypeFromSymbol, which reads them back.
std::string PGNCreator::GetSymbolFromPieceType(int pieceType) {
    switch (pieceType) {
        case Piece::Rook:
            return "R";
        case Piece::Knight:
            return "N";
        case Piece::Bishop:
            return "B";
        case Piece::Queen:
            return "Q";
        case Piece::King:
            return "K";
        default:
            return "";
    }
}

std::string PGNCreator::NotationFromMove(std::string_view currentFen, Move move) {
    Board board;
    board.LoadPosition(currentFen);
    return NotationFromMove(board, move);
}

// The move must be legal and not yet played. The board is changed for the check test and put back
// before returning, which is why it isn't const.
std::string PGNCreator::NotationFromMove(Board& board, Move move) {
    MoveGenerator moveGen;
    int movePieceType = Piece::PieceType(board.Square[move.StartSquare()]);
    int capturedPieceType = Piece::PieceType(board.Square[move.TargetSquare()]);

    if (move.MoveFlag() == Move::Flag::Castling) {
        int delta = move.TargetSquare() - move.StartSquare();
        return delta == 2 ? "O-O" : "O-O-O";
    }

    std::string notation = GetSymbolFromPieceType(movePieceType);

    // Kings need no disambiguation, as a side has only one, and pawn captures carry their start
    // file anyway.
    if (movePieceType != Piece::Pawn && movePieceType != Piece::King) {
        MoveList allMoves = moveGen.GenerateMoves(board);
        for (Move altMove : allMoves) {
            if (altMove.StartSquare() != move.StartSquare() &&
                altMove.TargetSquare() == move.TargetSquare() &&
                Piece::PieceType(board.Square[altMove.StartSquare()]) == movePieceType) {
                int fromFile = BoardRepresentation::FileIndex(move.StartSquare());
                int altFromFile = BoardRepresentation::FileIndex(altMove.StartSquare());
                // Knights on b1 and f3 that can both reach d2 differ in file, giving "Nbd2"; rooks
                // on e1 and e5 that can both reach e3 share a file, so the rank is used: "R1e3".
                if (fromFile != altFromFile) {
                    notation.push_back(BoardRepresentation::fileNames[fromFile]);
                } else {
                    notation.push_back(
                        BoardRepresentation::rankNames[BoardRepresentation::RankIndex(move.StartSquare())]);
                }
                break;
            }
        }
    }

    if (capturedPieceType != Piece::None) {
        if (movePieceType == Piece::Pawn) {
            notation.push_back(
                BoardRepresentation::fileNames[BoardRepresentation::FileIndex(move.StartSquare())]);
        }
        notation.push_back('x');
    } else if (move.MoveFlag() == Move::Flag::EnPassantCapture) {
        // An en-passant target square is empty, so the capture shows only in the move flag, not in
        // capturedPieceType.
        notation.push_back(
            BoardRepresentation::fileNames[BoardRepresentation::FileIndex(move.StartSquare())]);
        notation.push_back('x');
    }

    notation += BoardRepresentation::SquareNameFromIndex(move.TargetSquare());

    if (move.IsPromotion()) {
        notation.push_back('=');
        notation += GetSymbolFromPieceType(move.PromotionPieceType());
    }

    // Generating for the opponent after the move answers both questions at once: InCheck()
    // describes the latest GenerateMoves call, and an empty list means there is no reply.
    // Stalemate adds no suffix because the king isn't in check.
    board.MakeMove(move, true);
    MoveList legalResponses = moveGen.GenerateMoves(board);
    if (moveGen.InCheck()) notation.push_back(legalResponses.empty() ? '#' : '+');
    board.UnmakeMove(move, true);

    return notation;
}

std::string PGNCreator::CreatePGN(const std::vector<Move>& moves) {
    std::string pgn;
    Board board;
    board.LoadStartPosition();
    for (size_t plyCount = 0; plyCount < moves.size(); plyCount++) {
        // The notation has to be taken before the move is played, because it reads the moving and
        // captured pieces from their squares.
        std::string moveString = NotationFromMove(board, moves[plyCount]);
        board.MakeMove(moves[plyCount]);
        // Only White's plies get a number: ply 0 gives "1. ", ply 1 none, ply 2 "2. ".
        if (plyCount % 2 == 0) pgn += std::to_string(plyCount / 2 + 1) + ". ";
        pgn += moveString + " ";
    }
    return pgn;
}

int PGNLoader::GetPieceTypeFromSymbol(char symbol) {
    switch (symbol) {
        case 'R':
            return Piece::Rook;
        case 'N':
            return Piece::Knight;
        case 'B':
            return Piece::Bishop;
        case 'Q':
            return Piece::Queen;
        case 'K':
            return Piece::King;
        default:
            return Piece::None;
    }
}

// Tokens are split at spaces, and those containing a dot are dropped whole, so a move number must
// be separated from its move by a space. The limit counts kept moves, not numbers or results. On a
// move that can't be matched, the moves before it are returned.
std::vector<Move> PGNLoader::MovesFromPGN(std::string_view pgn, int maxPlyCount) {
    std::string text(pgn);
    for (char& c : text)
        if (c == '\n') c = ' ';

    std::vector<std::string> algebraicMoves;
    size_t pos = 0;
    while (pos <= text.size() && static_cast<int>(algebraicMoves.size()) < maxPlyCount) {
        size_t space = text.find(' ', pos);
        if (space == std::string::npos) space = text.size();
        std::string_view piece = Trim(std::string_view(text).substr(pos, space - pos));
        // After the last token this becomes text.size() + 1, which ends the loop.
        pos = space + 1;
        if (piece.empty() || piece.find('.') != std::string_view::npos || piece == "1/2-1/2" ||
            piece == "1-0" || piece == "0-1") {
            continue;
        }
        algebraicMoves.emplace_back(piece);
    }

    std::vector<Move> moves;
    Board board;
    board.LoadStartPosition();
    for (size_t i = 0; i < algebraicMoves.size(); i++) {
        Move move = MoveFromAlgebraic(board, algebraicMoves[i]);
        // Must come before MakeMove, so that an unmatched token is never played.
        if (move.IsInvalid()) {
            Log("illegal move in supplied pgn: " + algebraicMoves[i] + " move index: " + std::to_string(i));
            std::string problematic = "problematic pgn: ";
            for (const std::string& kept : algebraicMoves) problematic += kept + " ";
            Log(problematic);
            return moves;
        }
        moves.push_back(move);
        board.MakeMove(move);
    }
    return moves;
}

Move PGNLoader::MoveFromAlgebraic(Board& board, std::string_view algebraicMove) {
    std::string text;
    // Captures, checks and dashes are dropped because matching doesn't depend on them; '=' stays,
    // as it marks a promotion.
    for (char c : Trim(algebraicMove))
        if (c != '+' && c != '#' && c != 'x' && c != '-') text.push_back(c);

    MoveGenerator moveGenerator;
    MoveList allMoves = moveGenerator.GenerateMoves(board);
    for (Move move : allMoves)
        if (MatchesAlgebraic(board, move, text)) return move;
    return Move::InvalidMove();
}

std::string PerftUtility::MoveName(Move move) {
    std::string name = BoardRepresentation::SquareNameFromIndex(move.StartSquare()) +
                       BoardRepresentation::SquareNameFromIndex(move.TargetSquare());
    switch (move.MoveFlag()) {
        case Move::Flag::PromoteToQueen:
            name += "q";
            break;
        case Move::Flag::PromoteToKnight:
            name += "n";
            break;
        case Move::Flag::PromoteToRook:
            name += "r";
            break;
        case Move::Flag::PromoteToBishop:
            name += "b";
            break;
        default:
            break;
    }
    return name;
}

// The name must equal MoveName's output exactly, so a promotion needs its lower-case letter:
// "e7e8q" matches, "e7e8" doesn't.
Move PerftUtility::MoveFromName(Board& board, std::string_view name) {
    MoveGenerator moveGenerator;
    MoveList allMoves = moveGenerator.GenerateMoves(board);
    for (Move move : allMoves)
        if (MoveName(move) == name) return move;
    return Move::InvalidMove();
}

namespace {
// Needs a depth of at least 1, since the recursion stops only at exactly 1. One generator can
// serve every level because each call keeps its moves in its own list; the generator's check and
// attack data are overwritten by deeper calls and not read here.
uint64_t PerftRecursive(Board& board, int depth, bool bulkCount, MoveGenerator& generator) {
    MoveList moves;
    generator.GenerateMoves(board, moves);
    if (depth == 1 && bulkCount) return static_cast<uint64_t>(moves.size());
    uint64_t nodes = 0;
    for (Move move : moves) {
        if (depth == 1) {
            nodes++;
            continue;
        }
        board.MakeMove(move, true);
        nodes += PerftRecursive(board, depth - 1, bulkCount, generator);
        // Undoing with the same second argument as MakeMove returns the board to this node's
        // position before the next move is tried.
        board.UnmakeMove(move, true);
    }
    return nodes;
}
}  // namespace

uint64_t PerftUtility::Perft(Board& board, int depth, bool bulkCount) {
    // Depth 0 counts the position itself as one node, and this keeps PerftRecursive from starting
    // below its stopping depth.
    if (depth <= 0) return 1;
    MoveGenerator generator;
    return PerftRecursive(board, depth, bulkCount, generator);
}

}  // namespace Chess
