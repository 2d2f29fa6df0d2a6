// The level list reply. Besides the record round trip, each level's position is loaded the way
// the level service does: a broken position is an error, never a crash.
#include <cstdint>

#include "chess/rules/Board.h"
#include "fuzz/RecordRoundTrip.h"
#include "game/levels/LevelWrapper.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = FuzzText(data, size);
    CheckRecordRoundTrip<Chess::Game::LevelWrapper>(text, "LevelWrapper");
    auto parsed = Torvan::Json::Parse<Chess::Game::LevelWrapper>(text);
    if (!parsed.value) return 0;
    int loaded = 0;
    for (const auto& level : parsed.value->levels) {
        if (++loaded > 8) break;
        Chess::Board board;
        (void)board.TryLoadPosition(level.Fen);
    }
    return 0;
}
