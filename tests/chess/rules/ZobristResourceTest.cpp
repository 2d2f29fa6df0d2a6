// The number resource is read once per process, at the first load; this binary makes
// that first read fail in different ways and then succeed.
#include "chess/rules/Board.h"
#include "chess/rules/Zobrist.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace Chess {
namespace {

// Drives the same load through a missing, a malformed and a too short resource, then a bad folder,
// and finally a good text. The failures must come first, because a successful load ends the
// reading for the whole process.
TEST(ZobristResourceTest, BadResourceGivesAClearErrorUntilFixed) {
    std::string good;
    for (int i = 1; i <= 1050; i++) good += std::to_string(i * 2654435761ull) + ",";
    // A trailing comma would count as an empty 1051st entry.
    good.pop_back();

    struct Case {
        std::optional<std::string> text;
        const char* errorPart;
    };
    const Case cases[] = {
        {std::nullopt, "cannot read resource \"randomNumbers\""},
        {good + ",", "entry 1051 is not an unsigned 64-bit number"},
        {"1, 2, 3", "3 values, 1050 needed"},
    };
    // Each round depends on the previous failure leaving the numbers uninitialised; otherwise the
    // new loader would not be consulted.
    for (const Case& c : cases) {
        Zobrist::SetResourceLoader([&](std::string_view name) -> std::optional<std::string> {
            EXPECT_EQ(name, "randomNumbers");
            return c.text;
        });
        Board board;
        std::string error = board.TryLoadPosition("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
        EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
        EXPECT_FALSE(Zobrist::IsInitialized());
        // The same failure is returned as text by TryLoadPosition but thrown by LoadStartPosition.
        EXPECT_THROW(board.LoadStartPosition(), FenError);
    }

    Zobrist::SetResourceDirectory("/nonexistent-folder");
    // Without a loader the resource is read from the directory set above, and the error names the
    // full path.
    Zobrist::SetResourceLoader(nullptr);
    Board board;
    EXPECT_NE(
        board.TryLoadPosition("4k3/8/8/8/8/8/8/4K3 w - - 0 1").find("/nonexistent-folder/randomNumbers"),
        std::string::npos);

    Zobrist::SetResourceLoader([&](std::string_view) -> std::optional<std::string> { return good; });
    ASSERT_EQ(board.TryLoadPosition("4k3/8/8/8/8/8/8/4K3 w - - 0 1"), "");
    EXPECT_TRUE(Zobrist::IsInitialized());
    EXPECT_EQ(Zobrist::piecesArray[0][0][0], 2654435761ull);
    // The numbers fill the tables in order, from the first piece entry to the side to move, so the
    // last one is 1050 times the factor.
    EXPECT_EQ(Zobrist::sideToMove, 1050 * 2654435761ull);
    EXPECT_EQ(board.ZobristKey, Zobrist::CalculateZobristKey(board));
    EXPECT_NE(board.ZobristKey, 0u);
}

TEST(ZobristResourceTest, DefaultDirectoryIsTheAssetsFolder) {
    // Every other binary relies on the default; here it is read directly.
    std::vector<uint64_t> numbers;
    // Opens the file itself instead of going through Zobrist, whose directory and numbers may
    // already have been changed by the test above.
    std::FILE* file = std::fopen(CHESSPUZZLE_ASSETS_DIR "/randomNumbers", "rb");
    ASSERT_NE(file, nullptr);
    std::string text;
    char buffer[4096];
    // Only the n bytes just read are appended, so a short last block adds nothing left over from
    // the one before.
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    std::fclose(file);
    EXPECT_EQ(Zobrist::ParseNumbers(text, numbers), "");
    EXPECT_EQ(numbers.size(), 1050u);
}

}  // namespace
}  // namespace Chess
