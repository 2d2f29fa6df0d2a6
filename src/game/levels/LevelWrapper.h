#pragma once
// The backend's reply to the level request: the ordered level list and the highest level the
// player has reached.
#include <cstdint>
#include <vector>

#include "framework/Json.h"
#include "game/match/Level.h"

namespace Chess::Game {

struct LevelWrapper {
    std::vector<Level> levels;  // in play order; empty when absent
    int32_t levelReached = 0;   // 1-based
    TORVAN_RECORD(LevelWrapper, levels, levelReached)
};

}  // namespace Chess::Game

// A level on the wire: "Fen" and "MoveLimit" are read; "Index" and "State" may be present and
// are ignored, since the level service numbers the levels and decides their states itself.
// A "Fen" that is not text reads as no position and a "MoveLimit" that is not a 32-bit integer
// as no move, so the level service drops that one level (and logs it) instead of the whole
// list failing to read.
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
            level.Fen = fen->is_string() ? fen->get<std::string>() : "";
        if (const Value* limit = Detail::Find(v, "MoveLimit")) {
            try {
                Codec<int32_t>::Read(*limit, level.MoveLimit, Detail::Join(path, "MoveLimit"));
            } catch (const ReadError&) {
                level.MoveLimit = 0;
            }
        }
    }
};
