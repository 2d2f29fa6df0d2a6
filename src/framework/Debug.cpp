/*
 * Filters log messages by level and platform, then sends them to a replaceable sink or, when none
 * is set, to standard error and an optional log file. The levelled Log drops a message or hands it
 * to a channel method, and those methods meet in Write, which picks the destination. WriteDefault
 * adds the time and channel tag and makes the text readable. One mutex guards the sink, the file
 * and the default output; the filter flags and muted prefixes are read without it.
 */
#include "framework/Debug.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>

#include <nlohmann/json.hpp>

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
    // The remainder is the part within the second: 1234567 ms since the epoch gives .567.
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
    return buf;
}

// The rich-text tags that product texts carry for the game's own console; they mean nothing
// in a terminal or a file.
bool IsRichTextTag(std::string_view text, size_t at, size_t& length) {
    static constexpr std::string_view kTags[] = {"color", "size", "material", "quad", "b", "i"};
    // The caller passes the index of a '<', so p is at most text.size() and the substr below
    // cannot throw, even when that '<' ends the text.
    size_t p = at + 1;
    if (p < text.size() && text[p] == '/') ++p;
    for (std::string_view tag : kTags) {
        if (text.substr(p, tag.size()) != tag) continue;
        size_t q = p + tag.size();
        // The name must be followed by '>' or '=': "<b>" matches with length 3, while "<bold>"
        // stays in the text.
        if (q < text.size() && text[q] == '>') {
            length = q + 1 - at;
            return true;
        }
        if (q < text.size() && text[q] == '=') {
            size_t close = text.find('>', q);
            size_t nextOpen = text.find('<', q);
            // Another '<' before the '>' means this tag was not closed, so it is kept. With no
            // further '<', nextOpen is npos, which is larger than a found position.
            if (close != std::string_view::npos && close < nextOpen) {
                length = close + 1 - at;
                return true;
            }
        }
    }
    return false;
}

std::string StripRichText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        size_t length = 0;
        if (text[i] == '<' && IsRichTextTag(text, i, length)) {
            i += length;
            continue;
        }
        out += text[i++];
    }
    return out;
}

// A text whose tail from its first '{' or '[' is one JSON document spread over several lines
// gets that document on one line; any other text is kept.
std::string OneLineJson(std::string text) {
    if (text.find('\n') == std::string::npos) return text;
    size_t start = text.find_first_of("{[");
    if (start == std::string::npos) return text;
    // With exceptions off, bad input gives a discarded value. The document must reach the end of
    // the text, so words after its last bracket leave the whole text unchanged.
    auto doc = nlohmann::ordered_json::parse(text.begin() + static_cast<std::ptrdiff_t>(start), text.end(), nullptr,
                                             false);
    if (doc.is_discarded()) return text;
    std::string prefix = text.substr(0, start);
    while (!prefix.empty() && (prefix.back() == '\n' || prefix.back() == '\r' || prefix.back() == ' '))
        prefix.pop_back();
    // Only a one-line prefix is joined: "Reply:" on the line above a document ends up before it,
    // separated by one space.
    if (prefix.find('\n') != std::string::npos) return text;
    if (!prefix.empty()) prefix += ' ';
    return prefix + doc.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

std::string Debug::ReadableText(std::string_view text) { return OneLineJson(StripRichText(text)); }

std::string Debug::ConsoleText(std::string_view line, size_t maxChars, std::string_view filePath) {
    if (line.size() <= maxChars || filePath.empty()) return std::string(line);
    // maxChars is below line.size() here, so line[keep] is in range. A 2500-byte ASCII line with a
    // limit of 2000 keeps 300 bytes and reports 2200 more.
    size_t keep = std::min<size_t>(300, maxChars);
    // Cut on a character boundary: never inside a UTF-8 sequence.
    while (keep > 0 && (static_cast<unsigned char>(line[keep]) & 0xC0) == 0x80) --keep;
    std::string out(line.substr(0, keep));
    out += " ... (";
    out += std::to_string(line.size() - keep);
    out += " more characters in ";
    out += filePath;
    out += ")";
    return out;
}

void Debug::Write(LogChannel channel, std::string_view text, const void* context) {
    Sink sink;
    {
        std::lock_guard lock(OutputMutex());
        // The sink is copied under the lock and called after its release, because the mutex is not
        // recursive and a sink may log again or call WriteDefault. Another thread may therefore
        // still be running the old sink just after SetSink returns.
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
    const size_t textStart = line.size();
    line += ReadableText(text);
    // Held over both outputs, so lines keep the same order in each and the file cannot be closed
    // between the check and the write.
    std::lock_guard lock(OutputMutex());
    const std::string console = ConsoleText(line, kConsoleMaxChars, File() ? File()->Path() : std::string());
    std::fprintf(stderr, "%s\n", console.c_str());
    if (File()) File()->WriteLine(line, textStart);
}

bool Debug::IsMuted(std::string_view log) {
    for (const auto& prefix : _mutedPrefixes) {
        // A message shorter than the prefix cannot match; an empty prefix mutes everything.
        if (log.substr(0, prefix.size()) == prefix) return true;
    }
    return false;
}

void Debug::Log(std::string_view message, LogLevel level, const void* context) {
    if (DisableAllLogs || IsMuted(message)) return;
    bool phone = IsPhonePlatform;
    switch (level) {
        case LogLevel::Message:
            // On a phone this level and Info pass only with EnableAllLogs; DisableAllLogs is
            // tested earlier and wins over it.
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
    // A custom sink receives these colour tags; the default output strips them again.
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
    // The new file is tried before the current one is replaced, so a failure leaves logging as it
    // was.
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
