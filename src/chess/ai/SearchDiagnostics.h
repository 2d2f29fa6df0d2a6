#pragma once
// Progress record of one search, for display and logs.
#include <string>

namespace Chess {

struct SearchDiagnostics {
    int lastCompletedDepth = 0;
    std::string moveVal;  // algebraic notation of the best move
    std::string move;     // the best move's name, e.g. e2-e4
    int eval = 0;         // the best move's score for the side to move
    bool isBook = false;  // set by the engine player for a book move
    int numPositionsEvaluated = 0;
};

}  // namespace Chess
