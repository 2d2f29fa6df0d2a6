/*
 * Drives the search from the root: StartSearch resets the state, calls SearchMoves at growing
 * depths or once at a set depth, publishes its progress and then raises onSearchComplete.
 * SearchMoves recurses on one shared board, making and unmaking moves in place, and hands over to
 * QuiescenceSearch at depth zero. Scores are seen from the side to move, so they change sign with
 * every ply. The root call leaves its result in the ThisIteration fields, which StartSearch copies
 * to bestMove and bestEval once it accepts them.
 */
#include "chess/ai/Search.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>

#include "chess/rules/FenUtility.h"
#include "chess/rules/Log.h"
#include "chess/rules/Notation.h"

namespace Chess {

// The slot starts with an empty record, so Diagnostics can dereference it before the first search.
Search::Search(Board& b, AISettings& s)
    : tt(b, transpositionTableSize),
      moveOrdering(moveGenerator, tt),
      settings(s),
      board(b),
      invalidMove(Move::InvalidMove()),
      _published(std::make_shared<const SearchDiagnostics>()) {}

// Mate scores lie within 1000 plies of 100000, so anything beyond 99000 in either direction counts
// as mate.
bool Search::IsMateScore(int score) {
    constexpr int maxMateDepth = 1000;
    return std::abs(score) > immediateMateScore - maxMateDepth;
}

// Meaningful for mate scores only: 99997 and -99997 both give 3 plies.
int Search::NumPlyToMateFromScore(int score) {
    return immediateMateScore - std::abs(score);
}

Search::SearchDiagnostics Search::Diagnostics() const {
    return *_published.Load();
}

void Search::PublishDiagnostics() {
    searchDiagnostics.numPositionsEvaluated = _numPositionsEvaluated;
    _published.Store(std::make_shared<const SearchDiagnostics>(searchDiagnostics));
}

void Search::StartSearch(AbortFlag abortFlag) {
    InitDebugInfo();

    // Without this reset, BestMoveOrFallback could return a move from the previous search's
    // position.
    bestEvalThisIteration = bestEval = 0;
    bestMoveThisIteration = bestMove = invalidMove;

    tt.enabled = settings.useTranspositionTable;
    if (settings.clearTTEachMove) tt.Clear();

    moveGenerator.promotionsToGenerate = settings.promotionsToSearch;

    if (abortFlag == AbortFlag::Reset) abortSearch.store(false, std::memory_order_release);
    currentIterativeSearchDepth = 0;
    searchDiagnostics = SearchDiagnostics{};
    PublishDiagnostics();

    if (settings.useIterativeDeepening) {
        const int targetDepth = settings.useFixedDepthSearch ? settings.depth : INT32_MAX;
        for (int searchDepth = 1; searchDepth <= targetDepth; searchDepth++) {
            SearchMoves(searchDepth, 0, negativeInfinity, positiveInfinity);
            // An interrupted iteration is discarded: the last completed one stands.
            if (abortSearch.load(std::memory_order_acquire)) break;
            currentIterativeSearchDepth = searchDepth;
            bestMove = bestMoveThisIteration;
            bestEval = bestEvalThisIteration;

            searchDiagnostics.lastCompletedDepth = searchDepth;
            searchDiagnostics.move = bestMove.Name();
            searchDiagnostics.eval = bestEval;
            // Notation depends on the position before the move; the board is back at the root here
            // because SearchMoves unmakes what it makes.
            searchDiagnostics.moveVal =
                bestMove.IsInvalid() ? std::string()
                                     : PGNCreator::NotationFromMove(FenUtility::CurrentFen(board), bestMove);
            PublishDiagnostics();
            if (onIterationComplete) onIterationComplete(searchDepth, bestMove, bestEval);

            if (IsMateScore(bestEval) && !settings.endlessSearchMode) break;
            // With no fixed depth the target is INT32_MAX, and one more increment would overflow
            // the int.
            if (searchDepth == INT32_MAX) break;
        }
    } else {
        SearchMoves(settings.depth, 0, negativeInfinity, positiveInfinity);
        bestMove = bestMoveThisIteration;
        bestEval = bestEvalThisIteration;
    }
    PublishDiagnostics();
    _searchMillis =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - _searchStart)
            .count();

