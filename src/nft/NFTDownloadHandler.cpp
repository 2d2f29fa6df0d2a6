/*
 * Answers requests for the picture of an address, from memory, then from a file, then from the
 * web. TryDownloadImage records the callback in _waiting, reads the stored file, delivers it if it
 * decodes, and then downloads whether or not a file was found. One callback can therefore run
 * twice: once with the stored picture and once with the result of the download. A decoded download
 * replaces the entry in _cachedSprites, is delivered, and only then goes to disk. _waiting holds
 * an address from its first request until the delivery marked last.
 */
#include "nft/NFTDownloadHandler.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "framework/Debug.h"
#include "framework/RemoteImages.h"
#include "nft/PngWriter.h"
#include "platform/Platform.h"

namespace Torvan::Wallet::NFT {

namespace {

// The search resumes at the position of the erased part, because the rest of the text has moved
// there: removing "." from "a..b" finds index 1 twice and leaves "ab". The part must not be empty,
// since an empty string is found at the same place forever.
void RemoveAll(std::string& text, const std::string& part) {
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at))
        text.erase(at, part.size());
}

void Log(const std::string& message, LogLevel level = LogLevel::Message) {
    Debug::Log("[NFTDownloadHandler] " + message, level);
}

// The length is given because the text is compared as raw bytes; these eight bytes open every PNG,
// and DownloadAndCache uses them to choose how to store a picture.
const std::string kPngSignature("\x89PNG\r\n\x1a\n", 8);

// Half the width and height (at least 1), each pixel the mean of the ones it covers.
Runtime::ImagePixels HalfSize(const Runtime::ImagePixels& in) {
    Runtime::ImagePixels out;
    // An odd size rounds down, so the last column or row is left out: a width of 5 gives 2,
    // covering source columns 0 to 3.
    out.width = std::max(1, in.width / 2);
    out.height = std::max(1, in.height / 2);
    out.rgba.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height) * 4);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            for (int c = 0; c < 4; ++c) {
                int sum = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx) {
                        // The clamp matters only when a side is 1 pixel long: the second sample
                        // then reads the same pixel again, so there are still four samples and
                        // dividing by 4 stays right. The largest sum is 4 * 255 = 1020, which
                        // gives 255 and fits a byte.
                        const size_t sx = static_cast<size_t>(std::min(in.width - 1, x * 2 + dx));
                        const size_t sy = static_cast<size_t>(std::min(in.height - 1, y * 2 + dy));
                        sum +=
                            in.rgba[(sy * static_cast<size_t>(in.width) + sx) * 4 + static_cast<size_t>(c)];
                    }
                out.rgba[(static_cast<size_t>(y) * static_cast<size_t>(out.width) + static_cast<size_t>(x)) *
                             4 +
                         static_cast<size_t>(c)] = static_cast<uint8_t>(sum / 4);
            }
    return out;
}

}  // namespace

std::string NFTDownloadHandler::FileName(const std::string& address) {
    std::string name = address;
    for (const char* part : {"https://", "http://", ".", " ", "/"}) RemoveAll(name, part);
    return name;
}

std::string NFTDownloadHandler::FilePath(const std::string& address) {
    const std::string folder = Platform::DataPath(FolderName);
    // Without this check the result would be a bare file name, which means a file in the working
    // directory.
    if (folder.empty()) return {};
    return (std::filesystem::path(folder) / FileName(address)).string();
}

void NFTDownloadHandler::Awake() {
    Listen(Events::GetNFTSprite, [this](std::string address, ImageCallback callback) {
        TryDownloadImage(address, std::move(callback));
    });
}

void NFTDownloadHandler::TryDownloadImage(const std::string& address, ImageCallback callback) {
    // An empty callback becomes one that does nothing, so Deliver can call each entry without
    // testing it.
    if (!callback) callback = [](const Runtime::ImageHandle&) {};
    if (address.empty()) {
        callback(nullptr);
        return;
    }
    // A hit is answered before this call returns, so a caller must be ready for its callback to
    // run at once.
    if (auto cached = _cachedSprites.find(address); cached != _cachedSprites.end()) {
        callback(cached->second);
        return;
    }
    // A request while the address is being fetched joins that fetch: one download per address,
    // however many tiles ask for it at once.
    if (auto fetching = _waiting.find(address); fetching != _waiting.end()) {
        fetching->second.push_back(std::move(callback));
        return;
    }
    // The request is recorded before the file is looked up, because GetStoredImageAsync can answer
    // on the spot and Deliver needs to find the entry.
    _waiting[address].push_back(std::move(callback));
    GetStoredImageAsync(address, Guard([this, address](const Runtime::ImageHandle& stored) {
                            if (stored) {
                                _cachedSprites[address] = stored;
                                // The entry stays in _waiting, so the same callbacks also get the
                                // refreshed picture. Requests that arrive from here on are
                                // answered from _cachedSprites and do not join the wait.
                                Deliver(address, stored, false);
                            }
                            DownloadAndCache(address);
                        }));
}

