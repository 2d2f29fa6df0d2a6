#pragma once
// A data folder of its own for the tests of money for play: the shipped server files beside a
// level pack of back-rank mates, so that a test proves as many level wins as it needs without
// depending on the shipped pack. Each level: white Ra1 and Kg1, black Kg8 behind its pawns
// f7 g7 h7, two moves allowed; Ra8 mates at once, and Ra2 Kh8 Ra8 is a second game that mates.
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace ServerTest {

class PlayData {
public:
    explicit PlayData(int levels = 12) {
        namespace fs = std::filesystem;
        static int made = 0;
        root = fs::temp_directory_path() /
               ("server-play-" + std::to_string(getpid()) + "-" + std::to_string(made++));
        fs::remove_all(root);
        fs::create_directories(root);
        fs::copy(fs::path(CHESSPUZZLE_ASSETS_DIR) / "server", root / "server", fs::copy_options::recursive);
        nlohmann::json pack = nlohmann::json::array();
        for (int i = 0; i < levels; ++i) pack.push_back({{"Fen", "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1"}, {"MoveLimit", 2}});
        std::ofstream(root / "levels.json") << nlohmann::json{{"levels", pack}}.dump();
    }
    ~PlayData() {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    PlayData(const PlayData&) = delete;
    PlayData& operator=(const PlayData&) = delete;

    // A won game of `level` (1-based): the mate at once, or (second) the mate in two.
    static nlohmann::json Proof(int level, bool second = false) {
        return {{"level", level},
                {"moves", second ? nlohmann::json{"a1a2", "g8h8", "a2a8"} : nlohmann::json{"a1a8"}}};
    }

    std::filesystem::path root;
};

}  // namespace ServerTest
