// The search recursion must not touch the heap: move lists live on the stack, the table
// and the score array are allocated once. Counting every operator new during a search
// shows it: the count may grow with the number of iterations (each completed one builds
// a diagnostics record) but not with the number of nodes.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "chess/ai/Search.h"

namespace {
std::atomic<long> allocations{0};
}  // namespace

// The replacements pair malloc with free; the compiler cannot see that operator new
// below is the one that allocated what these free.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop

namespace Chess {
namespace {

TEST(SearchAllocation, HeapUseDoesNotGrowWithTheNodesSearched) {
    Board board;
    board.LoadPosition("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    AISettings settings;
    settings.useIterativeDeepening = true;
    settings.useFixedDepthSearch = true;
    settings.useTranspositionTable = true;
    settings.useThreading = true;  // no log lines
    settings.depth = 4;
    Search search(board, settings);

    const long before = allocations.load();
    search.StartSearch();
    const long during = allocations.load() - before;
    const long nodes = static_cast<long>(search.numNodes) + search.numQNodes;
    ASSERT_GT(nodes, 20000);
    // A few dozen per completed iteration for the diagnostics texts, nothing per node.
    EXPECT_LT(during, 100 * settings.depth) << during << " allocations for " << nodes << " nodes";
}

}  // namespace
}  // namespace Chess
