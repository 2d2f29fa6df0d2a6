/*
 * Connects the chess and runtime logs to the framework logger, chooses where a run saves its
 * state, and hands out scene sections as JSON text. Chess lines go through the runtime's log, so
 * both sources share one severity mapping. Folder set-up falls back to memory instead of failing,
 * and the caller learns of it from the empty return value.
 */
#include "app/AppSetup.h"

#include <nlohmann/json.hpp>

#include "chess/rules/Log.h"
#include "framework/Debug.h"
#include "framework/Prefs.h"
#include "platform/Platform.h"
#include "platform/qt/QtServices.h"
#include "platform/sqlite/SqliteKeyValueStore.h"
#include "runtime/Log.h"
#include "runtime/Resources.h"

namespace App {

void RouteLogs() {
    Runtime::SetLogSink([](Runtime::LogSeverity severity, std::string_view message) {
        // Info, like whatever is neither Warning nor Error, is logged as a plain Message.
        Torvan::LogLevel level = Torvan::LogLevel::Message;
        if (severity == Runtime::LogSeverity::Warning) level = Torvan::LogLevel::Warning;
        if (severity == Runtime::LogSeverity::Error) level = Torvan::LogLevel::Error;
        Torvan::Debug::Log(message, level);
    });
    // The chess code's plain lines are the engine log, which is part of the runtime's log.
    Chess::SetLogSink([](std::string_view line) { Runtime::Log(Runtime::LogSeverity::Info, line); });
}

std::string SetUpDataFolder(const std::string& dataDirOption) {
    // The local store is the SQLite file; the framework only knows the store interface.
    Torvan::LocalStore::SetOpener(
        [](const std::string& path, const std::function<void(const std::string&)>& onError)
            -> std::shared_ptr<Platform::KeyValueStore> {
            return Platform::SqliteKeyValueStore::Open(path, onError);
        });
    std::string dir = PlatformQt::ResolveDataDir(dataDirOption);
    if (dir.empty()) {
        Torvan::Debug::Log("[App] The data folder " +
                               (dataDirOption.empty() ? std::string("(default)") : dataDirOption) +
                               " cannot be created; nothing will be saved in this run",
                           Torvan::LogLevel::Error);
        // The early return skips the log file and OpenIn, as both need a folder.
        Platform::SetDataDir("");
        Torvan::LocalStore::Use(std::make_shared<Platform::MemoryKeyValueStore>());
        return {};
    }
    Platform::SetDataDir(dir);
    // Without a log file the run goes on, and the store still opens in the folder.
    if (!Torvan::Debug::OpenLogFile(dir + "/logs")) {
        Torvan::Debug::Log("[App] The log file in " + dir + "/logs cannot be opened",
                           Torvan::LogLevel::Warning);
    }
    Torvan::LocalStore::OpenIn(dir);
    return dir;
}

std::string SceneValues(const std::string& section) {
    const nlohmann::json* values = Runtime::Resources::Find(section);
    // An array or a plain value counts as missing, so the text is a JSON object in every case.
    if (!values || !values->is_object()) return "{}";
    return values->dump();
}

}  // namespace App
