#pragma once
// NFT pictures for the NFT screens (Events::GetNFTSprite): a memory cache by address, a file
// cache in the data folder's "NFTS" folder (one PNG per address) so a known picture shows at
// once on the next start, and one refresh from the web per address and process. Pictures that
// fail, hang (the transport's stall limit) or are not pictures deliver none. Main thread only.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "nft/Events.h"
#include "runtime/Object.h"

namespace Torvan::Wallet::NFT {

class NFTDownloadHandler : public Runtime::Component {
public:
    static constexpr const char* FolderName = "NFTS";

    // The cache file's name for an address: "https://", "http://", ".", " " and "/" removed,
    // in that order.
    static std::string FileName(const std::string& address);
    // The full path of that file; empty without a data folder.
    static std::string FilePath(const std::string& address);

    void TryDownloadImage(const std::string& address, ImageCallback callback);
    // The file cache: the stored picture of an address (none when there is none), and storing one.
    void GetStoredImageAsync(const std::string& address, ImageCallback callback);
    void SaveSprite(const std::string& address, const Runtime::ImageHandle& image);

    size_t CachedCount() const { return _cachedSprites.size(); }

protected:
    void Awake() override;

private:
    void DownloadAndCache(const std::string& address);
    // Gives the image to every request waiting for the address; the last delivery ends the wait.
    void Deliver(const std::string& address, const Runtime::ImageHandle& image, bool last);
    // Writes the PNG bytes as the address's file (beside it first, then over the old one).
    void WriteFile(const std::string& address, const std::string& png);

    std::map<std::string, Runtime::ImageHandle> _cachedSprites;
    // The requests of each address being fetched (the stored picture, then the download).
    std::map<std::string, std::vector<ImageCallback>> _waiting;
};

}  // namespace Torvan::Wallet::NFT
