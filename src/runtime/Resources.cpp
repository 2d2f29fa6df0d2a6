/*
 * Maps relative resource names onto files under one root folder and serves dotted-path lookups
 * into the scene document there. The file lookups pass a name through IsSafeName before touching
 * the disk. The root and the parsed scene document live in two function-local statics; the
 * document is parsed on first use and kept until SetRoot or ReloadSceneValues drops it. References
 * and pointers into it, including those from Find, must not be held across either call.
 */
#include "runtime/Resources.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "runtime/Log.h"

#ifndef CHESSPUZZLE_ASSETS_DIR
#define CHESSPUZZLE_ASSETS_DIR "assets"
#endif

namespace Runtime {

namespace {

std::string& RootSlot() {
    static std::string root = CHESSPUZZLE_ASSETS_DIR;
    return root;
}

std::optional<nlohmann::json>& SceneSlot() {
    static std::optional<nlohmann::json> values;
    return values;
}

}  // namespace

void Resources::SetRoot(std::string path) {
    RootSlot() = std::move(path);
    SceneSlot().reset();
}

const std::string& Resources::Root() { return RootSlot(); }

bool Resources::IsSafeName(std::string_view name) {
    if (name.empty() || name.find('\0') != std::string_view::npos) return false;
    // On Windows a path such as "C:x" has a root name without being absolute, and "\x" has only a
    // root directory, so all three tests are needed.
    std::filesystem::path p{std::string(name)};
    if (p.is_absolute() || p.has_root_name() || p.has_root_directory()) return false;
    // Compares whole path parts: "a..b" passes, while "levels/../x" is refused even though it
    // would stay inside the root.
    for (const auto& part : p)
        if (part == "..") return false;
    return true;
}

bool Resources::Exists(std::string_view name) {
    if (!IsSafeName(name)) return false;
    // With an error code, a file system failure yields false instead of an exception.
    std::error_code ec;
    return std::filesystem::is_regular_file(std::filesystem::path(Root()) / std::string(name), ec);
}

std::optional<std::string> Resources::LoadText(std::string_view name) {
    if (!IsSafeName(name)) {
        LogWarning("resource name refused: " + std::string(name));
        return std::nullopt;
    }
    std::filesystem::path path = std::filesystem::path(Root()) / std::string(name);
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        LogWarning("resource not found: " + std::string(name));
        return std::nullopt;
    }
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::optional<std::string> Resources::SpritePath(std::string_view name) {
    for (const char* ext : {".svg", ".png"}) {
        std::string rel = "sprites/" + std::string(name) + ext;
        if (Exists(rel)) return (std::filesystem::path(Root()) / rel).string();
    }
    return std::nullopt;
}

const nlohmann::json& Resources::SceneValues() {
    auto& slot = SceneSlot();
    if (!slot) {
        Common::Result<nlohmann::json> read = ReadSceneFile((std::filesystem::path(Root()) / "scene.json").string());
        if (read) {
            slot = std::move(*read);
        } else {
            LogError("scene.json cannot be read: " + read.Error());
            // Caching the empty object means a bad file is read and logged once, not on every
            // lookup.
            slot = nlohmann::json::object();
        }
    }
    return *slot;
}

Common::Result<nlohmann::json> Resources::ReadSceneFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Common::Fail("cannot open " + path);
    std::ostringstream text;
    text << in.rdbuf();
    nlohmann::json document;
    try {
        document = nlohmann::json::parse(text.str());
    } catch (const std::exception& e) {
        return Common::Fail(path + " is not JSON: " + e.what());
    }
    if (!document.is_object()) return Common::Fail(path + " is not a JSON object");
    return document;
}

void Resources::ReloadSceneValues() { SceneSlot().reset(); }

const nlohmann::json* Resources::Find(std::string_view path) {
    const nlohmann::json* node = &SceneValues();
    std::size_t start = 0;
    // For "backend.port" the dot is at 7, so "backend" is looked up, then "port" from 8. An empty
    // path or a trailing dot looks up an empty key.
    while (start <= path.size()) {
        std::size_t dot = path.find('.', start);
        std::string key(path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (!node->is_object()) return nullptr;
        auto it = node->find(key);
        if (it == node->end()) return nullptr;
        node = &*it;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return node;
}

}  // namespace Runtime
