#include "framework/LogFile.h"

#include <filesystem>
#include <fstream>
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
        auto size = fs::file_size(_path, ec);
        _size = ec ? 0 : static_cast<size_t>(size);
    }
    // What the file holds whole from earlier starts (none when the file is new).
    if (_size > 0) {
        std::ifstream digests(_path + ".long");
        for (std::string digest; std::getline(digests, digest);)
            if (!digest.empty()) _wholeDigests.insert(digest);
    } else {
        fs::remove(_path + ".long", ec);
    }
}

std::string LogFile::Digest(std::string_view text) {
    // FNV-1a, 64 bits: enough to tell texts of one log apart.
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    static const char* hex = "0123456789abcdef";
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i, hash >>= 4) out[static_cast<size_t>(i)] = hex[hash & 15];
    return out;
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
        for (int i = _keepFiles - 1; i >= 1; --i) {
            std::string from = _path + "." + std::to_string(i);
            if (fs::exists(from, ec)) fs::rename(from, _path + "." + std::to_string(i + 1), ec);
        }
        fs::rename(_path, _path + ".1", ec);
    }
    _file = std::fopen(_path.c_str(), "wb");
    _size = 0;
    // The new file holds nothing whole yet.
    _wholeDigests.clear();
    fs::remove(_path + ".long", ec);
}

void LogFile::WriteLine(std::string_view line, size_t textStart) {
    std::lock_guard lock(_mutex);
    if (!_file) return;
    const std::string_view text = line.substr(std::min(textStart, line.size()));
    if (text.size() <= LongLine) {
        Append(line);
        return;
    }
    const std::string digest = Digest(text);
    if (_wholeDigests.count(digest)) {
        size_t keep = LongLineHead;
        // Cut on a character boundary: never inside a UTF-8 sequence.
        while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
        std::string shortened(line.substr(0, textStart + keep));
        shortened += " ... (" + std::to_string(text.size() - keep) + " more characters, the same text as the line " +
                     "with digest " + digest + " written whole before)";
        Append(shortened);
        return;
    }
    Append(line);
    if (!_file) return;
    // Kept once the line is in the file (a rotation before it cleared the list); the mark
    // under it is what the shortened lines point to.
    const std::string mark = "(the line above has digest " + digest + ")\n";
    std::fwrite(mark.data(), 1, mark.size(), _file);
    std::fflush(_file);
    _size += mark.size();
    _wholeDigests.insert(digest);
    std::ofstream(_path + ".long", std::ios::app) << digest << "\n";
}

void LogFile::Append(std::string_view line) {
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
