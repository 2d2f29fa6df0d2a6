// The loading popup connector, the store-update button and the in-review hider.
#include <gtest/gtest.h>

#include "framework/FrameworkComponents.h"
#include "framework/TorvanCommon.h"
#include "framework/support/FrameworkReset.h"
#include "platform/Device.h"
#include "runtime/Scene.h"
#include "runtime/Ui.h"

using namespace Torvan;

namespace {

class RecordingBrowser : public Platform::Browser {
public:
    std::vector<std::string> opened;
    // Returning true reports the address as opened, so the caller sees an ordinary success and no
    // real browser is started.
    bool OpenUrl(const std::string& url) override {
        opened.push_back(url);
        return true;
    }
};

class Components : public ::testing::Test {
protected:
    TestSupport::FrameworkState state;
    Runtime::ManualClock clock;
    Runtime::Scene scene{clock.AsClock()};
};

TEST_F(Components, LoadingPopupConnectorDrivesTheLoadingCommands) {
    TorvanCommon::ShowLoading.Invoke();  // a no-op until connected
    auto* popup = scene.CreateObject("LoadingPopup");
    // Hidden first, so that being active later can only come from ShowLoading.
    popup->SetActive(false);
    scene.CreateObject("Connector")->AddComponent<LoadingPopupConnector>(popup);
    TorvanCommon::ShowLoading.Invoke();
    EXPECT_TRUE(popup->ActiveSelf());
    TorvanCommon::HideLoading.Invoke();
    EXPECT_FALSE(popup->ActiveSelf());
}

TEST_F(Components, ForceUpdateButtonOpensTheUpdateLinkOnly) {
    auto browser = std::make_shared<RecordingBrowser>();
    Platform::SetBrowser(browser);
    auto* object = scene.CreateObject("UpdateButton");
    auto* button = object->AddComponent<Runtime::Button>();
    int oldAction = 0;
    // An action the button already has when the component is added. It must be gone afterwards, so
    // the press opens the link and does nothing else.
    button->onClick.Add([&] { ++oldAction; });
    object->AddComponent<ForceUpdateButton>();
    // Arrives after the component was added, so the link has to be picked up from a later
    // configuration too.
    TorvanCommon::SetGameConfig(R"({"mustUpdate":true,"updateLink":"https://store.example/app"})");
    button->Press();
    EXPECT_EQ(browser->opened, std::vector<std::string>{"https://store.example/app"});
    EXPECT_EQ(oldAction, 0);
}

TEST_F(Components, HideInReviewDestroysItsObjectOnlyInReview) {
    auto* hidden = scene.CreateObject("EarningsBadge");
    hidden->AddComponent<HideInReview>();
    Runtime::Ref<Runtime::GameObject> hiddenRef(hidden);
    // The object is destroyed during this call; no scene tick is needed before the Ref reads as
    // empty.
    TorvanCommon::SetGameConfig(R"({"isLive":true,"isInReview":true})");
    EXPECT_FALSE(hiddenRef);

    // Removes the in-review state of the first half. The second half also turns the order round:
    // the configuration is there before the component, which then has to decide from the stored
    // flag.
    TestSupport::ResetAll();
    TorvanCommon::SetGameConfig(R"({"isLive":true,"isInReview":false})");
    auto* shown = scene.CreateObject("Badge");
    shown->AddComponent<HideInReview>();
    EXPECT_FALSE(shown->IsDestroyed());
}

}  // namespace
