/*
 * Finds positions where white mates in one to four moves and picks a varied set of levels from
 * them. Generate shares self-play games and extra positions among worker threads; SearchPosition
 * looks for the shortest mate in a position, and Describe fills in its key moves, features and
 * difficulty. The results are merged in source order, and SelectLevels applies limits and quotas.
 * Candidates can also be written as text and read back, in which case the features are worked out
 * again from the FEN.
 */
#include "tools/levels/Generator.h"

#include "chess/ai/MateProver.h"
#include "chess/rules/Board.h"
#include "chess/rules/Notation.h"
#include "chess/rules/Piece.h"
#include "tools/levels/SelfPlay.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

namespace Levels {
namespace {
using Chess::Board;
using Chess::Move;
using Chess::MoveList;
using Chess::Piece;

// Also sizes the per-length lists in SelectLevels. Lengths are used directly as indexes, so
// options.quota and candidatesPerLength need entries up to 4, and raising this means extending
// them and the progress line too.
constexpr int kLongestMate = 4;
// Indexed by piece type, in the same pawn units that Material uses.
constexpr int kPawnUnits[8] = {0, 0, 1, 3, 0, 3, 5, 9};

// Counts in pawn units without the king, so a rook and two pawns give 7 and a bare king gives 0.
int Material(const Board& board, int colourIndex) {
    return board.pawns[colourIndex].Count() + 3 * board.knights[colourIndex].Count() +
           3 * board.bishops[colourIndex].Count() + 5 * board.rooks[colourIndex].Count() +
           9 * board.queens[colourIndex].Count();
}

// Placement, side, castling and en passant: two FENs with these equal are one position.
std::string PositionPart(const std::string& fen) {
    // Steps back over two spaces to cut off the two move counters: "... w - - 3 40" first loses
    // "40", then "3", and leaves "... w - -". A text without a second space to find is returned
    // whole.
    size_t end = fen.size();
    for (int fields = 0; fields < 2 && end != std::string::npos && end > 0; fields++) end = fen.rfind(' ', end - 1);
    return end == std::string::npos ? fen : fen.substr(0, end);
}

// Fills out for a white mate of the given length. Returns false if the FEN does not load, black is
// to move, the prover gave up or there is no key move; out may then be partly overwritten. Game
// and ply are left to the caller.
bool Describe(MateProver& prover, const std::string& fen, int mateIn, Candidate& out) {
    Board board;
    if (!board.TryLoadPosition(fen).empty() || !board.WhiteToMove) return false;
    out.fen = fen;
    out.mateIn = mateIn;
    out.keys.clear();

    std::vector<Move> keys = prover.KeyMoves(board, mateIn);
    // An aborted search may have found some of the keys, so its list is not used.
    if (prover.Aborted() || keys.empty()) return false;
    for (Move key : keys) out.keys.push_back(Chess::PerftUtility::MoveName(key));

    MoveList first;
    prover.GenerateWhiteMoves(board, first);
    out.decoyChecks = 0;
    for (Move move : first) {
        // Counts tempting wrong tries: white moves that give check but are not key moves. Each
        // move is taken back before the next is tried, as they share one board.
        board.MakeMove(move, true);
        bool check = IsSquareAttacked(board, board.KingSquare[Board::BlackIndex], Piece::White);
        board.UnmakeMove(move, true);
        if (check && std::find(keys.begin(), keys.end(), move) == keys.end()) out.decoyChecks++;
    }

    // The features below describe the first key move. Further keys count only through their
    // number, in Difficulty and RejectReason.
    Move key = keys.front();
    const int start = key.StartSquare(), target = key.TargetSquare();
    // Read before the move is made, while the captured piece still stands there. En passant leaves
    // the target square empty, so it is recognised by its flag.
    const int capturedType = Piece::PieceType(board.Square[target]);
    out.keyCapture = capturedType != Piece::None || key.MoveFlag() == Move::Flag::EnPassantCapture;
    out.keyPromotion = key.IsPromotion();
    out.keyCastling = key.MoveFlag() == Move::Flag::Castling;
    out.keyEnPassant = key.MoveFlag() == Move::Flag::EnPassantCapture;
    // A promotion counts as the piece it becomes, since that is what black could take.
    int movedType = key.IsPromotion() ? key.PromotionPieceType() : Piece::PieceType(board.Square[start]);

    board.MakeMove(key, true);
    out.keyCheck = IsSquareAttacked(board, board.KingSquare[Board::BlackIndex], Piece::White);
    Chess::MoveGenerator generator;
    // Black's legal answers after the key move; 0 means the key already ends the game.
    out.replies = generator.GenerateMoves(board).size();
    // A sacrifice: black can take the key piece (with the king only if it is not
    // defended) and it is worth more than what it took, clearly so when defended.
    out.keySacrifice = false;
    // After a mate in one black has no reply, so nothing can be sacrificed. A king cannot be taken
    // and is left out as well.
    if (mateIn > 1 && movedType != Piece::King) {
        // White's own piece stands on the target now, so a white attack on that square means it is
        // defended.
        bool defended = IsSquareAttacked(board, target, Piece::White);
        bool takeable = false;
        for (Move reply : generator.GenerateMoves(board)) {
            if (reply.TargetSquare() != target) continue;
            bool byKing = reply.StartSquare() == board.KingSquare[Board::BlackIndex];
            if (!byKing || !defended) takeable = true;
        }
        int value = kPawnUnits[movedType], taken = kPawnUnits[capturedType];
        if (key.MoveFlag() == Move::Flag::EnPassantCapture) taken = 1;
        // A defended piece must be worth at least 2 more than what it took: rook takes knight
        // counts (5 - 3 = 2), knight takes bishop does not. An undefended piece needs just to be
        // worth more, so even a pawn offered for nothing counts.
        out.keySacrifice = takeable && value > taken && (!defended || value - taken >= 2);
    }
    // The counts below must see the position before the key move; after a capture they would be
    // one piece short.
    board.UnmakeMove(key, true);

    // Starts with the two kings, which the loop does not count.
    out.pieces = 2;
    int nonPawn = 0, officers = 0;
    for (int c = 0; c < 2; c++) {
        int pawns = board.pawns[c].Count();
        int others = board.knights[c].Count() + board.bishops[c].Count() + board.rooks[c].Count() +
                     board.queens[c].Count();
        out.pieces += pawns + others;
        officers += others;
        // Material counts a pawn as 1, so subtracting the pawns leaves the value of the other
        // pieces. Both sides are added into one sum.
        nonPawn += Material(board, c) - pawns;
    }
    // End game: pieces worth at most a rook and a minor piece each, or four pieces in all.
    out.endgame = nonPawn <= 16 || officers <= 4;

    // Castled: on a wing square behind at least two of its pawns, rights gone.
    int king = board.KingSquare[Board::BlackIndex];
    bool rights = (board.currentGameState & 0b1100) != 0;
    int shield = 0;
    for (int square : board.pawns[Board::BlackIndex]) {
        // The low three bits of a square are its file, the rest its rank from 0. A king on 62 has
        // file 6, so pawns on 53, 54 and 55 (files 5 to 7, rank 6) give a shield of 3. Rank 5
        // admits pawns that have advanced one step.
        int df = (square & 7) - (king & 7);
        int rank = square >> 3;
        if (df >= -1 && df <= 1 && (rank == 6 || rank == 5)) shield++;
    }
    // Tested first, so a king on this square is "uncastled" whatever its rights and pawns.
    if (king == 60) {
        out.blackKing = "uncastled";
    } else if (!rights && shield >= 2 && (king == 62 || king == 63 || king == 57 || king == 58)) {
        out.blackKing = "castled";
    } else {
        out.blackKing = "moved";
    }
    // Comes last, because Difficulty reads the fields set above.
    out.difficulty = Difficulty(out);
    return true;
}

// The kind of key move, for spreading the selection.
std::string Bucket(const Candidate& c) {
    // Check goes before capture, so a capture that gives check is filed under check. With the two
    // phases this makes six possible names, such as "end/quiet".
    std::string kind = c.keyCheck ? "check" : c.keyCapture ? "capture" : "quiet";
    return std::string(c.endgame ? "end/" : "middle/") + kind;
}

// Marks the rarer features; SelectLevels puts these candidates at the front of their bucket.
bool Special(const Candidate& c) {
    return c.keySacrifice || c.keyPromotion || c.keyCastling || c.keyEnPassant || c.blackKing == "castled";
}

// Adds at most one candidate to found. Positions given up at the node limit are counted in
// overBudget and not treated as having no mate, while those that do not load are skipped silently.
void SearchPosition(MateProver& prover, const std::string& sourceFen, int game, int ply, bool nearEnd,
                    const GenerateOptions& options, std::vector<Candidate>& found, int& overBudget) {
    // Describe accepts white to move only, so a position with black to move goes through
    // MirroredFen first. The candidate then stores the mirrored FEN, not the one from the game.
    std::string fen = sourceFen.find(" w ") != std::string::npos ? sourceFen : MirroredFen(sourceFen);
    Board board;
    if (fen.empty() || !board.TryLoadPosition(fen).empty()) return;
    // White needs a lead of at least 2 pawn units to get the longer search outside the end of a
    // game.
    bool deep = nearEnd || Material(board, Board::WhiteIndex) - Material(board, Board::BlackIndex) >= 2;
    // Each position starts from an empty table, so node budgets and therefore the
    // results do not depend on which thread searched what before.
    prover.ClearTable();
    prover.ResetCounters();
    prover.SetNodeLimit(options.nodeLimit);
    // Four-move mates are only looked for where one is plausible (the side to move is
    // ahead, or the game is near its end), which keeps generation affordable.
    int longest = deep ? kLongestMate : kLongestMate - 1;
    int mateIn = prover.ShortestMate(board, longest);
    // Checked before the result, since after an abort the returned length says nothing about
    // whether a mate exists.
    if (prover.Aborted()) {
        overBudget++;
        return;
    }
    if (mateIn == 0) return;
    // Gives the search for the key moves its own count, without the nodes already spent on finding
    // the length.
    prover.ResetCounters();
    Candidate candidate;
    if (!Describe(prover, fen, mateIn, candidate)) {
        if (prover.Aborted()) overBudget++;
        return;
    }
    candidate.game = game;
    candidate.ply = ply;
    found.push_back(std::move(candidate));
}

}  // namespace

// Sets up a prover for this one call and sets no node limit on it. SearchPosition instead reuses
// the prover of its worker.
bool DescribeCandidate(const std::string& fen, int mateIn, Candidate& out) {
    MateProver prover(16);
    return Describe(prover, fen, mateIn, out);
}

// Higher means harder. A quiet single key with 10 replies, 8 pieces, 2 decoy checks and no special
// feature scores 4 + 1.5 + 0.8 + 0.6 = 6.9. A second key would take off 1.5. Replies and decoys
// are capped at 20 and 10, so crowded positions do not outweigh the kind of key move.
double Difficulty(const Candidate& c) {
    bool quiet = !c.keyCheck && !c.keyCapture;
    double d = 0;
    if (quiet) d += 4;
    if (c.keyCapture && !c.keyCheck) d += 2;
    if (c.keySacrifice) d += 3;
    if (c.keyCastling || c.keyEnPassant) d += 2;
    if (c.keyPromotion) d += 1;
    d -= 1.5 * (static_cast<double>(c.keys.size()) - 1);
    d += 0.15 * std::min(c.replies, 20);
    d += 0.1 * c.pieces;
    d += 0.3 * std::min(c.decoyChecks, 10);
    return d;
}

// An empty string means the candidate is accepted. The cheap checks on the keys come before the
// board is loaded.
std::string RejectReason(const Candidate& c, const GenerateOptions& options) {
    if (c.keys.empty()) return "no key move";
    if (static_cast<int>(c.keys.size()) > options.maxKeys) return "too many key moves";
    Board board;
    if (!board.TryLoadPosition(c.fen).empty()) return "does not load";
    int black = Material(board, Board::BlackIndex), white = Material(board, Board::WhiteIndex);
    if (black == 0) return "bare black king";
    // Far ahead in material the puzzle is a formality.
    if (white - black >= 14) return "lopsided material";
    return "";
}

// Chooses up to options.quota[length] levels per mate length. The random numbers come from
// options.seed, so the same candidates in the same order with the same options give the same
// choice.
std::vector<Candidate> SelectLevels(const std::vector<Candidate>& candidates, const GenerateOptions& options) {
    Random random(options.seed * 0x9e3779b97f4a7c15ULL + 17);
    // Both records span the mate lengths: a position chosen for a longer mate is not chosen again
    // for a shorter one, and a game's limit covers its levels together.
    std::set<std::string> positions;
    std::map<int, int> perGame;
    std::vector<Candidate> chosen[kLongestMate + 1];

    // Longer mates are scarcer, so they pick their games first.
    for (int length = kLongestMate; length >= 1; length--) {
        std::map<std::string, std::vector<const Candidate*>> buckets;
        for (const Candidate& c : candidates) {
            if (c.mateIn != length || !RejectReason(c, options).empty()) continue;
            // Points into the caller's list, which is constant here and outlives the buckets.
            buckets[Bucket(c)].push_back(&c);
        }
        for (auto& [name, list] : buckets) {
            // Shuffles the bucket from the back. The stable partition then moves the special
            // candidates forward and keeps the shuffled order within both groups.
            for (int i = static_cast<int>(list.size()) - 1; i > 0; i--) std::swap(list[i], list[random.Below(i + 1)]);
            std::stable_partition(list.begin(), list.end(), [](const Candidate* c) { return Special(*c); });
        }
        std::map<std::string, size_t> cursor;
        int want = options.quota[length];
        bool progress = true;
        // Takes one candidate from each bucket in turn. A quota of 5 with three full buckets takes
        // 3 in the first round and 2 in the second. A round that adds nothing ends the loop, so
        // fewer levels than wanted can come out.
        while (static_cast<int>(chosen[length].size()) < want && progress) {
            progress = false;
            for (auto& [name, list] : buckets) {
                if (static_cast<int>(chosen[length].size()) >= want) break;
                size_t& i = cursor[name];
                while (i < list.size()) {
                    // The cursor moves past rejected candidates for good. That loses nothing,
                    // because used positions and game counts only grow within a selection.
                    const Candidate* c = list[i++];
                    std::string position = PositionPart(c->fen);
                    if (positions.count(position) != 0) continue;
                    // Extra positions carry game -1 and are exempt from the limit per game.
                    if (c->game >= 0 && perGame[c->game] >= options.maxPerGame) continue;
                    positions.insert(position);
                    if (c->game >= 0) perGame[c->game]++;
                    chosen[length].push_back(*c);
                    progress = true;
                    break;
                }
            }
        }
    }

    std::vector<Candidate> levels;
    for (int length = 1; length <= kLongestMate; length++) {
        auto& list = chosen[length];
        // Equal difficulties are ordered by FEN, which keeps the result fixed, as std::sort does
        // not preserve the order of equal elements.
        std::sort(list.begin(), list.end(), [](const Candidate& a, const Candidate& b) {
            if (a.difficulty != b.difficulty) return a.difficulty < b.difficulty;
            return a.fen < b.fen;
        });
        levels.insert(levels.end(), list.begin(), list.end());
    }
    return levels;
}

// Runs the whole generation and returns both the selected levels and the candidates they came
// from. The progress function may be empty; otherwise it is called from the worker threads, one
// call at a time.
GenerateResult Generate(const GenerateOptions& options, const std::function<void(const std::string&)>& progress) {
    GenerateResult result;
    {
        // Load the key numbers once on this thread before the workers start.
        Board board;
        board.TryLoadPosition(Chess::FenUtility::startFen);
    }
    // The extra positions together form one more source, with the index after the last game.
    const int sources = options.games + (options.extraPositions.empty() ? 0 : 1);
    // One list per source, written by the single worker that drew its index, so filling it needs
    // no lock. Merging by index later makes the order independent of which thread finished first.
    std::vector<std::vector<Candidate>> perSource(sources);
    std::atomic<int> next{0};
    std::mutex mutex;
    int done = 0;

    auto work = [&] {
        MateProver prover(18);
        // fetch_add hands out an index once, so no two workers play the same game.
        for (int s = next.fetch_add(1); s < sources; s = next.fetch_add(1)) {
            std::vector<Candidate>& found = perSource[s];
            int searched = 0, overBudget = 0;
            if (s < options.games) {
                PlayedGame game = PlaySelfPlayGame(options.seed, s, options.maxPlies);
                for (size_t ply = 0; ply < game.fens.size(); ply++) {
                    // True for the last 30 positions: with 100 of them, from ply 70 on. Written as
                    // an addition because the size is unsigned, and subtracting 30 from a shorter
                    // game would wrap around.
                    bool nearEnd = ply + 30 >= game.fens.size();
                    SearchPosition(prover, game.fens[ply], s, static_cast<int>(ply), nearEnd, options, found,
                                   overBudget);
                    searched++;
                }
            } else {
                for (size_t i = 0; i < options.extraPositions.size(); i++) {
                    SearchPosition(prover, options.extraPositions[i], -1, static_cast<int>(i), true, options,
                                   found, overBudget);
                    searched++;
                }
            }
            // Protects the totals and also covers the progress call, so a slow progress function
            // holds up workers that want to report.
            std::lock_guard lock(mutex);
            done++;
            result.positionsSearched += searched;
            result.positionsOverBudget += overBudget;
            // Counts the finds before selection, so repeated positions and candidates rejected
            // later are included.
            for (const Candidate& c : found) result.candidatesPerLength[c.mateIn]++;
            if (progress) {
                char line[160];
                std::snprintf(line, sizeof line, "sources %d/%d, positions %d, mates in 1/2/3/4: %d/%d/%d/%d", done,
                              sources, result.positionsSearched, result.candidatesPerLength[1],
                              result.candidatesPerLength[2], result.candidatesPerLength[3],
                              result.candidatesPerLength[4]);
                progress(line);
            }
        }
    };
    // At least one thread, even without sources, and no more than there are sources to share.
    int threads = std::max(1, std::min(options.threads, sources));
    std::vector<std::thread> pool;
    // Starts at 1 because the calling thread does a share of the work itself.
    for (int t = 1; t < threads; t++) pool.emplace_back(work);
    work();
    // The lists may be read only after the workers have ended.
    for (auto& thread : pool) thread.join();

    std::vector<Candidate> all;
    for (auto& list : perSource) all.insert(all.end(), list.begin(), list.end());
    result.gamesPlayed = options.games;
    // Has to come before the next line, which moves the candidates away.
    result.levels = SelectLevels(all, options);
    result.candidates = std::move(all);
    return result;
}

// One line per candidate, separated by tabs. The FEN comes last because it contains spaces. Keys
// and features are left out; ParseCandidates works them out again.
std::string FormatCandidates(const std::vector<Candidate>& candidates) {
    std::string text;
    for (const Candidate& c : candidates) {
        text += std::to_string(c.mateIn) + "\t" + std::to_string(c.game) + "\t" + std::to_string(c.ply) + "\t" + c.fen +
                "\n";
    }
    return text;
}

// Reads the format of FormatCandidates. Returns an empty string on success, otherwise a message
// for the first bad line; out then keeps the candidates read before it.
std::string ParseCandidates(const std::string& text, std::vector<Candidate>& out) {
    out.clear();
    std::istringstream in(text);
    int lineNumber = 0;
    for (std::string line; std::getline(in, line);) {
        // Counted before empty lines are skipped, so messages give the line's real place in the
        // text.
        lineNumber++;
        if (line.empty()) continue;
        std::istringstream fields(line);
        Candidate c;
        std::string fen;
        // The three numbers are followed by the rest of the line as the FEN; std::ws drops the tab
        // in front of it.
        if (!(fields >> c.mateIn >> c.game >> c.ply) || !std::getline(fields >> std::ws, fen) || c.mateIn < 1 ||
            c.mateIn > kLongestMate) {
            return "line " + std::to_string(lineNumber) + ": expected mate length, game, ply and FEN";
        }
        int game = c.game, ply = c.ply;
        // Searches for the key moves again, so reading a long list takes real search time.
        if (!DescribeCandidate(fen, c.mateIn, c)) {
            return "line " + std::to_string(lineNumber) + ": not a mate in " + std::to_string(c.mateIn);
        }
        c.game = game;
        c.ply = ply;
        out.push_back(std::move(c));
    }
    return "";
}

// Keeps the order and passes on just the FEN and the mate length.
std::vector<LevelEntry> ToLevelEntries(const std::vector<Candidate>& levels) {
    std::vector<LevelEntry> entries;
    for (const Candidate& c : levels) entries.push_back({c.fen, c.mateIn});
    return entries;
}

// Writes a Markdown table with levels numbered from 1 in the order given. The FEN is set in
// backticks so that it is shown as plain code.
std::string FormatLevelTable(const std::vector<Candidate>& levels) {
    std::string text = "| # | moves | difficulty | key | features | FEN |\n|---|---|---|---|---|---|\n";
    for (size_t i = 0; i < levels.size(); i++) {
        const Candidate& c = levels[i];
        // Uses the same precedence as Bucket: a capture that gives check is listed as a check.
        std::string features = c.keyCheck ? "check" : c.keyCapture ? "capture" : "quiet";
        if (c.keySacrifice) features += ", sacrifice";
        if (c.keyPromotion) features += ", promotion";
        if (c.keyCastling) features += ", castling";
        if (c.keyEnPassant) features += ", en passant";
        features += c.endgame ? ", end game" : ", middle game";
        features += ", king " + c.blackKing;
        std::string keys;
        for (const std::string& k : c.keys) keys += (keys.empty() ? "" : " ") + k;
        char score[32];
        std::snprintf(score, sizeof score, "%.2f", c.difficulty);
        text += "| " + std::to_string(i + 1) + " | " + std::to_string(c.mateIn) + " | " + score + " | " + keys +
                " | " + features + " | `" + c.fen + "` |\n";
    }
    return text;
}

}  // namespace Levels