    onSearchComplete.Raise(bestMove);

    if (!settings.useThreading) LogDebugInfo();
}

// Falls through from the accepted result to a partial one, then to plain move ordering, so a
// search stopped very early still yields a legal move if there is one.
Move Search::BestMoveOrFallback() {
    if (!bestMove.IsInvalid()) return bestMove;
    if (!bestMoveThisIteration.IsInvalid()) return bestMoveThisIteration;
    MoveList moves;
    moveGenerator.GenerateMoves(board, moves, true);
    if (moves.size() == 0) return invalidMove;
    moveOrdering.OrderMoves(board, moves, settings.useTranspositionTable);
    return moves[0];
}

int Search::SearchMoves(int depth, int plyFromRoot, int alpha, int beta) {
    // The budget sets the same flag as EndSearch, so the whole recursion unwinds. The cast keeps
    // the sum of the two int counters from overflowing.
    if (_nodeLimit != 0 && static_cast<long long>(numNodes) + numQNodes >= _nodeLimit)
        abortSearch.store(true, std::memory_order_relaxed);
    // This 0 is no real score; the iterative loop tests the flag before accepting an iteration.
    if (abortSearch.load(std::memory_order_relaxed)) return 0;

    // The root is exempt because it must produce a move: its own position may already be in the
    // game history, and a draw return would leave none.
    if (plyFromRoot > 0) {
        // A position already seen in the game (since its last capture or pawn move) is a draw.
        const auto& history = board.RepetitionPositionHistory;
        if (std::find(history.begin(), history.end(), board.ZobristKey) != history.end()) return 0;

        // Mate-distance pruning: no line from here can beat a mate already found nearer
        // the root.
        alpha = std::max(alpha, -immediateMateScore + plyFromRoot);
        beta = std::min(beta, immediateMateScore - plyFromRoot);
        // Once a mate one ply away is found, the root's alpha is 99999. The next child gets beta
        // -99999, its alpha rises to -100000 + 1 = -99999, and it returns without generating
        // moves.
        if (alpha >= beta) return alpha;
    }

    const int ttVal = tt.LookupEvaluation(depth, plyFromRoot, alpha, beta);
    if (ttVal != TranspositionTable::lookupFailed) {
        numTranspositions++;
        // A hit skips the move loop, so the root takes its move from the slot. The raw value needs
        // no correction, since at ply 0 node-relative and root-relative scores agree.
        if (plyFromRoot == 0) {
            bestMoveThisIteration = tt.GetStoredMove();
            bestEvalThisIteration = tt.GetStoredValue();
        }
        return ttVal;
    }

    if (depth == 0) return QuiescenceSearch(alpha, beta);

    MoveList moves;
    moveGenerator.GenerateMoves(board, moves, true);
    moveOrdering.OrderMoves(board, moves, settings.useTranspositionTable);
    // inCheck is read before the recursion reuses the shared generator for other positions.
    if (moves.size() == 0) {
        // Mated (the nearer the root, the worse) or stalemate. The fifty-move rule is not
        // considered in the search.
        return moveGenerator.inCheck ? -immediateMateScore + plyFromRoot : 0;
    }

    // Stays UpperBound if no move beats alpha; the true score is then known only to be at most
    // alpha.
    int evalType = TranspositionTable::UpperBound;
    Move bestMoveInThisPosition = invalidMove;

    for (int i = 0; i < moves.size(); i++) {
        const Move move = moves[i];
        board.MakeMove(move, true);
        // The window is negated and swapped for the opponent: (20, 50) becomes (-50, -20), and a
        // child result of -35 counts as 35 here.
        const int eval = -SearchMoves(depth - 1, plyFromRoot + 1, -beta, -alpha);
        board.UnmakeMove(move, true);
        numNodes++;

        // The opponent already has a better alternative earlier, so the remaining moves are
        // skipped. The score is only known to be at least beta, hence LowerBound.
        if (eval >= beta) {
            tt.StoreEvaluation(depth, plyFromRoot, beta, TranspositionTable::LowerBound, move);
            numCutoffs++;
            return beta;
        }
        // The strict comparison keeps the earlier-ordered move on ties.
        if (eval > alpha) {
            evalType = TranspositionTable::Exact;
            bestMoveInThisPosition = move;
            alpha = eval;
            if (plyFromRoot == 0) {
                bestMoveThisIteration = move;
                bestEvalThisIteration = eval;
            }
        }
    }

    tt.StoreEvaluation(depth, plyFromRoot, alpha, evalType, bestMoveInThisPosition);
    return alpha;
}

