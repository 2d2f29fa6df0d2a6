#include "framework/Debug.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>

#include "framework/LogFile.h"

namespace Torvan {

#if defined(__ANDROID__) || defined(TORVAN_PLATFORM_IPHONE)
bool Debug::IsPhonePlatform = true;
#else
bool Debug::IsPhonePlatform = false;
#endif

namespace {

std::mutex& OutputMutex() {
    static std::mutex m;
    return m;
}
Debug::Sink& CustomSink() {
    static Debug::Sink sink;
    return sink;
}
std::unique_ptr<LogFile>& File() {
    static std::unique_ptr<LogFile> file;
    return file;
}

const char* ChannelTag(LogChannel channel) {
    switch (channel) {
        case LogChannel::Warning:
            return "W";
        case LogChannel::Error:
            return "E";
        default:
            return "I";
    }
}

std::string Timestamp() {
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
    return buf;
}

}  // namespace

void Debug::Write(LogChannel channel, std::string_view text, const void* context) {
    Sink sink;
    {
        std::lock_guard lock(OutputMutex());
        sink = CustomSink();
    }
    if (sink) {
        sink(channel, text, context);
        return;
    }
    WriteDefault(channel, text);
}

void Debug::WriteDefault(LogChannel channel, std::string_view text) {
    std::string line;
    line.reserve(text.size() + 40);
    line += Timestamp();
    line += ' ';
    line += ChannelTag(channel);
    line += ' ';
    line += text;
    std::lock_guard lock(OutputMutex());
    std::fprintf(stderr, "%s\n", line.c_str());
    if (File()) File()->WriteLine(line);
}

bool Debug::IsMuted(std::string_view log) {
    for (const auto& prefix : _mutedPrefixes) {
        if (log.substr(0, prefix.size()) == prefix) return true;
    }
    return false;
}

void Debug::Log(std::string_view message, LogLevel level, const void* context) {
    if (DisableAllLogs || IsMuted(message)) return;
    bool phone = IsPhonePlatform;
    switch (level) {
        case LogLevel::Message:
            if (EnableAllLogs || !phone) Log(message, context);
            break;
        case LogLevel::Info:
            if (EnableAllLogs || !phone) LogInfo(message, context);
            break;
        case LogLevel::ErrorEditorOnly:
            if (phone) {
                LogWarning(message, context);
            } else {
                LogError(message, context);
            }
            break;
        case LogLevel::Warning:
            LogWarning(message, context);
            break;
        case LogLevel::Error:
            LogError(message, context);
            break;
        default:
            break;
    }
}

void Debug::Log(std::string_view message, const void* context) {
    Write(LogChannel::Normal, message, context);
}

void Debug::LogInfo(std::string_view message, const void* context) {
    std::string text = "<color=cyan>";
    text += message;
    text += "</color>";
    Write(LogChannel::Normal, text, context);
}

void Debug::LogWarning(std::string_view message, const void* context) {
    Write(LogChannel::Warning, message, context);
}

void Debug::LogError(std::string_view message, const void* context) {
    Write(LogChannel::Error, message, context);
}

Debug::Sink Debug::SetSink(Sink sink) {
    std::lock_guard lock(OutputMutex());
    Sink previous = std::move(CustomSink());
    CustomSink() = std::move(sink);
    return previous;
}

bool Debug::OpenLogFile(const std::string& dir, size_t maxBytes, int keepFiles) {
    auto file = std::make_unique<LogFile>((std::filesystem::path(dir) / "chesspuzzle.log").string(), maxBytes,
                                          keepFiles);
    if (!file->IsOpen()) return false;
    std::lock_guard lock(OutputMutex());
    File() = std::move(file);
    return true;
}

void Debug::CloseLogFile() {
    std::lock_guard lock(OutputMutex());
    File().reset();
}

}  // namespace Torvan
