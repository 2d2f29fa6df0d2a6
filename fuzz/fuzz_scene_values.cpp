// The scene values file: any file content is read (or refused and logged) without harm, and
// every dotted lookup into it answers with a value or the fallback. The first line also goes
// through the resource-name guard, which must refuse anything absolute or climbing out.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "runtime/Resources.h"

using Runtime::Resources;

namespace {

const std::filesystem::path& Root() {
    static const std::filesystem::path root = [] {
        auto dir = std::filesystem::temp_directory_path() / ("chesspuzzle-fuzz-scene-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        Resources::SetRoot(dir.string());
        return dir;
    }();
    return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(FuzzText(data, size));
    {
        std::ofstream out(Root() / "scene.json", std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    Resources::ReloadSceneValues();
    const nlohmann::json& values = Resources::SceneValues();
    FUZZ_CHECK(values.is_object() || values.is_array() || values.is_primitive(), text);

    // Lookups by the keys the game uses and by the input's own first line.
    const std::string firstLine = text.substr(0, text.find('\n'));
    for (const std::string& path : {std::string("backend.port"), std::string("backend"), std::string(""),
                                    std::string("."), std::string("a..b"), firstLine}) {
        (void)Resources::Find(path);
        (void)Resources::Value<int>(path, 7);
        (void)Resources::Value<std::string>(path, "fallback");
        (void)Resources::Value<double>(path, 0.5);
        (void)Resources::Value<bool>(path, false);
    }
    if (values.is_object() && values.contains("backend") && !values["backend"].is_object()) {
        FUZZ_CHECK(Resources::Value<int>("backend.port", 7) == 7, text);
    }

    if (Resources::IsSafeName(firstLine)) {
        std::filesystem::path name(firstLine);
        FUZZ_CHECK(!name.is_absolute(), firstLine);
        for (const auto& part : name) FUZZ_CHECK(part != "..", firstLine);
    }
    return 0;
}
