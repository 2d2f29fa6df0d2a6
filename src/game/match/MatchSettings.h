#pragma once
// The match's editor-set values from the scene data (assets/scene.json): the board view's
// look and timing from the "match" section, and the engine settings from the section the
// match names in "aiSettings" ("engine" by default). Missing keys keep their defaults;
// values of the wrong type are logged and ignored.
#include <string>

#include <nlohmann/json.hpp>

#include "chess/ai/AISettings.h"
#include "game/match/BoardUI.h"

namespace Chess::Game {

struct MatchSettings {
    BoardUISettings board;
    AISettings ai;
    // Camera orthographic size during play.
    float cameraSize = 10;
    // Scale of the board object: 1 is one world unit per square.
    float boardScale = 1;
};

// Reads the whole scene document. `assetsDir` resolves the opening book's file name.
MatchSettings ReadMatchSettings(const nlohmann::json& scene, const std::string& assetsDir);
BoardUISettings ReadBoardUISettings(const nlohmann::json& match);
AISettings ReadAISettings(const nlohmann::json& engine, const std::string& assetsDir);

}  // namespace Chess::Game
