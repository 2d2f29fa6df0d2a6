#include "nft/NFTDownloadHandler.h"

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

void RemoveAll(std::string& text, const std::string& part) {
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at))
        text.erase(at, part.size());
}

void Log(const std::string& message, LogLevel level = LogLevel::Message) {
    Debug::Log("[NFTDownloadHandler] " + message, level);
}

}  // namespace

std::string NFTDownloadHandler::FileName(const std::string& address) {
    std::string name = address;
    for (const char* part : {"https://", "http://", ".", " ", "/"}) RemoveAll(name, part);
    return name;
}

std::string NFTDownloadHandler::FilePath(const std::string& address) {
    const std::string folder = Platform::DataPath(FolderName);
    if (folder.empty()) return {};
    return (std::filesystem::path(folder) / FileName(address)).string();
}

void NFTDownloadHandler::Awake() {
    Listen(Events::GetNFTSprite, [this](std::string address, ImageCallback callback) {
        TryDownloadImage(address, std::move(callback));
    });
}

void NFTDownloadHandler::TryDownloadImage(const std::string& address, ImageCallback callback) {
    if (!callback) callback = [](const Runtime::ImageHandle&) {};
    if (address.empty()) {
        callback(nullptr);
        return;
    }
    if (auto cached = _cachedSprites.find(address); cached != _cachedSprites.end()) {
        callback(cached->second);
        return;
    }
    GetStoredImageAsync(address, Guard([this, address, callback](const Runtime::ImageHandle& stored) {
                            if (stored) {
                                _cachedSprites[address] = stored;
                                callback(stored);
                            }
                            DownloadAndCache(address, callback);
                        }));
}

void NFTDownloadHandler::GetStoredImageAsync(const std::string& address, ImageCallback callback) {
    const std::string name = FileName(address);
    const std::string path = FilePath(address);
    std::error_code error;
    if (path.empty() || name.empty() || !std::filesystem::is_regular_file(path, error)) {
        Log("File " + name + " Does Not Exist!");
        callback(nullptr);
        return;
    }
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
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

void NFTDownloadHandler::DownloadAndCache(const std::string& address, ImageCallback callback) {
    RemoteImages::Load(address, Guard([this, address, callback](const std::string& error,
                                                                const Runtime::ImageHandle& image) {
                           if (!error.empty() || !image) {
                               Log("nft image download failed: " + error);
                               callback(nullptr);
                               return;
                           }
                           _cachedSprites[address] = image;
                           callback(image);
                           SaveSprite(address, image);
                       }));
}

void NFTDownloadHandler::SaveSprite(const std::string& address, const Runtime::ImageHandle& image) {
    const std::string name = FileName(address);
    const std::string path = FilePath(address);
    if (path.empty() || name.empty() || !image) return;
    auto pixels = Runtime::Images::Find(image->Sprite());
    const std::string png = pixels ? EncodePng(*pixels) : std::string();
    if (png.empty()) {
        Log("File " + name + " not written: the picture has no pixels", LogLevel::Warning);
        return;
    }
    std::error_code error;
    std::filesystem::create_directories(Platform::DataPath(FolderName), error);
    // Written beside the old file and moved over it, so a stopped write leaves the old picture.
    const std::string temporary = path + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(png.data(), static_cast<std::streamsize>(png.size()));
        if (!out.good()) {
            Log("File " + name + " could not be written in " + Platform::DataPath(FolderName),
                LogLevel::Warning);
            std::filesystem::remove(temporary, error);
            return;
        }
    }
    std::filesystem::rename(temporary, path, error);
    if (error) {
        Log("File " + name + " could not be written: " + error.message(), LogLevel::Warning);
        std::filesystem::remove(temporary, error);
        return;
    }
    Log("File " + name + " Written On Disk!");
}

}  // namespace Torvan::Wallet::NFT
