/*
 * Passes log lines to one replaceable sink, or to standard error while none is set, with a mutex
 * guarding both use and replacement.
 */
#include "chess/rules/Log.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace Chess {
namespace {
std::mutex& SinkMutex() {
    static std::mutex mutex;
    return mutex;
}
LogSink& Sink() {
    static LogSink sink;
    return sink;
}
}  // namespace

void Log(std::string_view line) {
    // Held while the sink runs, so a sink must not call Log or SetLogSink itself.
    std::lock_guard lock(SinkMutex());
    if (Sink()) {
        Sink()(line);
        return;
    }
    std::string text(line);
    text.push_back('\n');
    std::fputs(text.c_str(), stderr);
}

void SetLogSink(LogSink sink) {
    std::lock_guard lock(SinkMutex());
    Sink() = std::move(sink);
}

}  // namespace Chess
