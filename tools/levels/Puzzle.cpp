#include "tools/levels/Puzzle.h"

#include "chess/ai/Search.h"
#include "chess/rules/FenUtility.h"
#include "chess/rules/MoveGenerator.h"
#include "chess/rules/Notation.h"
#include "chess/rules/Piece.h"
#include "chess/rules/PrecomputedMoveData.h"
#include "tools/levels/Themes.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace Levels {
namespace {
using Chess::Board;
using Chess::Move;
using Chess::MoveList;
using Chess::Piece;
using Data = Chess::PrecomputedMoveData;

constexpr uint64_t Bit(int square) { return uint64_t{1} << square; }

bool IsCapture(const Board& board, Move move) {
    return board.Square[move.TargetSquare()] != Piece::None || move.MoveFlag() == Move::Flag::EnPassantCapture;
}

bool GivesCheck(Board& board, Move move) {
    board.MakeMove(move, true);
    bool check = IsSquareAttacked(board, board.KingSquare[Board::BlackIndex], Piece::White);
    board.UnmakeMove(move, true);
    return check;
}

// The main line from the start position: the key, then black's longest defence (a capture of
// the piece that just moved first among equals, then generation order), then white's first move
// in the prover's order (checks first) that mates as soon as can be, and so on to the mate.
// Each decision looks at a freshly loaded board, so generation order is the position's own.
std::vector<std::string> MainLine(const std::string& fen, Move key, int mateIn, MateProver& prover) {
    std::vector<std::string> line;
    Chess::MoveGenerator generator;
    generator.promotionsToGenerate = Chess::MoveGenerator::PromotionMode::All;
    std::string position = fen;
    auto load = [](const std::string& text) {
        Board loaded;
        loaded.LoadPosition(text);
        return loaded;
    };
    int remaining = mateIn;
    Move white = key;
    while (true) {
        Board board = load(position);
        board.MakeMove(white, true);
        line.push_back(Chess::PerftUtility::MoveName(white));
        position = Chess::FenUtility::CurrentFen(board);
        MoveList replies;
        generator.GenerateMoves(board, replies);
        if (replies.empty() || remaining <= 1) break;
        Move defence;
        int longest = -1;
        bool defenceTakes = false;
        for (Move reply : replies) {
            const bool takes = reply.TargetSquare() == white.TargetSquare();
            Board after = load(position);
            after.MakeMove(reply, true);
            // Only a defence at least as long as the best so far matters.
            if (longest > 1 && prover.MatesWithin(after, longest - 1)) continue;
            int length = longest;
            if (longest < 1 || !prover.MatesWithin(after, longest)) {
                length = 0;
                for (int n = std::max(1, longest + 1); n <= remaining - 1 && length == 0; n++)
                    if (prover.MatesWithin(after, n)) length = n;
            }
            if (length > longest || (length == longest && takes && !defenceTakes)) {
                longest = length;
                defence = reply;
                defenceTakes = takes;
            }
        }
        if (longest < 1) break;  // cannot happen for a proven mate; stop rather than loop
        board = load(position);
        board.MakeMove(defence, true);
        line.push_back(Chess::PerftUtility::MoveName(defence));
        position = Chess::FenUtility::CurrentFen(board);
        // No mate is shorter than the longest defence allows, so the first mate of that length
        // the prover finds is a quickest one.
        board = load(position);
        const Move next = prover.FirstMatingMove(board, longest);
        if (next.IsInvalid()) break;
        white = next;
        remaining = longest;
    }
    return line;
}

// The game's rules and plain chess differ only in white's promotions (queen and knight only)
// and in the material draw. Within `moves` white moves neither can matter when no white pawn can
// reach the last rank in that many moves and too many pawns, rooks and queens stand on the
// board for them all to go in the plies played (each ply takes at most one: a capture, or a
// pawn promoted to a minor piece). Then both rule sets give the same answers.
bool RulesCannotDiffer(const Board& board, int moves) {
    for (int square : board.pawns[Board::WhiteIndex]) {
        const int rank = square >> 3;
        const int needed = rank == 1 ? 5 : 7 - rank;  // the double step saves one move
        if (needed <= moves) return false;
    }
    int heavy = 0;
    for (int c = 0; c < 2; c++) heavy += board.pawns[c].Count() + board.rooks[c].Count() + board.queens[c].Count();
    return heavy > 2 * moves;
}

// How many of the engine's iterations 1..3 prefer the key: a key the engine likes at once is
// a move a player sees at once too.
int EngineShallow(const std::string& fen, Move key) {
    Board board;
    board.LoadPosition(fen);
    Chess::AISettings settings;
    settings.depth = 3;
    settings.useIterativeDeepening = true;
    settings.useFixedDepthSearch = true;
    settings.useTranspositionTable = true;
    settings.useThreading = true;  // no summary lines in the engine log
    settings.endlessSearchMode = true;
    settings.promotionsToSearch = Chess::MoveGenerator::PromotionMode::QueenAndKnight;
    Chess::Search search(board, settings);
    int agree = 0;
    search.onIterationComplete = [&](int, Move best, int) { agree += best == key ? 1 : 0; };
    search.StartSearch();
    return agree;
}

}  // namespace

