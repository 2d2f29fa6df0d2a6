#pragma once
// The install referrer: the text the store recorded when the app was installed through a link
// (on a phone, the store's install-referrer service). Asked once, when loading completes. The
// platform layer of each target provides the one instance.
#include <functional>
#include <optional>
#include <string>

namespace Platform {

class InstallReferrer {
public:
    // (error, referrer): error empty on success; no referrer when the install had none.
    using Callback =
        std::function<void(const std::string& error, const std::optional<std::string>& referrer)>;

    virtual ~InstallReferrer() = default;
    // Asks for the install details; the callback runs once, on the main thread.
    virtual void GetInstallReferrer(Callback callback) = 0;
};

// The desktop stand-in: a referrer text given at install or before the first start in the file
// "install-referrer.txt" of the data folder. It is handed over once, as the store does for one
// install: after it was read the file is renamed "install-referrer.used", so later starts find
// none. Texts past kMaxReferrerBytes are refused (a referrer is a short parameter text).
class FileInstallReferrer final : public InstallReferrer {
public:
    static constexpr std::size_t kMaxReferrerBytes = 4096;

    explicit FileInstallReferrer(std::string dataFolder) : _dataFolder(std::move(dataFolder)) {}
    void GetInstallReferrer(Callback callback) override;

private:
    std::string _dataFolder;
};

// The instance of this target; null until the platform layer sets it (it keeps ownership).
InstallReferrer* Referrer();
void SetReferrer(InstallReferrer* referrer);

}  // namespace Platform
