#pragma once
// The engine's search: fail-hard alpha-beta (negamax) with iterative deepening, a
// transposition table, mate-distance pruning, draw scores for positions already seen in
// the game, and a capture-only quiescence search at the leaves. It has no clock: it runs
// until its depth target, a found mate, or EndSearch() from another thread.
//
// Threads: StartSearch runs on one thread and owns the board, the table, the generator,
// the ordering and the evaluator while it runs. EndSearch may be called from any thread.
// Diagnostics() may be called from any thread; it returns the latest published record.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <utility>

#include "chess/ai/AISettings.h"
#include "chess/ai/Evaluation.h"
#include "chess/ai/MoveOrdering.h"
#include "chess/ai/SearchDiagnostics.h"
#include "chess/ai/SharedSlot.h"
#include "chess/ai/Signal.h"
#include "chess/ai/TranspositionTable.h"
#include "chess/rules/Board.h"
#include "chess/rules/Move.h"
#include "chess/rules/MoveGenerator.h"

namespace Chess {

class Search {
public:
    using SearchDiagnostics = Chess::SearchDiagnostics;

    static constexpr int transpositionTableSize = 64000;
    static constexpr int immediateMateScore = 100000;
    static constexpr int positiveInfinity = 9999999;
    static constexpr int negativeInfinity = -9999999;

    // Whether StartSearch clears the abort flag itself. A threaded caller clears it before
    // launching the worker (ClearAbort) and starts with Keep, so an EndSearch that arrives
    // before the worker begins is never lost.
    enum class AbortFlag { Reset, Keep };

    Search(Board& board, AISettings& settings);
    Search(const Search&) = delete;
    Search& operator=(const Search&) = delete;

    // Runs a complete search on the board's position on the calling thread and raises
    // onSearchComplete with the result; the board is left as it was.
    void StartSearch(AbortFlag abortFlag = AbortFlag::Reset);
    void EndSearch() { abortSearch.store(true, std::memory_order_release); }
    void ClearAbort() { abortSearch.store(false, std::memory_order_release); }
    bool AbortRequested() const { return abortSearch.load(std::memory_order_acquire); }
    // A budget of visited nodes (quiescence nodes included) after which the search stops
    // itself as EndSearch would; 0, the default, is no budget. For tools that search by
    // node count; set it before StartSearch.
    void SetNodeLimit(long long nodes) { _nodeLimit = nodes; }

    std::pair<Move, int> GetSearchResult() const { return {bestMove, bestEval}; }
    // The result of the last completed iteration; else the best move of the interrupted
    // first iteration; else the first move of the ordered root list (invalid only when
    // the position has no legal move). Call on the searching thread, after StartSearch.
    Move BestMoveOrFallback();

    static bool IsMateScore(int score);
    static int NumPlyToMateFromScore(int score);

    // Latest diagnostics record (a snapshot, safe from any thread).
    SearchDiagnostics Diagnostics() const;

    Signal<Move> onSearchComplete;

    // Statistics of the last search (read them after it completed).
    int numNodes = 0;
    int numQNodes = 0;
    int numCutoffs = 0;
    int numTranspositions = 0;
    int currentIterativeSearchDepth = 0;
    int NumPositionsEvaluated() const { return _numPositionsEvaluated; }
    long long SearchMillis() const { return _searchMillis; }

    TranspositionTable& Table() { return tt; }

    // Called once per completed iteration on the searching thread (tools print progress).
    std::function<void(int depth, Move bestMove, int bestEval)> onIterationComplete;

private:
    int SearchMoves(int depth, int plyFromRoot, int alpha, int beta);
    int QuiescenceSearch(int alpha, int beta);
    void InitDebugInfo();
    void LogDebugInfo();
    void AnnounceMate();
    void PublishDiagnostics();

    TranspositionTable tt;
    MoveGenerator moveGenerator;
    MoveOrdering moveOrdering;
    Evaluation evaluation;
    AISettings& settings;
    Board& board;

    Move bestMoveThisIteration;
    int bestEvalThisIteration = 0;
    Move bestMove;
    int bestEval = 0;
    std::atomic<bool> abortSearch{false};
    const Move invalidMove;

    // Worker-private progress record, published as an immutable snapshot.
    SearchDiagnostics searchDiagnostics;
    SharedSlot<const SearchDiagnostics> _published;
    int _numPositionsEvaluated = 0;
    long long _nodeLimit = 0;
    long long _searchMillis = 0;
    std::chrono::steady_clock::time_point _searchStart;
};

}  // namespace Chess
