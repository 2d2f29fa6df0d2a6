/*
 * Keeps search results in a fixed array and decides when an old one can replace a new search. The
 * slot comes from the key of the position now on the board, so SearchMoves must look up and store
 * while the board stands on the node concerned.
 */
#include "chess/ai/TranspositionTable.h"

#include <algorithm>
#include <cstdlib>

namespace Chess {
namespace {
// This limit equals the one in Search::IsMateScore (100000 - 1000); the two must change together.
bool IsMateScore(int score) {
    return std::abs(score) > 99000;
}
}  // namespace

static_assert(sizeof(TranspositionTable::Entry) == 16, "one table entry is 16 bytes");

// The slot count must not be zero, since Index() divides by it.
TranspositionTable::TranspositionTable(const Board& b, uint64_t slotCount)
    : entries(slotCount), size(slotCount), board(&b) {}

void TranspositionTable::Clear() {
    std::fill(entries.begin(), entries.end(), Entry{});
}

int TranspositionTable::LookupEvaluation(int depth, int plyFromRoot, int alpha, int beta) const {
    if (!enabled) return lookupFailed;
    const Entry& entry = entries[Index()];
    // Many keys share a slot, so the full key is compared. A result from a deeper search is
    // accepted, a shallower one is not.
    if (entry.key != board->ZobristKey || entry.depth < depth) return lookupFailed;
    const int correctedScore = CorrectRetrievedMateScore(entry.value, plyFromRoot);
    switch (entry.nodeType) {
        case Exact:
            return correctedScore;
        case UpperBound:
            // The stored value is at most this: usable when it cannot raise alpha.
            if (correctedScore <= alpha) return correctedScore;
            break;
        case LowerBound:
            // The stored value is at least this: usable when it already fails high.
            if (correctedScore >= beta) return correctedScore;
            break;
        default:
            break;
    }
    return lookupFailed;
}

void TranspositionTable::StoreEvaluation(int depth, int numPlySearched, int eval, int evalType, Move move) {
    if (!enabled) return;
    Entry& entry = entries[Index()];
    entry.key = board->ZobristKey;
    entry.value = CorrectMateScoreForStorage(eval, numPlySearched);
    entry.move = move;
    entry.depth = static_cast<uint8_t>(depth);
    entry.nodeType = static_cast<uint8_t>(evalType);
}

// A mate scored 99995 at ply 3 is stored as 99998, two plies from this node; read back at ply 1 it
// becomes 99997.
int TranspositionTable::CorrectMateScoreForStorage(int score, int numPlySearched) {
    if (IsMateScore(score)) {
        const int sign = score > 0 ? 1 : -1;
        return (score * sign + numPlySearched) * sign;
    }
    return score;
}

int TranspositionTable::CorrectRetrievedMateScore(int score, int numPlySearched) {
    if (IsMateScore(score)) {
        const int sign = score > 0 ? 1 : -1;
        return (score * sign - numPlySearched) * sign;
    }
    return score;
}

}  // namespace Chess
