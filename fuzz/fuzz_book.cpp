// The opening book text. A book that loads writes back a text that loads to the same book.
#include <cstdint>
#include <string>

#include "chess/ai/Book.h"
#include "fuzz/FuzzCheck.h"

using namespace Chess;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(FuzzText(data, size));
    BookLoadResult loaded = BookCreator::LoadBookFromFile(text);
    if (!loaded.ok()) {
        FUZZ_CHECK(loaded.book.NumPositions() == 0, text);
        return 0;
    }
    BookCreator writer;
    writer.minMovePlayCount = 0;
    const std::string written = writer.WriteBook(loaded.book);
    BookLoadResult again = BookCreator::LoadBookFromFile(written);
    FUZZ_CHECK(again.ok(), written + " / " + again.error);
    FUZZ_CHECK(writer.WriteBook(again.book) == written, written);
    for (const auto& [key, position] : loaded.book.bookPositions()) {
        FUZZ_CHECK(again.book.HasPosition(key), written);
        if (position.numTimesMovePlayed().empty()) continue;
        auto probabilities = loaded.book.MoveProbabilities(key);
        FUZZ_CHECK(probabilities.size() == position.numTimesMovePlayed().size(), written);
        long long plays = 0;
        for (const auto& entry : position.numTimesMovePlayed()) plays += entry.second;
        float sum = 0;
        for (float p : probabilities) {
            FUZZ_CHECK(p >= 0 && p <= 1.0001f, written);
            sum += p;
        }
        // A position whose moves were never played has no weights at all; the pick below then
        // falls back to its first move.
        if (plays > 0) FUZZ_CHECK(sum > 0.999f && sum < 1.001f, written);
        else FUZZ_CHECK(sum == 0, written);
        Move picked = loaded.book.PickWeighted(key, 0.5f);
        bool listed = false;
        for (const auto& [move, count] : position.numTimesMovePlayed()) listed = listed || move == picked.Value();
        FUZZ_CHECK(listed, written);
    }
    return 0;
}
