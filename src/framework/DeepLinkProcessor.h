#pragma once
// Deep links and the install referrer: a player may arrive with a referral code in the query of
// the link that opened the app (or of a link opened while it runs), or in the store's
// install-referrer text. The one DeepLinkProcessor reads them all and raises
// TorvanCommon::OnReferralDetected with the referral content ("utm_content", given together with
// a "utm_source" of any value).
//
// Listeners of OnReferralDetected that subscribe after a detection miss it: the launch link is
// read when the processor is created, so whoever redeems codes must exist before it.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/LaunchLinks.h"
#include "runtime/Object.h"

namespace Torvan {

// The parameters of a parameter text ("a=1&b=2"): split at "&", each parameter at "=" into the
// key (before the first "=") and the value (after it, up to a second "=" if there is one). A later
// duplicate key replaces an earlier one; a parameter without "=" is skipped. Values stay as they
// are (no URL decoding).
std::map<std::string, std::string> ParseDeepLinkParams(std::string_view paramsString);
// The parameter text of a link: what follows the first "?", up to a second "?" if there is one;
// nothing when the link has no "?".
std::optional<std::string> DeepLinkParamString(std::string_view url);
// The referral content of a parameter text: the "utm_content" value when "utm_source" is there too.
std::optional<std::string> FindReferralContent(std::string_view paramsString);

class DeepLinkProcessor : public Runtime::Component {
public:
    static constexpr const char* SOURCE_KEY = "utm_source";
    static constexpr const char* CONTENT_KEY = "utm_content";
    // The link the app was opened with; "[none]" when it was started plainly.
    static inline std::string deeplinkURL;
    // The live processor (null while there is none).
    static DeepLinkProcessor* Instance() { return _instance; }

    // Processes one link: its parameter text when it has one.
    void onDeepLinkActivated(const std::string& url);
    // Processes a parameter text: raises OnReferralDetected when it carries a referral.
    void ProcessDeepLinkParamString(const std::string& paramsString);

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    void OnLoadingComplete();

    static inline DeepLinkProcessor* _instance = nullptr;
    bool _duplicate = false;
    Platform::LaunchLinks::Connection _linkActivated;
};

}  // namespace Torvan
