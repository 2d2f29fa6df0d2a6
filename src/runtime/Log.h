#pragma once
// The runtime's own log sink. The runtime sits below the framework's logger, so it writes
// here; the app routes this sink into the framework logger at start-up. Default: standard error.
#include <functional>
#include <string>
#include <string_view>

namespace Runtime {

enum class LogSeverity { Debug = 0, Info = 1, Warning = 2, Error = 3 };

using LogSink = std::function<void(LogSeverity, std::string_view)>;

// Replaces the sink; an empty function restores the standard-error sink.
void SetLogSink(LogSink sink);

// Writes one line through the current sink. Safe from any thread; a sink that throws is ignored.
void Log(LogSeverity severity, std::string_view message);

inline void LogError(std::string_view message) { Log(LogSeverity::Error, message); }
inline void LogWarning(std::string_view message) { Log(LogSeverity::Warning, message); }
inline void LogInfo(std::string_view message) { Log(LogSeverity::Info, message); }

const char* SeverityName(LogSeverity severity);

}  // namespace Runtime
