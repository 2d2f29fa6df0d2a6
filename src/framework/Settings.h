#pragma once
// Loading the two remote documents: the game configuration (a static file in the storage
// bucket, one per app version) and the game settings (the backend's "GameSettings" service).
// On success the text is handed to TorvanCommon, which delivers it to its subscribers.
#include <functional>
#include <string>

#include "framework/ServerCalls.h"

namespace Torvan {

// Build switches of this build.
struct PackageDefines {
    static constexpr bool UseStats = false;
    static constexpr bool UseAWS = true;
    static constexpr bool UseNFTWallet = false;
    static constexpr bool IsAndroid = true;
    static constexpr bool IsIOS = false;
    static constexpr bool IsDevice = true;
    static constexpr bool IsEditorSimulator = false;
    static constexpr bool IsEditor = false;
    static constexpr bool IsDebug = false;
    static constexpr const char* Platform = "Android";
};

class Settings {
public:
    using TextCallback = std::function<void(const std::string&)>;

    static inline const std::string _gameSettingsLambda = "GameSettings";
    static std::string GameSettingsEndpoint();  // BackendApiBase + "/live/GameSettings"
    // The configuration object's address for this app version.
    static std::string ConfigAddress(const std::string& bucket, const std::string& region, const std::string& prefix);

    static void LoadGameSettings(ServerRequestType requestType, TextCallback callback = {}, TextCallback onError = {});
    static void LoadGameConfig(const std::string& bucket, const std::string& region, const std::string& configPrefix,
                               TextCallback callback = {}, TextCallback onError = {});
    // From an explicit endpoint ("{0}" becomes the app version), posting the base payload.
    static void LoadGameConfig(const std::string& endpoint, TextCallback callback = {}, TextCallback onError = {});
    // From a text file packaged with the app (under the assets folder).
    static void LoadGameSettingsFromResources(const std::string& fileName, TextCallback callback = {});
    static void LoadGameConfigFromResources(const std::string& fileName, TextCallback callback = {});
};

}  // namespace Torvan
