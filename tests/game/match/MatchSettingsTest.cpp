// The match's scene values: the shipped section names real art and the engine section it uses.
#include "game/match/MatchSettings.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "runtime/Resources.h"
#include "runtime/Stepper.h"

namespace Chess::Game {
namespace {

// The build supplies this path as a macro. It is the root handed to ReadMatchSettings and the
// prefix of the file checks below.
const std::string kAssets = CHESSPUZZLE_ASSETS_DIR;

const nlohmann::json& ShippedScene() {
    return Runtime::Resources::SceneValues();
}

TEST(MatchSettings, ShippedSceneNamesExistingSquareArtAndTheEngineSection) {
    // Copied out of the const reference because the engine lookup below uses the mutable
    // operator[], which inserts a null for a missing key.
    nlohmann::json scene = ShippedScene();
    ASSERT_TRUE(scene.contains("match"));
    MatchSettings settings = ReadMatchSettings(scene, kAssets);

    const BoardTheme& theme = settings.board.boardTheme;
    // Two square sets of five names each make ten checks. A theme holds bare names, so
    // "square_light" is looked for as sprites/square_light.svg under the assets folder.
    for (const BoardTheme::SquareColours* set : {&theme.lightSquares, &theme.darkSquares}) {
        for (const std::string* name :
             {&set->normal, &set->legal, &set->selected, &set->moveFromHighlight, &set->moveToHighlight}) {
            EXPECT_TRUE(std::filesystem::exists(kAssets + "/sprites/" + *name + ".svg")) << *name;
        }
    }
    // Pieces are the renderer's glyph names.
    EXPECT_EQ(settings.board.pieceTheme.GetPieceSprite(Piece::Black | Piece::Knight), "piece_black_knight");
    EXPECT_EQ(settings.board.pieceTheme.GetPieceSprite(Piece::White | Piece::King), "piece_white_king");
    EXPECT_FLOAT_EQ(settings.board.moveAnimationSeconds, 0.15f);

    // The engine values come from the section the match names.
    const nlohmann::json& engine = scene[scene["match"].value("aiSettings", std::string("engine"))];
    // The fallbacks are false and -1, so when the section omits a key these lines check what
    // ReadMatchSettings leaves in the unset field.
    EXPECT_EQ(settings.ai.useThreading, engine.value("useThreading", false));
    EXPECT_EQ(settings.ai.searchTimeMillis, engine.value("searchTimeMillis", -1));
    // A book that is named but absent from disk does not fail the test.
    if (engine.contains("book") &&
        std::filesystem::exists(kAssets + "/" + engine["book"].get<std::string>())) {
        EXPECT_TRUE(settings.ai.book.has_value());
    }
}

TEST(MatchSettings, BadValuesKeepTheDefaults) {
    RuntimeTest::LogCapture logs;
    // Four values are refused here: text for a flag, a negative duration, a two-number offset and
    // a book path that climbs out of the assets folder. The sprite name and the search time beside
    // them must still be applied.
    nlohmann::json scene = nlohmann::json::parse(R"({
        "match": {"showLegalMoves": "yes", "moveAnimationSeconds": -1, "pieceOffset": [1, 2],
                  "boardTheme": {"lightSquares": {"legal": "my_legal"}}, "aiSettings": "bot"},
        "bot": {"searchTimeMillis": 250, "useBook": true, "book": "../../etc/passwd"}
    })");
    MatchSettings settings = ReadMatchSettings(scene, kAssets);
    EXPECT_TRUE(settings.board.showLegalMoves);
    EXPECT_FLOAT_EQ(settings.board.moveAnimationSeconds, 0.15f);
    EXPECT_EQ(settings.board.pieceOffset, BoardUISettings{}.pieceOffset);
    EXPECT_EQ(settings.board.boardTheme.lightSquares.legal, "my_legal");
    EXPECT_EQ(settings.board.boardTheme.lightSquares.normal, "square_light");  // untouched keys stay
    // 250 sits under "bot", so this also shows that aiSettings picks the section.
    EXPECT_EQ(settings.ai.searchTimeMillis, 250);
    EXPECT_FALSE(settings.ai.book.has_value());  // only files inside the assets folder
    EXPECT_EQ(logs.lines.size(), 4u);
}

TEST(MatchSettings, NumbersOutsideTheirFieldsRangeKeepTheDefaults) {
    RuntimeTest::LogCapture logs;
    // With no aiSettings key, the section named "engine" is read. 1e300 fits a double but not a
    // float (about 3.4e38), and 5000000000 exceeds 2147483647, the top of a 32-bit int. The 16 is
    // accepted although its neighbours are refused.
    nlohmann::json scene = nlohmann::json::parse(R"({
        "match": {"cameraSize": 1e300, "squareSortingOrder": -1e30},
        "engine": {"depth": 1e30, "searchTimeMillis": 5000000000, "maxBookPly": 16}
    })");
    const MatchSettings defaults;
    MatchSettings settings = ReadMatchSettings(scene, kAssets);
    EXPECT_EQ(settings.cameraSize, defaults.cameraSize);
    EXPECT_EQ(settings.board.squareSortingOrder, defaults.board.squareSortingOrder);
    EXPECT_EQ(settings.ai.depth, defaults.ai.depth);
    EXPECT_EQ(settings.ai.searchTimeMillis, defaults.ai.searchTimeMillis);
    EXPECT_EQ(settings.ai.maxBookPly, 16);
    EXPECT_EQ(logs.lines.size(), 4u);  // one warning per refused value
}

}  // namespace
}  // namespace Chess::Game
