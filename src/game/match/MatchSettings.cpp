/*
 * Turns the scene's JSON into the structs that the board view and the engine are built from.
 * ReadMatchSettings is the way in: it hands the "match" section to ReadBoardUISettings, then
 * follows the section name found in "aiSettings" to ReadAISettings. Each of the three starts from
 * a default-constructed struct and overwrites a field only when the scene gives a usable value, so
 * a partial scene still yields complete settings. A zero or negative board scale or animation time
 * is replaced with a warning, and loading goes on.
 */
#include "game/match/MatchSettings.h"

#include <fstream>
#include <sstream>

#include "runtime/Log.h"
#include "runtime/Resources.h"

namespace Chess::Game {

namespace {

using nlohmann::json;

// Copies json[key] into `out` when present and readable as T (a number in T's range).
template <typename T>
void Read(const json& object, const char* key, T& out) {
    Runtime::ReadValueOrWarn(object, key, out, "match");
}

// Reads into a vector first so that the count can be checked before `out` is touched. A missing
// key leaves the vector empty and returns without a word, and so does an empty array; [1, 2] is
// logged and ignored.
void ReadVec3(const json& object, const char* key, Runtime::Vec3& out) {
    std::vector<float> v;
    Read(object, key, v);
    if (v.empty()) return;
    if (v.size() != 3) {
        Runtime::LogWarning(std::string("scene value \"") + key + "\" ignored: three numbers expected");
        return;
    }
    out = {v[0], v[1], v[2]};
}

void ReadSquares(const json& object, const char* key, BoardTheme::SquareColours& out) {
    // The test for the key has to come first: `object` is const, and the const operator[] of
    // nlohmann::json must not be asked for a key that is absent.
    if (!object.is_object() || !object.contains(key)) return;
    const json& set = object[key];
    Read(set, "normal", out.normal);
    Read(set, "legal", out.legal);
    Read(set, "selected", out.selected);
    Read(set, "moveFromHighlight", out.moveFromHighlight);
    Read(set, "moveToHighlight", out.moveToHighlight);
}

void ReadPieces(const json& object, const char* key, PieceTheme::PieceSprites& out) {
    if (!object.is_object() || !object.contains(key)) return;
    const json& set = object[key];
    Read(set, "pawn", out.pawn);
    Read(set, "rook", out.rook);
    Read(set, "knight", out.knight);
    Read(set, "bishop", out.bishop);
    Read(set, "queen", out.queen);
    Read(set, "king", out.king);
}

}  // namespace

BoardUISettings ReadBoardUISettings(const json& match) {
    BoardUISettings settings;
    if (!match.is_object()) return settings;
    if (match.contains("boardTheme")) {
        ReadSquares(match["boardTheme"], "lightSquares", settings.boardTheme.lightSquares);
        ReadSquares(match["boardTheme"], "darkSquares", settings.boardTheme.darkSquares);
        Read(match["boardTheme"], "captureMarker", settings.boardTheme.captureMarker);
    }
    if (match.contains("pieceTheme")) {
        ReadPieces(match["pieceTheme"], "whitePieces", settings.pieceTheme.whitePieces);
        ReadPieces(match["pieceTheme"], "blackPieces", settings.pieceTheme.blackPieces);
    }
    Read(match, "showLegalMoves", settings.showLegalMoves);
    Read(match, "moveAnimationSeconds", settings.moveAnimationSeconds);
    // Checked after the read, so the stored time is positive whatever the scene gave: 0 and -1
    // both become 0.15, while 0.01 stays.
    if (settings.moveAnimationSeconds <= 0) {
        Runtime::LogWarning("scene value \"moveAnimationSeconds\" must be positive; 0.15 used");
        settings.moveAnimationSeconds = 0.15f;
    }
    ReadVec3(match, "pieceOffset", settings.pieceOffset);
    ReadVec3(match, "pieceScale", settings.pieceScale);
    Read(match, "pieceSpriteSize", settings.pieceSpriteSize);
    Read(match, "squareSortingOrder", settings.squareSortingOrder);
    return settings;
}

AISettings ReadAISettings(const json& engine, const std::string& assetsDir) {
    AISettings settings;
    if (!engine.is_object()) return settings;
    Read(engine, "depth", settings.depth);
    Read(engine, "useIterativeDeepening", settings.useIterativeDeepening);
    Read(engine, "useTranspositionTable", settings.useTranspositionTable);
    Read(engine, "useThreading", settings.useThreading);
    Read(engine, "useFixedDepthSearch", settings.useFixedDepthSearch);
    Read(engine, "searchTimeMillis", settings.searchTimeMillis);
    Read(engine, "endlessSearchMode", settings.endlessSearchMode);
    Read(engine, "clearTTEachMove", settings.clearTTEachMove);
    Read(engine, "useBook", settings.useBook);
    Read(engine, "maxBookPly", settings.maxBookPly);
    // The scene holds the mode as a number, so it is read through an int. Starting from the
    // default's own number means a missing key changes nothing.
    int promotions = static_cast<int>(settings.promotionsToSearch);
    Read(engine, "promotionsToSearch", promotions);
    // Only 0 to 2 are cast to the enum; with 3 or -1 the default mode stays, and nothing is logged
    // here.
    if (promotions >= 0 && promotions <= 2)
        settings.promotionsToSearch = static_cast<MoveGenerator::PromotionMode>(promotions);

    // The book is named by its file in the assets folder; a missing file leaves no book.
    std::string bookFile;
    Read(engine, "book", bookFile);
    if (!bookFile.empty()) {
        // The name is appended to assetsDir, and ".." could lead out of that folder. The test is
        // purely textual, so "book..txt" is refused too. front() relies on the check for an empty
        // name above.
        if (bookFile.find("..") != std::string::npos || bookFile.front() == '/') {
            Runtime::LogWarning("scene value \"book\" must name a file in the assets folder: " + bookFile);
        } else {
            // Binary mode keeps the bytes as they are in the file, with no newline translation on
            // platforms that do it.
            std::ifstream in(assetsDir + "/" + bookFile, std::ios::binary);
            if (in) {
                std::ostringstream text;
                text << in.rdbuf();
                settings.book = text.str();
            } else {
                Runtime::LogWarning("opening book not found: " + assetsDir + "/" + bookFile);
            }
        }
    }
    return settings;
}

MatchSettings ReadMatchSettings(const json& scene, const std::string& assetsDir) {
    MatchSettings settings;
    if (!scene.is_object()) return settings;
    const json match = scene.contains("match") ? scene["match"] : json::object();
    settings.board = ReadBoardUISettings(match);
    Read(match, "cameraSize", settings.cameraSize);
    Read(match, "boardScale", settings.boardScale);
    // CreateMatch uses this value as the board's x and y scale, where 0 would collapse the board
    // and a negative number would mirror it.
    if (settings.boardScale <= 0) {
        Runtime::LogWarning("scene value \"boardScale\" must be positive; 1 used");
        settings.boardScale = 1;
    }
    // The engine section is found by name, so one scene can hold several: "aiSettings":
    // "engineHard" reads scene["engineHard"], and without the key "engine" is used.
    std::string engineSection = "engine";
    Read(match, "aiSettings", engineSection);
    if (scene.contains(engineSection))
        settings.ai = ReadAISettings(scene[engineSection], assetsDir);
    else
        Runtime::LogWarning("scene has no engine section \"" + engineSection + "\"; engine defaults used");
    return settings;
}

}  // namespace Chess::Game