int PieceValue(int pieceType) {
    switch (pieceType) {
        case Piece::Pawn: return 1;
        case Piece::Knight: return 3;
        case Piece::Bishop: return 3;
        case Piece::Rook: return 5;
        case Piece::Queen: return 9;
        default: return 0;
    }
}

std::vector<int> Attackers(const Board& board, int square, int attackerColour) {
    std::vector<int> found;
    const int attackerIndex = attackerColour == Piece::White ? Board::WhiteIndex : Board::BlackIndex;
    const uint64_t pawnSources = Data::pawnAttackBitboards[square][1 - attackerIndex];
    for (int s : board.pawns[attackerIndex])
        if (pawnSources & Bit(s)) found.push_back(s);
    for (int s : board.knights[attackerIndex])
        if (Data::knightAttackBitboards[square] & Bit(s)) found.push_back(s);
    if (Data::kingAttackBitboards[square] & Bit(board.KingSquare[attackerIndex]))
        found.push_back(board.KingSquare[attackerIndex]);
    for (int dir = 0; dir < 8; dir++) {
        const int offset = Data::directionOffsets[dir];
        for (int n = 1; n <= Data::numSquaresToEdge[square][dir]; n++) {
            const int at = square + offset * n;
            const int piece = board.Square[at];
            if (piece == Piece::None) continue;
            if (Piece::IsColour(piece, attackerColour)) {
                const int type = Piece::PieceType(piece);
                if (dir < 4 ? Piece::IsRookOrQueen(type) : Piece::IsBishopOrQueen(type)) found.push_back(at);
            }
            break;
        }
    }
    return found;
}

bool AnalysePuzzle(const std::string& fen, int longest, MateProver& game, MateProver& chess, Puzzle& out,
                   std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    out = Puzzle{};
    out.fen = fen;
    Board board;
    const std::string loadError = board.TryLoadPosition(fen);
    if (!loadError.empty()) return fail("the position does not load: " + loadError);
    if (!board.WhiteToMove) return fail("black is to move");
    for (MateProver* prover : {&game, &chess}) {
        prover->ResetCounters();
        prover->SetNodeLimit(0);
    }

    // Searches reorder a board's piece lists (a capture taken back puts the piece at the end of
    // its list), and with them the order moves are generated in; every step below starts from a
    // freshly loaded board so that what it finds does not depend on what was searched before.
    auto fresh = [&fen] {
        Board loaded;
        loaded.LoadPosition(fen);
        return loaded;
    };
    board = fresh();
    out.mateIn = game.ShortestMate(board, longest);
    if (out.mateIn == 0) return fail("no forced mate in " + std::to_string(longest));
    board = fresh();
    std::vector<Move> keys = game.KeyMoves(board, out.mateIn);
    if (keys.empty()) return fail("no key move");  // cannot happen after a proven mate
    for (Move key : keys) out.keys.push_back(Chess::PerftUtility::MoveName(key));
    board = fresh();
    if (RulesCannotDiffer(board, out.mateIn)) {
        out.chessMateIn = out.mateIn;
        out.chessKeys = out.keys;
    } else {
        out.chessMateIn = chess.ShortestMate(board, out.mateIn);
        if (out.chessMateIn != 0) {
            board = fresh();
            for (Move key : chess.KeyMoves(board, out.chessMateIn))
                out.chessKeys.push_back(Chess::PerftUtility::MoveName(key));
        }
    }

    const Move key = keys.front();
    for (const std::string& move : MainLine(fen, key, out.mateIn, game)) out.line.push_back(move);
    out.themes = TagThemes(fen, out.line, game);

    PuzzleFeatures& f = out.features;
    f.mateIn = out.mateIn;
    board = fresh();
    MoveList first;
    game.GenerateWhiteMoves(board, first);
    f.legalMoves = first.size();
    for (Move move : first) {
        bool forcing = move.IsPromotion() || IsCapture(board, move) || GivesCheck(board, move);
        if (!forcing) continue;
        f.forcingMoves++;
        if (std::find(keys.begin(), keys.end(), move) == keys.end()) f.decoys++;
    }
    f.captureKey = IsCapture(board, key);
    f.checkKey = GivesCheck(board, key);
    f.quietKey = !f.checkKey && !f.captureKey && !key.IsPromotion();
    f.kingKey = key.StartSquare() == board.KingSquare[Board::WhiteIndex];
    board.MakeMove(key, true);
    Chess::MoveGenerator generator;
    generator.promotionsToGenerate = Chess::MoveGenerator::PromotionMode::All;
    f.replies = generator.GenerateMoves(board).size();
    board.UnmakeMove(key, true);
    f.pieces = 2;
    for (int c = 0; c < 2; c++) {
        f.pieces += board.pawns[c].Count() + board.knights[c].Count() + board.bishops[c].Count() +
                    board.rooks[c].Count() + board.queens[c].Count();
    }
    f.sacrifice = std::find(out.themes.begin(), out.themes.end(), "sacrifice") != out.themes.end();
    f.knightPromotion = std::find(out.themes.begin(), out.themes.end(), "underPromotion") != out.themes.end();

    // The checks-first solver's effort, from an empty table so it depends on the position only.
    MateProver effort(16);
    effort.SetPlayerOrder(true);
    board = fresh();
    effort.ShortestMate(board, out.mateIn);
    f.proverNodes = effort.Nodes();
    f.engineShallow = EngineShallow(fen, key);
    return true;
}

