/*
 * Passes each message to one process-wide sink, kept in a shared slot behind a mutex, and falls
 * back to standard error when no sink is set or the sink throws.
 */
#include "runtime/Log.h"

#include <cstdio>
#include <memory>
#include <mutex>

namespace Runtime {
namespace {

std::mutex& SinkMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<const LogSink>& SinkSlot() {
    static std::shared_ptr<const LogSink> slot;
    return slot;
}

void WriteStandardError(LogSeverity severity, std::string_view message) {
    // The precision argument bounds the read, since a string_view need not end in a zero byte.
    std::fprintf(stderr, "[%s] %.*s\n", SeverityName(severity), static_cast<int>(message.size()),
                 message.data());
}

}  // namespace

const char* SeverityName(LogSeverity severity) {
    switch (severity) {
        case LogSeverity::Debug: return "debug";
        case LogSeverity::Info: return "info";
        case LogSeverity::Warning: return "warning";
        case LogSeverity::Error: return "error";
    }
    return "?";
}

void SetLogSink(LogSink sink) {
    std::shared_ptr<const LogSink> next;
    // An empty function leaves the pointer null, which Log takes as the default sink.
    if (sink) next = std::make_shared<const LogSink>(std::move(sink));
    std::lock_guard lock(SinkMutex());
    SinkSlot() = std::move(next);
}

void Log(LogSeverity severity, std::string_view message) {
    std::shared_ptr<const LogSink> sink;
    {
        // Copy under the lock and call outside it, so a sink may itself log or swap the sink.
        std::lock_guard lock(SinkMutex());
        // This copy keeps the sink alive through the call even if SetLogSink replaces it
        // meanwhile.
        sink = SinkSlot();
    }
    if (!sink) {
        WriteStandardError(severity, message);
        return;
    }
    try {
        (*sink)(severity, message);
    } catch (...) {
        WriteStandardError(severity, message);
    }
}

}  // namespace Runtime
