/*
 * Takes parameter strings from two places, links that open the app and the install referrer, and
 * reports referral content found in them. Awake handles the launch link and waits for the game to
 * load before asking for the referrer, while OnEnable listens for links that arrive later. Both
 * routes end in ProcessDeepLinkParamString. A single instance does this work; a duplicate destroys
 * itself without subscribing.
 */
#include "framework/DeepLinkProcessor.h"

#include "framework/Debug.h"
#include "framework/TorvanCommon.h"
#include "platform/InstallReferrer.h"
#include "runtime/Hub.h"

namespace Torvan {

namespace {
constexpr const char* kTag = "[DeepLink] ";

// A fresh process was opened through no link yet (tests).
const Runtime::StaticStateReset kResetLink([] { DeepLinkProcessor::deeplinkURL.clear(); });

void LogMessage(std::string_view text) {
    std::string line(kTag);
    line += text;
    Debug::Log(line, LogLevel::Message);
}
}  // namespace

// Splits on '&' and keeps only the pieces that contain '='. A value stops at its second '=', and a
// repeated name keeps its last value, so "a=1&b&a=2=3" gives just a = "2". Percent escapes are
// left as written.
std::map<std::string, std::string> ParseDeepLinkParams(std::string_view paramsString) {
    std::map<std::string, std::string> params;
    std::size_t start = 0;
    while (start <= paramsString.size()) {
        std::size_t end = paramsString.find('&', start);
        if (end == std::string_view::npos) end = paramsString.size();
        const std::string_view parameter = paramsString.substr(start, end - start);
        if (const std::size_t equals = parameter.find('='); equals != std::string_view::npos) {
            std::string_view value = parameter.substr(equals + 1);
            if (const std::size_t second = value.find('='); second != std::string_view::npos)
                value = value.substr(0, second);
            params.insert_or_assign(std::string(parameter.substr(0, equals)), std::string(value));
        }
        // Stops once the last piece is done. Without this, start would move one past the end and
        // rely on the loop test alone.
        if (end == paramsString.size()) break;
        start = end + 1;
    }
    return params;
}

// Returns the text between the first and second '?', so "x?a=1?b" gives "a=1". A link ending in
// '?' gives an empty string, which callers can tell apart from a link with no '?' at all.
std::optional<std::string> DeepLinkParamString(std::string_view url) {
    const std::size_t first = url.find('?');
    if (first == std::string_view::npos) return std::nullopt;
    std::string_view rest = url.substr(first + 1);
    if (const std::size_t second = rest.find('?'); second != std::string_view::npos)
        rest = rest.substr(0, second);
    return std::string(rest);
}

std::optional<std::string> FindReferralContent(std::string_view paramsString) {
    const auto params = ParseDeepLinkParams(paramsString);
    const auto content = params.find(DeepLinkProcessor::CONTENT_KEY);
    // Content counts only when the source key is present too. The source's value is not looked at,
    // so an empty one will do.
    if (content == params.end() || !params.contains(DeepLinkProcessor::SOURCE_KEY)) return std::nullopt;
    return content->second;
}

void DeepLinkProcessor::Awake() {
    if (_instance && _instance != this) {
        // One processor per process: a second one removes itself.
        _duplicate = true;
        Object().Destroy();
        return;
    }
    _instance = this;
    const Platform::LaunchLinks* links = Platform::Links();
    const std::string launchLink = links ? links->LaunchLink() : std::string();
    if (!launchLink.empty()) {
        deeplinkURL = launchLink;
        onDeepLinkActivated(launchLink);
    } else {
        deeplinkURL = "[none]";
    }
    // The referrer is requested only after loading completes, unlike the launch link, which is
    // handled at once above.
    TorvanCommon::GetGameLoaded(Guard([this](bool) { OnLoadingComplete(); }));
    Object().KeepAlive();
}

void DeepLinkProcessor::OnEnable() {
    // The connection check stops repeated enabling from adding a second subscription, which would
    // process each link twice.
    if (_duplicate || _linkActivated.Connected()) return;
    if (Platform::LaunchLinks* links = Platform::Links())
        _linkActivated =
            links->OnLinkActivated(Guard([this](const std::string& url) { onDeepLinkActivated(url); }));
}

void DeepLinkProcessor::OnDisable() {
    _linkActivated.Disconnect();
}

void DeepLinkProcessor::OnDestroy() {
    _linkActivated.Disconnect();
    // Only the registered instance clears the pointer. A duplicate being destroyed must leave the
    // first one registered.
    if (_instance == this) _instance = nullptr;
}

void DeepLinkProcessor::OnLoadingComplete() {
    Platform::InstallReferrer* referrer = Platform::Referrer();
    // With no referrer service there is nothing to ask, and links go on working without it.
    if (!referrer) return;
    referrer->GetInstallReferrer(
        Guard([this](const std::string& error, const std::optional<std::string>& text) {
            if (!error.empty()) {
                Debug::Log(std::string(kTag) + "install referrer: " + error, LogLevel::Warning);
                return;
            }
            // No error and no text means there is no referral to handle, so this ends without a
            // log line.
            if (!text) return;
            LogMessage("playstore referral data received");
            // The referrer text is already a bare parameter string, so it skips the search for '?'
            // that a link needs.
            ProcessDeepLinkParamString(*text);
        }));
}

void DeepLinkProcessor::onDeepLinkActivated(const std::string& url) {
    const std::optional<std::string> params = DeepLinkParamString(url);
    if (!params) {
        LogMessage("Deeplink activated without params");
        return;
    }
    LogMessage("Deeplink received: " + url);
    ProcessDeepLinkParamString(*params);
}

void DeepLinkProcessor::ProcessDeepLinkParamString(const std::string& paramsString) {
    LogMessage(paramsString);
    // When either key is missing, the log line above is the only effect.
    if (std::optional<std::string> content = FindReferralContent(paramsString))
        TorvanCommon::OnReferralDetected(*content);
}

}  // namespace Torvan
