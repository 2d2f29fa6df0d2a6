/*
 * Connects scene objects to the loading, configuration and review callbacks of TorvanCommon. A
 * callback may run after its object is gone, so each holds a Ref and checks Get() before touching
 * the object.
 */
#include "framework/FrameworkComponents.h"

#include "framework/Debug.h"
#include "framework/TorvanCommon.h"
#include "platform/Device.h"
#include "runtime/Ui.h"

namespace Torvan {

void LoadingPopupConnector::OnEnable() {
    // Enabling the object again must not assign the handlers a second time.
    if (_connected) return;
    _connected = true;
    Runtime::Ref<Runtime::GameObject> popup = _loadingPopup;
    TorvanCommon::ShowLoading.Assign([popup] {
        if (auto* object = popup.Get()) object->SetActive(true);
    });
    TorvanCommon::HideLoading.Assign([popup] {
        if (auto* object = popup.Get()) object->SetActive(false);
    });
}

void ForceUpdateButton::OnEnable() {
    if (_subscribed) return;
    _subscribed = true;
    Runtime::Ref<ForceUpdateButton> self(this);
    TorvanCommon::GetGameConfig([self](const std::string& text) {
        auto* me = self.Get();
        if (!me) return;
        auto* button = me->GetComponent<Runtime::Button>();
        if (!button) {
            Debug::Log("[ForceUpdateButton] No button on " + me->Object().Name(), LogLevel::Warning);
            return;
        }
        // A configuration that fails to parse, or has no link, leaves the link empty; a click then
        // only logs a warning.
        const auto config = Json::Parse<BaseConfig>(text).ValueOr(std::nullopt);
        std::string link = config && config->updateLink ? *config->updateLink : std::string();
        // The link is captured by value, so the handler needs neither this component nor the
        // configuration text.
        button->onClick.Assign([link] {
            if (link.empty() || !Platform::GetBrowser().OpenUrl(link)) {
                Debug::Log("[ForceUpdateButton] Could not open the update link \"" + link + "\"", LogLevel::Warning);
            }
        });
    });
}

void HideInReview::Awake() {
    Runtime::Ref<Runtime::GameObject> object(&Object());
    TorvanCommon::GetInReview([object](bool inReview) {
        if (!inReview) return;
        if (auto* o = object.Get()) o->Destroy();
    });
}

}  // namespace Torvan
