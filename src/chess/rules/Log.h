#pragma once
// The chess code's own log sink. It sits below the runtime, so it cannot use the
// game's logger; the app routes these plain lines into its engine log with SetLogSink.
#include <functional>
#include <string_view>

namespace Chess {

using LogSink = std::function<void(std::string_view line)>;

// Writes one plain line (no trailing newline needed) to the current sink;
// standard error by default. Safe to call from any thread.
void Log(std::string_view line);

// Replaces the sink; an empty function restores the standard-error default.
void SetLogSink(LogSink sink);

}  // namespace Chess
