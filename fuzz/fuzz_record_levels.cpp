// The level list reply. Besides the record round trip, each level goes through the check the
// level service makes: a broken position or limit is a reason to drop the level, never a crash,
// and a level it keeps can really be played.
#include <cstdint>

#include "chess/rules/Board.h"
#include "chess/rules/MoveGenerator.h"
#include "fuzz/RecordRoundTrip.h"
#include "game/levels/LevelCheck.h"
#include "game/levels/LevelWrapper.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = FuzzText(data, size);
    CheckRecordRoundTrip<Chess::Game::LevelWrapper>(text, "LevelWrapper");
    auto parsed = Torvan::Json::Parse<Chess::Game::LevelWrapper>(text);
    if (!parsed.Ok() || !*parsed) return 0;
    int checked = 0;
    for (const auto& level : (*parsed)->levels) {
        if (++checked > 8) break;
        if (!Chess::Game::WhyNotPlayable(level).empty()) continue;
        FUZZ_CHECK(level.MoveLimit >= 1, level.Fen);
        Chess::Board board;
        FUZZ_CHECK(board.TryLoadPosition(level.Fen).empty(), level.Fen);
        Chess::MoveGenerator generator;
        FUZZ_CHECK(!generator.GenerateMoves(board, true).empty(), level.Fen);
    }
    return 0;
}
