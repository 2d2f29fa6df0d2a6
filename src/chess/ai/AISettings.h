#pragma once
// The engine's configuration record, shared by the game and every engine player. A new
// record holds the defaults below; the shipped values come from the scene data.
#include <optional>
#include <string>

#include "chess/ai/SearchDiagnostics.h"
#include "chess/ai/Signal.h"
#include "chess/rules/MoveGenerator.h"

namespace Chess {

struct AISettings {
    int depth = 0;  // fixed depth; the last iteration when useFixedDepthSearch
    bool useIterativeDeepening = false;
    bool useTranspositionTable = false;
    bool useThreading = false;  // search on a worker thread with a time budget
    bool useFixedDepthSearch = false;
    int searchTimeMillis = 1000;
    bool endlessSearchMode = false;  // no time limit, and a found mate does not stop deepening
    bool clearTTEachMove = false;
    bool useBook = false;
    // The opening book text; empty optional when the resource is missing.
    std::optional<std::string> book;
    int maxBookPly = 10;
    MoveGenerator::PromotionMode promotionsToSearch = MoveGenerator::PromotionMode::All;
    // The latest diagnostics record, for display (main thread only).
    std::optional<SearchDiagnostics> diagnostics;
    // Engine players subscribe their time-out handler.
    Signal<> requestAbortSearch;

    void RequestAbortSearch() const { requestAbortSearch.Raise(); }
};

}  // namespace Chess