// Has no depth limit; the recursion ends when captures run out or a bound cuts it off.
int Search::QuiescenceSearch(int alpha, int beta) {
    // Stand pat on the static evaluation: the side to move need not capture.
    int eval = evaluation.Evaluate(board);
    _numPositionsEvaluated++;
    if (eval >= beta) return beta;
    if (eval > alpha) alpha = eval;

    MoveList moves;
    moveGenerator.GenerateMoves(board, moves, false);
    // Quiescence neither reads nor stores table entries, so ordering goes without the table move.
    moveOrdering.OrderMoves(board, moves, false);
    for (int i = 0; i < moves.size(); i++) {
        const Move move = moves[i];
        board.MakeMove(move, true);
        eval = -QuiescenceSearch(-beta, -alpha);
        board.UnmakeMove(move, true);
        numQNodes++;
        if (eval >= beta) {
            numCutoffs++;
            return beta;
        }
        if (eval > alpha) alpha = eval;
    }
    return alpha;
}

// Must run before the first SearchMoves call, which compares these counters with the node budget.
void Search::InitDebugInfo() {
    _searchStart = std::chrono::steady_clock::now();
    _searchMillis = 0;
    numNodes = 0;
    numQNodes = 0;
    numCutoffs = 0;
    numTranspositions = 0;
    _numPositionsEvaluated = 0;
}

void Search::AnnounceMate() {
    if (!IsMateScore(bestEvalThisIteration)) return;
    const int numPlyToMate = NumPlyToMateFromScore(bestEvalThisIteration);
    // Plies are halved and rounded up: 5 plies make 3 moves for the mating side, 4 plies make 2.
    const int numMovesToMate = static_cast<int>(std::ceil(static_cast<float>(numPlyToMate) / 2.0f));
    const int sideToMoveSign = board.WhiteToMove ? 1 : -1;
    // Multiplying by the sign turns the score to White's view: -99996 with Black to move becomes
    // positive, so White mates.
    const std::string sideWithMate = bestEvalThisIteration * sideToMoveSign < 0 ? "Black" : "White";
    Log(sideWithMate + " can mate in " + std::to_string(numMovesToMate) + " move" +
        (numMovesToMate > 1 ? "s" : ""));
}

void Search::LogDebugInfo() {
    AnnounceMate();
    Log("Best move: " + bestMoveThisIteration.Name() + " Eval: " + std::to_string(bestEvalThisIteration) +
        " Search time: " + std::to_string(_searchMillis) + " ms.");
    // Cutoffs cover both the main and the quiescence search, while nodes are counted separately.
    Log("Num nodes: " + std::to_string(numNodes) + " num Qnodes: " + std::to_string(numQNodes) +
        " num cutoffs: " + std::to_string(numCutoffs) + " num TThits " + std::to_string(numTranspositions));
}

}  // namespace Chess
