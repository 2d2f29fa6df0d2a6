#pragma once
// Search result cache indexed by position key modulo the table size; one entry per slot,
// always overwritten. Mate scores are stored relative to the node (not the root) so they
// stay correct when the position is reached again at another distance from the root.
#include <cstdint>
#include <vector>

#include "chess/rules/Board.h"
#include "chess/rules/Move.h"

namespace Chess {

class TranspositionTable {
public:
    static constexpr int lookupFailed = INT32_MIN;

    static constexpr int Exact = 0;
    static constexpr int LowerBound = 1;
    static constexpr int UpperBound = 2;

    struct Entry {
        uint64_t key = 0;
        int32_t value = 0;
        Move move;
        uint8_t depth = 0;
        uint8_t nodeType = 0;
    };

    TranspositionTable(const Board& board, uint64_t size);

    void Clear();
    uint64_t Index() const { return board->ZobristKey % size; }
    uint64_t Size() const { return size; }

    // The slot's move, without testing the key: it may belong to another position.
    Move GetStoredMove() const { return entries[Index()].move; }
    // The slot's raw stored value (node-relative form).
    int GetStoredValue() const { return entries[Index()].value; }

    int LookupEvaluation(int depth, int plyFromRoot, int alpha, int beta) const;
    void StoreEvaluation(int depth, int numPlySearched, int eval, int evalType, Move move);

    static int CorrectMateScoreForStorage(int score, int numPlySearched);
    static int CorrectRetrievedMateScore(int score, int numPlySearched);

    bool enabled = true;

private:
    std::vector<Entry> entries;
    uint64_t size;
    const Board* board;
};

}  // namespace Chess
