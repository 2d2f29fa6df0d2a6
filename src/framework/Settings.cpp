/*
 * Loads two texts, the game settings and the game config, from the backend or from bundled
 * resource files. Each successful load stores the text in TorvanCommon first and then runs the
 * callback, so the callback can already rely on the stored copy. Failed server calls reach
 * onError, while failed resource reads are just logged.
 */
#include "framework/Settings.h"

#include <fstream>
#include <sstream>

#include "framework/BackendConfig.h"
#include "framework/Debug.h"
#include "framework/TorvanCommon.h"
#include "platform/Device.h"

namespace Torvan {

namespace {

// Stepping by with.size() skips the inserted text, so a replacement that contains the searched
// text does not loop. The searched text must not be empty, since an empty one matches at every
// position and the loop would not end.
std::string ReplaceAll(std::string text, const std::string& what, const std::string& with) {
    for (size_t pos = 0; (pos = text.find(what, pos)) != std::string::npos; pos += with.size()) {
        text.replace(pos, what.size(), with);
    }
    return text;
}

bool ReadResource(const std::string& fileName, std::string& text, std::string& error) {
    // Refuses two dots in a row anywhere in the name, so "a..b.json" is turned down as well.
    if (fileName.find("..") != std::string::npos) {
        error = "Resource names may not leave the assets folder: " + fileName;
        return false;
    }
    std::string path = std::string(CHESSPUZZLE_ASSETS_DIR) + "/" + fileName;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "Cannot open resource " + fileName;
        return false;
    }
    std::stringstream buffer;
    // An empty file puts the stream in a failed state, but str() still gives empty text, and the
    // read counts as a success.
    buffer << in.rdbuf();
    text = buffer.str();
    return true;
}

}  // namespace

std::string Settings::GameSettingsEndpoint() { return BackendApiBase() + "/live/GameSettings"; }

std::string Settings::ConfigAddress(const std::string& bucket, const std::string& region, const std::string& prefix) {
    return BackendConfig::Current().ConfigAddress(bucket, region, prefix, Platform::GetDevice().AppVersion());
}

void Settings::LoadGameSettings(ServerRequestType requestType, TextCallback callback, TextCallback onError) {
    RawCallback reply = [callback, onError](const std::string& error, const std::string& text) {
        if (!error.empty()) {
            Debug::Log("Failed to get game settings: " + error, LogLevel::Message);
            if (onError) onError(error);
            return;
        }
        TorvanCommon::SetGameSettings(text);
        if (callback) callback(text);
    };
    // For AWS the endpoint is the name of a function, for HTTP it is an address.
    const std::string endpoint = requestType == ServerRequestType::AWS ? _gameSettingsLambda : GameSettingsEndpoint();
    TorvanCommon::CallServer(requestType, endpoint, BasePayload(), std::move(reply));
}

// Shared by both server loads of the config. A failed reply leaves the stored config as it was.
static RawCallback ConfigReply(Settings::TextCallback callback, Settings::TextCallback onError) {
    return [callback = std::move(callback), onError = std::move(onError)](const std::string& error,
                                                                        const std::string& text) {
        if (!error.empty()) {
            Debug::Log("Failed to get game config: " + error, LogLevel::Message);
            if (onError) onError(error);
            return;
        }
        TorvanCommon::SetGameConfig(text);
        if (callback) callback(text);
    };
}

void Settings::LoadGameConfig(const std::string& bucket, const std::string& region, const std::string& configPrefix,
                              TextCallback callback, TextCallback onError) {
    std::string address = ConfigAddress(bucket, region, configPrefix);
    Debug::Log("Endpoint " + address, LogLevel::Message);
    // This overload sends a GET without a payload; the one that takes an endpoint posts the base
    // payload.
    TorvanCommon::CallServer_Get(ServerRequestType::HTTP, address, ConfigReply(std::move(callback), std::move(onError)));
}

void Settings::LoadGameConfig(const std::string& endpoint, TextCallback callback, TextCallback onError) {
    // The app version goes in before the call layer sees the address. TorvanHTTP fills "{0}" with
    // its qualifier, so a placeholder left here could get that value instead. With version 1.2.0,
    // "/config/{0}/main" becomes "/config/1.2.0/main".
    std::string address = ReplaceAll(endpoint, "{0}", Platform::GetDevice().AppVersion());
    Debug::Log("Endpoint " + address, LogLevel::Message);
    TorvanCommon::CallServer(ServerRequestType::HTTP, address, BasePayload(),
                             ConfigReply(std::move(callback), std::move(onError)));
}

void Settings::LoadGameSettingsFromResources(const std::string& fileName, TextCallback callback) {
    std::string text, error;
    if (!ReadResource(fileName, text, error)) {
        Debug::Log("Failed to get game settings: " + error, LogLevel::Message);
        // The callback does not run on failure, so a caller that waits for it hears nothing. On
        // success it runs before this method returns.
        return;
    }
    TorvanCommon::SetGameSettings(text);
    if (callback) callback(text);
}

void Settings::LoadGameConfigFromResources(const std::string& fileName, TextCallback callback) {
    std::string text, error;
    if (!ReadResource(fileName, text, error)) {
        Debug::Log("Failed to get game config: " + error, LogLevel::Message);
        return;
    }
    TorvanCommon::SetGameConfig(text);
    if (callback) callback(text);
}

}  // namespace Torvan
