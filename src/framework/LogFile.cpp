/*
 * Appends lines to a size-limited log and shifts full files into numbered backups. WriteLine holds
 * the mutex through the size check, Rotate and the write, so Rotate counts on its caller for the
 * lock and an open file. While _file is null, lines are dropped.
 */
#include "framework/LogFile.h"

#include <filesystem>
#include <system_error>

namespace Torvan {
namespace fs = std::filesystem;

LogFile::LogFile(std::string path, size_t maxBytes, int keepFiles)
    : _path(std::move(path)), _maxBytes(maxBytes), _keepFiles(keepFiles < 0 ? 0 : keepFiles) {
    std::error_code ec;
    fs::path parent = fs::path(_path).parent_path();
    if (!parent.empty()) fs::create_directories(parent, ec);
    _file = std::fopen(_path.c_str(), "ab");
    if (_file) {
        // Appending keeps earlier content, so the count starts from the size on disk.
        auto size = fs::file_size(_path, ec);
        _size = ec ? 0 : static_cast<size_t>(size);
    }
}

LogFile::~LogFile() {
    if (_file) std::fclose(_file);
}

void LogFile::Rotate() {
    std::fclose(_file);
    _file = nullptr;
    std::error_code ec;
    if (_keepFiles == 0) {
        fs::remove(_path, ec);
    } else {
        fs::remove(_path + "." + std::to_string(_keepFiles), ec);
        // Highest number first, so no backup is overwritten before it moves: keeping 3, .3 is
        // deleted, .2 becomes .3, .1 becomes .2.
        for (int i = _keepFiles - 1; i >= 1; --i) {
            std::string from = _path + "." + std::to_string(i);
            if (fs::exists(from, ec)) fs::rename(from, _path + "." + std::to_string(i + 1), ec);
        }
        fs::rename(_path, _path + ".1", ec);
    }
    _file = std::fopen(_path.c_str(), "wb");
    _size = 0;
}

void LogFile::WriteLine(std::string_view line) {
    std::lock_guard lock(_mutex);
    if (!_file) return;
    // The 1 is the newline. An empty file accepts even an oversized line, which rotation couldn't
    // make fit.
    if (_size > 0 && _size + line.size() + 1 > _maxBytes) {
        Rotate();
        if (!_file) return;
    }
    std::fwrite(line.data(), 1, line.size(), _file);
    std::fputc('\n', _file);
    std::fflush(_file);
    _size += line.size() + 1;
}

}  // namespace Torvan