void NFTDownloadHandler::Deliver(const std::string& address, const Runtime::ImageHandle& image, bool last) {
    auto found = _waiting.find(address);
    if (found == _waiting.end()) return;
    // A copy: a callback may ask again.
    std::vector<ImageCallback> callbacks = found->second;
    // The entry goes before the callbacks run. One that asks again after a failure then starts a
    // new fetch; if the entry were still there, it would join a wait that is already over.
    if (last) _waiting.erase(found);
    for (const ImageCallback& callback : callbacks) callback(image);
}

void NFTDownloadHandler::GetStoredImageAsync(const std::string& address, ImageCallback callback) {
    const std::string name = FileName(address);
    const std::string path = FilePath(address);
    std::error_code error;
    if (path.empty() || name.empty() || !std::filesystem::is_regular_file(path, error)) {
        Log("No stored picture yet for " + address);
        callback(nullptr);
        return;
    }
    // When the size cannot be read, file_size returns the largest value of its type, so that case
    // is refused here too.
    if (std::filesystem::file_size(path, error) > Downloads::MaxBytes) {
        Log("Error Getting Stored Image: the file " + path + " is larger than a picture may be");
        callback(nullptr);
        return;
    }
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reading through stream buffer iterators does not touch the stream's flags; this catches a
    // file that could not be opened.
    if (!in.good() && !in.eof()) {
        Log("Error Getting Stored Image: the file " + path + " cannot be read");
        callback(nullptr);
        return;
    }
    RemoteImages::FromBytes(std::move(bytes), Guard([callback](const std::string& decodeError,
                                                               const Runtime::ImageHandle& image) {
                                if (!decodeError.empty() || !image) {
                                    Log("Error Getting Stored Image: " + decodeError);
                                    callback(nullptr);
                                    return;
                                }
                                callback(image);
                            }));
}

// Each of the three outcomes (failed download, undecodable bytes, picture) ends in one delivery
// marked last, which releases the waiting requests. A new early return must do the same, or later
// requests for the address would join a wait that never ends.
void NFTDownloadHandler::DownloadAndCache(const std::string& address) {
    Downloads::GetBytes(
        address, Guard([this, address](const std::string& error, const std::string& bytes) {
            if (!error.empty()) {
                Log("nft image download failed: " + error);
                Deliver(address, nullptr, true);
                return;
            }
            // The bytes are captured along with the address because they are written only after
            // they decode, so a reply that is not a picture cannot replace the stored file.
            RemoteImages::FromBytes(
                bytes, Guard([this, address, bytes](const std::string& decodeError,
                                                    const Runtime::ImageHandle& image) {
                    if (!decodeError.empty() || !image) {
                        Log("nft image download failed: " + address + ": " + decodeError);
                        Deliver(address, nullptr, true);
                        return;
                    }
                    // Cached before it is delivered, so a callback that asks again gets this
                    // picture from memory.
                    _cachedSprites[address] = image;
                    Deliver(address, image, true);
                    // A PNG is kept as it came (compressed); any other picture is stored as a PNG of its
                    // pixels.
                    if (bytes.rfind(kPngSignature, 0) == 0) {
                        WriteFile(address, bytes);
                    } else {
                        SaveSprite(address, image);
                    }
                }));
        }));
}

void NFTDownloadHandler::SaveSprite(const std::string& address, const Runtime::ImageHandle& image) {
    auto pixels = image ? Runtime::Images::Find(image->Sprite()) : nullptr;
    std::string png = pixels ? EncodePng(*pixels) : std::string();
    // The file must stay small enough to be read back as a picture: a large one is halved until
    // it is.
    Runtime::ImagePixels smaller;
    while (!png.empty() && png.size() > Downloads::MaxBytes) {
        // A width of 0 means nothing has been halved yet, so the first pass starts from the
        // original and later ones from the last result: 4096 x 4096, then 2048 x 2048, then 1024 x
        // 1024.
        smaller = HalfSize(smaller.width ? smaller : *pixels);
        png = EncodePng(smaller);
    }
    if (png.empty()) {
        Log("File " + FileName(address) + " not written: the picture has no pixels", LogLevel::Warning);
        return;
    }
    WriteFile(address, png);
}

void NFTDownloadHandler::WriteFile(const std::string& address, const std::string& png) {
    const std::string name = FileName(address);
    const std::string path = FilePath(address);
    if (path.empty() || name.empty()) return;
    std::error_code error;
    // The error is not tested here: without the folder the open below fails, and that is reported.
    std::filesystem::create_directories(Platform::DataPath(FolderName), error);
    // Written beside the old file and moved over it, so a stopped write leaves the old picture.
    const std::string temporary = path + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(png.data(), static_cast<std::streamsize>(png.size()));
        // This covers a failed open as well, since the stream keeps its fail flag and the write
        // then does nothing.
        if (!out.good()) {
            Log("File " + name + " could not be written in " + Platform::DataPath(FolderName),
                LogLevel::Warning);
            std::filesystem::remove(temporary, error);
            return;
        }
    }
    // The inner block has closed the stream by now, so the move does not act on a file still open
    // here. Both names are in one folder, so the move stays within one file system.
    std::filesystem::rename(temporary, path, error);
    if (error) {
        Log("File " + name + " could not be written: " + error.message(), LogLevel::Warning);
        std::filesystem::remove(temporary, error);
        return;
    }
    Log("Stored the picture of " + address + " as " + FolderName + "/" + name);
}

}  // namespace Torvan::Wallet::NFT
