#pragma once
// A log file that rotates when it grows past a size limit: name.log becomes name.log.1,
// name.log.1 becomes name.log.2, and so on up to the number of files kept.
#include <cstdio>
#include <mutex>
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
    // Appends one line (a newline is added) and flushes it.
    void WriteLine(std::string_view line);
    const std::string& Path() const { return _path; }

private:
    void Rotate();

    std::mutex _mutex;
    std::string _path;
    size_t _maxBytes;
    int _keepFiles;
    size_t _size = 0;
    std::FILE* _file = nullptr;
};

}  // namespace Torvan