bool AnalysePuzzle(const std::string& fen, int longest, Puzzle& out, std::string* error) {
    MateProver game(18);
    MateProver chess(18, MateProver::Rules::Chess);
    return AnalysePuzzle(fen, longest, game, chess, out, error);
}

namespace {

// The game's engine as black, on a node budget so the answer repeats exactly.
class Defender {
public:
    explicit Defender(uint64_t nodes) : _nodes(nodes) {}

    Move Reply(const Board& position) {
        const std::string fen = Chess::FenUtility::CurrentFen(position);
        auto it = _replies.find(fen);
        if (it != _replies.end()) return it->second;
        Board board;
        board.LoadPosition(fen);
        Chess::AISettings settings;
        settings.useIterativeDeepening = true;
        settings.useTranspositionTable = true;
        settings.useThreading = true;  // no summary lines in the engine log
        settings.promotionsToSearch = Chess::MoveGenerator::PromotionMode::QueenAndKnight;
        Chess::Search search(board, settings);
        search.SetNodeLimit(static_cast<long long>(_nodes));
        search.StartSearch();
        Move reply = search.BestMoveOrFallback();
        _replies.emplace(fen, reply);
        return reply;
    }

    // The move a one-ply look (captures searched out) prefers: what a player plays on sight.
    Move Natural(const Board& position) {
        const std::string fen = Chess::FenUtility::CurrentFen(position);
        auto it = _natural.find(fen);
        if (it != _natural.end()) return it->second;
        Board board;
        board.LoadPosition(fen);
        Chess::AISettings settings;
        settings.depth = 1;
        settings.useIterativeDeepening = true;
        settings.useFixedDepthSearch = true;
        settings.useTranspositionTable = true;
        settings.useThreading = true;
        settings.promotionsToSearch = Chess::MoveGenerator::PromotionMode::QueenAndKnight;
        Chess::Search search(board, settings);
        search.StartSearch();
        Move move = search.BestMoveOrFallback();
        _natural.emplace(fen, move);
        return move;
    }

private:
    uint64_t _nodes;
    std::map<std::string, Move> _replies;
    std::map<std::string, Move> _natural;
};

bool SolverWins(const std::string& fen, int mateIn, uint64_t budget, MateProver& prover, Defender& defender) {
    Board board;
    board.LoadPosition(fen);
    Chess::MoveGenerator generator;
    for (int movesLeft = mateIn; movesLeft >= 1; movesLeft--) {
        // Each decision on a freshly loaded board and an empty table: the position alone decides.
        board.LoadPosition(Chess::FenUtility::CurrentFen(board));
        prover.ClearTable();
        prover.ResetCounters();
        prover.SetNodeLimit(budget);
        Move move;
        const int found = prover.ShortestMate(board, movesLeft);
        if (!prover.Aborted() && found > 0) move = prover.FirstMatingMove(board, found);
        if (move.IsInvalid()) move = defender.Natural(board);
        if (move.IsInvalid()) return false;
        board.MakeMove(move);
        MoveList replies;
        generator.GenerateMoves(board, replies);
        if (replies.empty()) return generator.inCheck;  // mate wins, stalemate does not
        if (InsufficientMaterial(board) || movesLeft == 1) return false;
        const Move reply = defender.Reply(board);
        if (reply.IsInvalid()) return false;
        board.MakeMove(reply);
        if (InsufficientMaterial(board)) return false;
    }
    return false;
}

}  // namespace

int SolverStrength(const std::string& fen, int mateIn, int maxLog2, uint64_t defenderNodes) {
    Board board;
    if (!board.TryLoadPosition(fen).empty() || mateIn < 1 || mateIn > MateProver::maxMoves) return maxLog2 + 1;
    MateProver prover(16);
    prover.SetPlayerOrder(true);
    Defender defender(defenderNodes);
    // More calculation never makes a solver worse here, so a binary search finds the threshold.
    int lo = 0, hi = maxLog2 + 1;  // the answer lies in [lo, hi]
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (SolverWins(fen, mateIn, uint64_t{1} << mid, prover, defender)) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    return lo;
}

}  // namespace Levels
