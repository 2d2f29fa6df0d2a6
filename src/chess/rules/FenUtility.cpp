/*
 * Turns FEN text into a checked LoadedPositionInfo and writes a Board back out as FEN. Reading
 * runs in a fixed order: the text is trimmed and split, the placement fills the squares, the
 * material is counted, and the remaining fields are parsed. Only then is the king of the side not
 * to move tested for attack, which relies on the material count having proved that there is one.
 * Hard errors leave as FenError, while castling or en-passant rights that don't fit the pieces are
 * cleared and logged. Writing only reads the board's squares, state word and counters.
 */
#include "chess/rules/FenUtility.h"

#include "chess/rules/Board.h"
#include "chess/rules/BoardRepresentation.h"
#include "chess/rules/Log.h"
#include "chess/rules/Piece.h"
#include "chess/rules/PrecomputedMoveData.h"

#include <cctype>
#include <charconv>
#include <vector>

namespace Chess {
namespace {

using Data = PrecomputedMoveData;

// Each single space ends a field, so two spaces in a row give an empty field between them and
// empty text gives one empty field. The returned views point into the caller's text, which must
// outlive them.
std::vector<std::string_view> SplitAtSpaces(std::string_view text) {
    std::vector<std::string_view> fields;
    size_t pos = 0;
    while (true) {
        size_t space = text.find(' ', pos);
        if (space == std::string_view::npos) {
            fields.push_back(text.substr(pos));
            return fields;
        }
        fields.push_back(text.substr(pos, space - pos));
        pos = space + 1;
    }
}

// Without this, a leading space would produce an empty first field and shift all the others by
// one. The cast to unsigned char is needed because isspace is undefined for negative values other
// than EOF.
std::string_view TrimOuter(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

// Unprintable characters are shown by number, so a stray control or non-ASCII byte stays readable
// in the error text.
std::string Shown(char c) {
    if (std::isprint(static_cast<unsigned char>(c))) return std::string("'") + c + "'";
    return "byte " + std::to_string(static_cast<unsigned char>(c));
}

// True when a piece of `colour` attacks `square` on the given squares.
bool SquareAttackedBy(const int* squares, int square, int colour) {
    int colourIndex = colour == Piece::White ? 0 : 1;
    for (int from = 0; from < 64; from++) {
        int piece = squares[from];
        if (piece == Piece::None || !Piece::IsColour(piece, colour)) continue;
        int type = Piece::PieceType(piece);
        uint64_t target = uint64_t{1} << square;
        if (type == Piece::Pawn && (Data::pawnAttackBitboards[from][colourIndex] & target)) return true;
        if (type == Piece::Knight && (Data::knightAttackBitboards[from] & target)) return true;
        if (type == Piece::King && (Data::kingAttackBitboards[from] & target)) return true;
        if (Piece::IsSlidingPiece(piece)) {
            // Directions 0 to 3 run along ranks and files and 4 to 7 along diagonals, so a bishop
            // scans 4..7, a rook 0..3 and a queen 0..7.
            int startDir = type == Piece::Bishop ? 4 : 0;
            int endDir = type == Piece::Rook ? 4 : 8;
            for (int dir = startDir; dir < endDir; dir++) {
                for (int n = 1; n <= Data::numSquaresToEdge[from][dir]; n++) {
                    int to = from + Data::directionOffsets[dir] * n;
                    // The target is tested before the blocker, because the target square is itself
                    // occupied when a king stands on it. The other way round, a slider would never
                    // be seen attacking a piece.
                    if (to == square) return true;
                    if (squares[to] != Piece::None) break;
                }
            }
        }
    }
    return false;
}

// Walks the text from a8 to h1, since FEN lists rank 8 first, with rank and file as the cursor.
// Squares skipped by a digit keep the zero they were initialised with.
void ReadPlacement(std::string_view placement, FenUtility::LoadedPositionInfo& info) {
    int rank = 7;
    int file = 0;
    int ranksSeen = 1;
    // Called at each slash and once more after the loop, because the last rank has no slash behind
    // it.
    auto finishRank = [&] {
        if (file != 8) {
            throw FenError("FEN rank " + std::to_string(rank + 1) + " holds " + std::to_string(file) +
                           " squares instead of 8");
        }
    };
    for (char c : placement) {
        if (c == '/') {
            finishRank();
            ranksSeen++;
            // Checked before rank is lowered, so rank never goes below 0 and the square index
            // below stays within the array.
            if (ranksSeen > 8) throw FenError("FEN placement has more than 8 ranks");
            rank--;
            file = 0;
        } else if (c >= '1' && c <= '8') {
            // A digit skips that many empty files: "44" reaches 8 and is a full rank, while "45"
            // reaches 9 and is rejected.
            file += c - '0';
            if (file > 8) {
                throw FenError("FEN rank " + std::to_string(rank + 1) + " holds more than 8 squares");
            }
        } else {
            int type = FenUtility::pieceTypeFromSymbol(
                static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
            if (type == Piece::None) throw FenError("FEN placement has an unknown piece letter " + Shown(c));
            // A letter needs a free file of its own. At file 8 the write below would land on the
            // next rank, or past the array on rank 8.
            if (file >= 8) {
                throw FenError("FEN rank " + std::to_string(rank + 1) + " holds more than 8 squares");
            }
            int colour = std::isupper(static_cast<unsigned char>(c)) ? Piece::White : Piece::Black;
            // A 'K' after four empty files in the last rank has rank 0 and file 4, so it goes to
            // square 4, which is e1.
            info.squares[rank * 8 + file] = type | colour;
            file++;
        }
    }
    finishRank();
    if (ranksSeen != 8)
        throw FenError("FEN placement has " + std::to_string(ranksSeen) + " ranks instead of 8");
}

// Rejects piece sets the board can't hold. It must run before FindKing's result is used, as it
// guarantees that both kings exist.
void CheckMaterial(const FenUtility::LoadedPositionInfo& info) {
    static constexpr const char* kColourNames[2] = {"white", "black"};
    int counts[2][8] = {};
    for (int square = 0; square < 64; square++) {
        int piece = info.squares[square];
        if (piece == Piece::None) continue;
        int colourIndex = Piece::IsColour(piece, Piece::White) ? 0 : 1;
        // The second index is the piece type itself, which goes up to 7 for a queen, hence eight
        // slots.
        counts[colourIndex][Piece::PieceType(piece)]++;
        int rank = BoardRepresentation::RankIndex(square);
        // A pawn on the last rank would have no square ahead: a white one on a8 would step to 56 +
        // 8 = 64, off the board.
        if (Piece::PieceType(piece) == Piece::Pawn && (rank == 0 || rank == 7)) {
            throw FenError("FEN has a pawn on " + BoardRepresentation::SquareNameFromIndex(square));
        }
    }
    struct Limit {
        int type;
        int capacity;
        const char* name;
    };
    // These capacities must match the PieceList sizes in Board. They are the starting number plus
    // eight promotions, such as 2 + 8 knights or 1 + 8 queens, but each type is checked on its own
    // and not against the pawns left.
    static constexpr Limit kLimits[] = {{Piece::Pawn, 8, "pawns"},
                                        {Piece::Knight, 10, "knights"},
                                        {Piece::Bishop, 10, "bishops"},
                                        {Piece::Rook, 10, "rooks"},
                                        {Piece::Queen, 9, "queens"}};
    for (int colourIndex = 0; colourIndex < 2; colourIndex++) {
        if (counts[colourIndex][Piece::King] != 1) {
            throw FenError(std::string("FEN has ") + std::to_string(counts[colourIndex][Piece::King]) + " " +
                           kColourNames[colourIndex] + " kings instead of 1");
        }
        for (const Limit& limit : kLimits) {
            if (counts[colourIndex][limit.type] > limit.capacity) {
                throw FenError(std::string("FEN has ") + std::to_string(counts[colourIndex][limit.type]) +
                               " " + kColourNames[colourIndex] + " " + limit.name + ", at most " +
                               std::to_string(limit.capacity) + " allowed");
            }
        }
    }
}

// Gives -1 when there is no such king, a value that must not reach SquareAttackedBy, where it
// would be used as a shift count.
int FindKing(const int* squares, int colour) {
    for (int square = 0; square < 64; square++)
        if (squares[square] == (Piece::King | colour)) return square;
    return -1;
}

// Rights whose king and rook are not at home, and an en-passant file without a pawn
// that could just have made the double step, would make the board move pieces that
// are not there: they are dropped.
void DropImpossibleRights(FenUtility::LoadedPositionInfo& info) {
    const int* sq = info.squares;
    // Logs only when a right that was claimed is taken away; one that was never set passes
    // silently.
    auto drop = [](bool& right, bool possible, const char* letter) {
        if (right && !possible) {
            right = false;
            Log(std::string("FEN: dropped castling right ") + letter +
                " (king or rook not on its home square)");
        }
    };
    bool whiteKingHome = sq[BoardRepresentation::e1] == (Piece::King | Piece::White);
    bool blackKingHome = sq[BoardRepresentation::e8] == (Piece::King | Piece::Black);
    drop(info.whiteCastleKingside,
         whiteKingHome && sq[BoardRepresentation::h1] == (Piece::Rook | Piece::White), "K");
    drop(info.whiteCastleQueenside,
         whiteKingHome && sq[BoardRepresentation::a1] == (Piece::Rook | Piece::White), "Q");
    drop(info.blackCastleKingside,
         blackKingHome && sq[BoardRepresentation::h8] == (Piece::Rook | Piece::Black), "k");
    drop(info.blackCastleQueenside,
         blackKingHome && sq[BoardRepresentation::a8] == (Piece::Rook | Piece::Black), "q");

    // Example with Black to move and "e3": epFile is 5 and file is 4, so a white pawn must stand
    // on 28 (e4) while 20 (e3) and 12 (e2) are empty. With White to move the same file gives 36,
    // 44 and 52.
    if (info.epFile != 0) {
        int file = info.epFile - 1;
        // The pawn of the side not to move stands beside the skipped square; the
        // skipped square and the pawn's start square are empty.
        int pawnSquare = info.whiteToMove ? 32 + file : 24 + file;
        int skipped = info.whiteToMove ? 40 + file : 16 + file;
        int start = info.whiteToMove ? 48 + file : 8 + file;
        int pawn = Piece::Pawn | (info.whiteToMove ? Piece::Black : Piece::White);
        if (sq[pawnSquare] != pawn || sq[skipped] != Piece::None || sq[start] != Piece::None) {
            Log(std::string("FEN: dropped en-passant file ") + BoardRepresentation::fileNames[file] +
                " (no pawn that could just have made the double step)");
            info.epFile = 0;
        }
    }
}

}  // namespace

int FenUtility::pieceTypeFromSymbol(char lowerCaseLetter) {
    switch (lowerCaseLetter) {
        case 'k':
            return Piece::King;
        case 'p':
            return Piece::Pawn;
        case 'n':
            return Piece::Knight;
        case 'b':
            return Piece::Bishop;
        case 'r':
            return Piece::Rook;
        case 'q':
            return Piece::Queen;
        default:
            return Piece::None;
    }
}

FenUtility::LoadedPositionInfo FenUtility::PositionFromFen(std::string_view fen) {
    LoadedPositionInfo info;
    // Trimming comes first so that outer whitespace can't create extra fields.
    std::vector<std::string_view> fields = SplitAtSpaces(TrimOuter(fen));
    // The quoted text is cut at 80 characters to keep the message short for long input.
    if (fields.size() < 2)
        throw FenError("FEN has fewer than two fields: \"" + std::string(fen.substr(0, 80)) + "\"");

    ReadPlacement(fields[0], info);
    CheckMaterial(info);

    // Anything other than exactly "w" is read as Black to move.
    info.whiteToMove = fields[1] == "w";

    // A missing field claims all four rights, and DropImpossibleRights then keeps those whose king
    // and rook are at home. A "-" contains none of the letters, so it gives no rights.
    std::string_view castling = fields.size() > 2 ? fields[2] : std::string_view("KQkq");
    info.whiteCastleKingside = castling.find('K') != std::string_view::npos;
    info.whiteCastleQueenside = castling.find('Q') != std::string_view::npos;
    info.blackCastleKingside = castling.find('k') != std::string_view::npos;
    info.blackCastleQueenside = castling.find('q') != std::string_view::npos;

    if (fields.size() > 3 && !fields[3].empty()) {
        // Only the file letter counts and the rank digit is ignored. "e3" is found at 4 and stored
        // as 5; "-" isn't a file letter and gives 0.
        size_t file = BoardRepresentation::fileNames.find(fields[3][0]);
        info.epFile = file == std::string_view::npos ? 0 : static_cast<int>(file) + 1;
    }

    if (fields.size() > 4) {
        std::string_view field = fields[4];
        int value = 0;
        auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
        // The whole field must be a number: "12x" stops early, and like a negative or overflowing
        // value it leaves plyCount at 0 instead of failing the load.
        if (ec == std::errc() && end == field.data() + field.size() && value >= 0) info.plyCount = value;
    }

    int sideNotToMove = info.whiteToMove ? Piece::Black : Piece::White;
    int kingNotToMove = FindKing(info.squares, sideNotToMove);
    // If the side to move already attacks the enemy king, it could capture it, which no legal game
    // allows.
    if (SquareAttackedBy(info.squares, kingNotToMove, info.whiteToMove ? Piece::White : Piece::Black)) {
        throw FenError(std::string("FEN position is impossible: ") + (info.whiteToMove ? "black" : "white") +
                       " is in check with " + (info.whiteToMove ? "white" : "black") + " to move");
    }

    // Comes after all fields are read, since it needs the side to move as well as the rights and
    // the squares.
    DropImpossibleRights(info);
    return info;
}

std::string FenUtility::TryPositionFromFen(std::string_view fen, LoadedPositionInfo& info) {
    try {
        // The assignment happens only after a successful read, so info keeps its old content on
        // error.
        info = PositionFromFen(fen);
        return "";
    } catch (const std::exception& e) {
        return e.what();
    }
}

std::string FenUtility::CurrentFen(const Board& board) {
    std::string fen;
    for (int rank = 7; rank >= 0; rank--) {
        // Counts a run of empty squares, written out before the next piece or at the end of the
        // rank. A lone white king on e1 gives "4K3", and an empty rank gives "8".
        int numEmptyFiles = 0;
        for (int file = 0; file < 8; file++) {
            int piece = board.Square[rank * 8 + file];
            if (piece == Piece::None) {
                numEmptyFiles++;
                continue;
            }
            if (numEmptyFiles != 0) {
                fen += std::to_string(numEmptyFiles);
                numEmptyFiles = 0;
            }
            char letter = ' ';
            switch (Piece::PieceType(piece)) {
                case Piece::King:
                    letter = 'K';
                    break;
                case Piece::Pawn:
                    letter = 'P';
                    break;
                case Piece::Knight:
                    letter = 'N';
                    break;
                case Piece::Bishop:
                    letter = 'B';
                    break;
                case Piece::Rook:
                    letter = 'R';
                    break;
                case Piece::Queen:
                    letter = 'Q';
                    break;
                default:
                    // A code of no known type shows up as '?', which ReadPlacement would reject.
                    letter = '?';
                    break;
            }
            if (Piece::IsColour(piece, Piece::Black)) letter = static_cast<char>(std::tolower(letter));
            fen.push_back(letter);
        }
        if (numEmptyFiles != 0) fen += std::to_string(numEmptyFiles);
        if (rank != 0) fen.push_back('/');
    }

    fen += board.WhiteToMove ? " w " : " b ";

    uint32_t state = board.currentGameState;
    std::string castling;
    // The low four bits are tested in FEN order, so a state ending in 1001 gives "Kq".
    if (state & 1) castling.push_back('K');
    if (state & 2) castling.push_back('Q');
    if (state & 4) castling.push_back('k');
    if (state & 8) castling.push_back('q');
    fen += castling.empty() ? "-" : castling;

    int epFile = static_cast<int>((state >> 4) & 15);
    fen.push_back(' ');
    if (epFile == 0) {
        fen.push_back('-');
    } else {
        fen.push_back(BoardRepresentation::fileNames[epFile - 1]);
        // The square is the one the pawn skipped. With White to move, Black made the double step,
        // so it lies on rank 6; otherwise it lies on rank 3.
        fen.push_back(board.WhiteToMove ? '6' : '3');
    }

    fen += " " + std::to_string(board.fiftyMoveCounter);
    fen += " " + std::to_string(board.plyCount / 2 + 1);
    return fen;
}

}  // namespace Chess
