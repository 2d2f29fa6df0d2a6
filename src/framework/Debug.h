#pragma once
// The application's logger. Lines are filtered by level and platform, then written to the
// platform log, which has three channels (normal, warning, error). On the desktop the platform
// log is standard error plus a size-limited rotating file in the data folder.
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace Torvan {

enum class LogLevel : int { Message = 0, Info = 1, ErrorEditorOnly = 2, Warning = 3, Error = 4 };

enum class LogChannel : int { Normal = 0, Warning = 1, Error = 2 };

// The text form of any loggable value.
template <class T>
std::string LogText(const T& value) {
    if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        return std::string(std::string_view(value));
    } else if constexpr (std::is_same_v<T, bool>) {
        return value ? "True" : "False";
    } else {
        std::ostringstream out;
        out << value;
        return out.str();
    }
}

class Debug {
public:
    // Where the platform log goes. `context` is the optional scene object given by the caller.
    using Sink = std::function<void(LogChannel channel, std::string_view text, const void* context)>;

    static inline bool DisableAllLogs = false;
    static inline bool EnableAllLogs = false;

    // True on Android or iPhone builds. Decided by the build; tests may change it to check
    // the phone rules on the desktop.
    static bool IsPhonePlatform;

    // Filtered entry point.
    static void Log(std::string_view message, LogLevel level, const void* context = nullptr);
    template <class T>
    requires(!std::is_convertible_v<const T&, std::string_view>) static void Log(
        const T& message, LogLevel level, const void* context = nullptr) {
        Log(std::string_view(LogText(message)), level, context);
    }

    // Unfiltered writes to the platform log.
    static void Log(std::string_view message, const void* context = nullptr);
    static void LogInfo(std::string_view message, const void* context = nullptr);
    static void LogWarning(std::string_view message, const void* context = nullptr);
    static void LogError(std::string_view message, const void* context = nullptr);

    static bool IsMuted(std::string_view log);
    static std::vector<std::string>& MutedPrefixes() { return _mutedPrefixes; }

    // Replaces the platform log (tests capture lines this way); returns the previous sink.
    // An empty sink restores the default (standard error and the log file).
    static Sink SetSink(Sink sink);
    // Writes one line to the default platform log (standard error and the log file), for a
    // sink that watches the lines and passes them on.
    static void WriteDefault(LogChannel channel, std::string_view text);

    // Starts writing the platform log to `<dir>/chesspuzzle.log`, rotated when it passes
    // `maxBytes` (keeps `keepFiles` older files). Returns false when the file cannot be opened.
    static bool OpenLogFile(const std::string& dir, size_t maxBytes = 1 << 20, int keepFiles = 3);
    static void CloseLogFile();

    // How the default platform log writes a text for people: without rich-text tags
    // (<color=...>, <b>, <i>, <size=...>) and with a JSON document that spans several lines
    // written on one line. Sinks set with SetSink get the text as logged.
    static std::string ReadableText(std::string_view text);
    // The console's form of a line: a line longer than `maxChars` keeps its start and says
    // how much was left out and where the whole line is (the log file keeps it whole).
    static std::string ConsoleText(std::string_view line, size_t maxChars, std::string_view filePath);
    static constexpr size_t kConsoleMaxChars = 2000;

private:
    static void Write(LogChannel channel, std::string_view text, const void* context);
    static inline std::vector<std::string> _mutedPrefixes;
};

}  // namespace Torvan
