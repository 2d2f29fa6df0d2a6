#pragma once
// Small scene components of the framework: the loading popup connector, the store-update
// button of the must-update popup, and the in-review hider.
#include "runtime/Object.h"

namespace Torvan {

// When first activated, points TorvanCommon::ShowLoading / HideLoading at its popup object.
class LoadingPopupConnector : public Runtime::Component {
public:
    explicit LoadingPopupConnector(Runtime::GameObject* loadingPopup) : _loadingPopup(loadingPopup) {}

protected:
    void OnEnable() override;

private:
    Runtime::Ref<Runtime::GameObject> _loadingPopup;
    bool _connected = false;
};

// On a button: once the configuration arrives, the button's only click action opens its
// "updateLink" in the system browser or store.
class ForceUpdateButton : public Runtime::Component {
protected:
    void OnEnable() override;

private:
    bool _subscribed = false;
};

// Destroys its own object while the version is under store review.
class HideInReview : public Runtime::Component {
protected:
    void Awake() override;
};

}  // namespace Torvan
