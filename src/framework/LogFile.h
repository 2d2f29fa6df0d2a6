#pragma once
// A log file that rotates when it grows past a size limit: name.log becomes name.log.1,
// name.log.1 becomes name.log.2, and so on up to the number of files kept.
//
// A long line (a level pack, a settings document) is written whole once: when the same text
// comes again, at this start or a later one, the file gets its beginning and its digest instead.
// The digests of what the current file holds whole are kept beside it (name.log.long) and
// forgotten when it rotates, so the whole text is always in the current file or a rotated one.
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace Torvan {

class LogFile {
public:
    LogFile(std::string path, size_t maxBytes, int keepFiles);
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    bool IsOpen() const { return _file != nullptr; }
    // Lines whose text (past `textStart`, after the time stamp and channel) is longer than this
    // are written whole once.
    static constexpr size_t LongLine = 4096;
    // How much of a long line's text is written again.
    static constexpr size_t LongLineHead = 300;

    // Appends one line (a newline is added) and flushes it. `textStart`: where the line's text
    // begins, after what differs from one writing of the same text to the next.
    void WriteLine(std::string_view line, size_t textStart = 0);
    // The digest a long text goes by (16 hex digits).
    static std::string Digest(std::string_view text);
    const std::string& Path() const { return _path; }

private:
    void Rotate();
    void Append(std::string_view line);

    std::mutex _mutex;
    std::string _path;
    size_t _maxBytes;
    int _keepFiles;
    size_t _size = 0;
    std::FILE* _file = nullptr;
    std::set<std::string> _wholeDigests;  // long texts the current file holds whole
};

}  // namespace Torvan
