#pragma once
// The backend's reply to the level request: the ordered level list and the highest level the
// player has reached.
#include <cstdint>
#include <vector>

#include "framework/Json.h"
#include "game/levels/Level.h"

namespace Chess::Game {

struct LevelWrapper {
    std::vector<Level> levels;  // in play order; empty when absent
    int32_t levelReached = 0;   // 1-based
    TORVAN_RECORD(LevelWrapper, levels, levelReached)
};

}  // namespace Chess::Game

// A level on the wire: "Fen" and "MoveLimit" are read; "Index" and "State" may be present and
// are ignored, since the level service numbers the levels and decides their states itself.
template <>
struct Torvan::Json::Codec<Chess::Game::Level> {
    static Value Write(const Chess::Game::Level& level) {
        Value object = Value::object();
        object["Index"] = level.Index;
        object["Fen"] = level.Fen;
        object["MoveLimit"] = level.MoveLimit;
        object["State"] = static_cast<int32_t>(level.State);
        return object;
    }
    static void Read(const Value& v, Chess::Game::Level& level, std::string_view path) {
        if (v.is_null()) return;
        if (!v.is_object()) Detail::Fail(path, "object", v);
        if (const Value* fen = Detail::Find(v, "Fen"))
            Codec<std::string>::Read(*fen, level.Fen, Detail::Join(path, "Fen"));
        if (const Value* limit = Detail::Find(v, "MoveLimit"))
            Codec<int32_t>::Read(*limit, level.MoveLimit, Detail::Join(path, "MoveLimit"));
    }
};
