/*
 * Builds the ad objects of a scene from the values in its "ads" section. AddAds puts the consent
 * controller, the network adapter and the facade on one object and the pacing on another, and
 * creates a test network with a driver object when no network is passed in. The consent popup is
 * not built there: a factory goes to GDPRController, which runs it when the question is asked. The
 * settings switch works on the controller it is given, so popup and switch can change the same
 * stored answer.
 */
#include "ads/AdsScene.h"

#include "ads/AdController.h"
#include "ads/GDPRController.h"
#include "ads/TorvanAdController.h"
#include "framework/Debug.h"
#include "runtime/Resources.h"
#include "runtime/Scene.h"
#include "runtime/Ui.h"
#include "screens/UiKit.h"

namespace Torvan {

namespace {

namespace Kit = Screens::Kit;
using Runtime::GameObject;

// Returns a reference, either into `parent` or to one static empty object, so the document must
// outlive the result. A missing key, a parent that is no object and a value of another type all
// end in the empty object, which lets callers chain sections without checks.
const nlohmann::json& Section(const nlohmann::json& parent, const char* key) {
    static const nlohmann::json empty = nlohmann::json::object();
    auto it = parent.is_object() ? parent.find(key) : parent.end();
    return it != parent.end() && it->is_object() ? *it : empty;
}

// The consent question: a sheet over everything with the two answers.
AdConsentPopup* BuildConsentPopup(Runtime::Scene& scene, GameObject* canvas, const AdsSceneValues& v) {
    const Kit::Theme& theme = Kit::Theme::Shipped();
    Kit::Builder b(scene, theme);
    const Kit::Palette& c = theme.palette;
    const Kit::TypeScale& t = theme.type;
    Kit::Sheet sheet =
        b.MakeSheet(canvas, "Ad Consent Popup", c.dim, {0, 0}, {900, 960}, c.sheet, theme.shapes.card);
    b.MakeLabel(sheet.card, "Consent Title", v.consentTitle, {t.popupTitle, c.text, true}, {0, 340},
                {840, 120});
    b.MakeLabel(sheet.card, "Consent Text", v.consentText, {t.body, c.mutedText, false}, {0, 60}, {800, 380});
    // Both answers are as easy to give: the same size, the primary one at the bottom.
    GameObject* decline = b.MakeRoundButton(sheet.card, "Consent Decline Button", v.declineLabel, {0, -190},
                                            theme.spacing.wideButton, c.secondary, t.button);
    GameObject* accept = b.MakeRoundButton(sheet.card, "Consent Accept Button", v.acceptLabel, {0, -350},
                                           theme.spacing.wideButton, c.accent, t.button);
    // The component sits on the sheet's root and not on the card, because GDPRController activates
    // and destroys the popup through popup->Object().
    auto* popup = sheet.root->AddComponent<AdConsentPopup>();
    // The captured pointer is raw; Guard keeps the handler from running once the popup component
    // is gone.
    accept->GetComponent<Runtime::Button>()->onClick.Add(popup->Guard([popup] { popup->Accept(); }));
    decline->GetComponent<Runtime::Button>()->onClick.Add(popup->Guard([popup] { popup->Decline(); }));
    // Stays inactive until ShowPopup has set the callback, since an answer given without one is
    // dropped.
    sheet.root->SetActive(false);
    return popup;
}

// Keeps a button's caption in step with the stored consent. Controller and caption are held as
// Refs and checked at each use, so the switch copes with either being gone; without a controller
// the caption reads as off.
class ConsentSwitch : public Runtime::Component {
public:
    ConsentSwitch(GDPRController* consent, Runtime::Text* caption, AdsSceneValues values)
        : _consent(consent), _caption(caption), _values(std::move(values)) {}
    // The caption is read back from storage instead of taken from `on`. With a stored "false",
    // ToggleConsent stores and returns true, and Refresh then shows switchOnLabel.
    void Toggle() {
        if (auto* consent = _consent.Get()) {
            const bool on = consent->ToggleConsent();
            Debug::Log(std::string("[Ads] Personalised ads switched ") + (on ? "on" : "off") +
                           "; the ad network hears it at its next start",
                       LogLevel::Info);
        }
        Refresh();
    }

protected:
    // The answer may have changed through the popup while the switch was inactive, so it is read
    // again at each activation.
    void OnEnable() override { Refresh(); }

private:
    void Refresh() {
        auto* consent = _consent.Get();
        if (auto* caption = _caption.Get())
            caption->SetText(consent && consent->HasConsentedGDPR() ? _values.switchOnLabel
                                                                    : _values.switchOffLabel);
    }
    Runtime::Ref<GDPRController> _consent;
    Runtime::Ref<Runtime::Text> _caption;
    AdsSceneValues _values;
};

}  // namespace

AdsSceneValues AdsSceneValues::FromScene(const nlohmann::json& document) {
    AdsSceneValues v;
    const nlohmann::json& ads = Section(document, "ads");
    v.mediation = MediationAdvert::Options::Read(ads);
    v.testNetwork = TestAdNetwork::Options::Read(Section(ads, "testNetwork"));
    const nlohmann::json& texts = Section(ads, "texts");
    for (auto [key, field] : {std::pair{"consentTitle", &v.consentTitle},
                              {"consentText", &v.consentText},
                              {"acceptLabel", &v.acceptLabel},
                              {"declineLabel", &v.declineLabel},
                              {"switchOnLabel", &v.switchOnLabel},
                              {"switchOffLabel", &v.switchOffLabel}})
        Runtime::ReadValueOrWarn(texts, key, *field, "[Ads] ads.texts");
    return v;
}

AdsObjects AddAds(Runtime::Scene& scene, GameObject* canvas, const AdsSceneValues& values,
                  std::shared_ptr<Platform::AdNetwork> network) {
    AdsObjects out;
    if (!network) {
        auto test = std::make_shared<TestAdNetwork>(scene, values.testNetwork, canvas);
        out.testNetwork = test.get();
        GameObject* driver = scene.CreateObject("TestAdNetwork");
        driver->KeepAlive();
        driver->AddComponent<TestAdNetworkDriver>(test);
        network = test;
    }
    GameObject* object = scene.CreateObject("AdController");
    // The factory runs long after this call, so it needs its own copy of the values. The canvas is
    // captured as a plain pointer and must still exist when the question is asked.
    AdsSceneValues popupValues = values;
    out.consent = object->AddComponent<GDPRController>(
        Runtime::Template<AdConsentPopup>([canvas, popupValues](Runtime::Scene& s, GameObject*) {
            return BuildConsentPopup(s, canvas, popupValues);
        }));
    out.adapter = object->AddComponent<MediationAdvert>(network, values.mediation);
    out.facade = object->AddComponent<Torvan::AdController>();
    // The leading :: matters: inside this namespace the plain name AdController means the facade,
    // not the pacing class.
    out.pacing = scene.CreateObject("AdPacing")->AddComponent<::AdController>();
    return out;
}

GameObject* AddConsentSwitch(Runtime::Scene& scene, GameObject* parent, Runtime::Vec2 position,
                             GDPRController* consent, const AdsSceneValues& values) {
    const Kit::Theme& theme = Kit::Theme::Shipped();
    Kit::Builder b(scene, theme);
    Runtime::Text* caption = nullptr;
    // The off label is only a start value; ConsentSwitch writes the real state when it is enabled.
    // MakeRoundButton fills `caption`, so the component can only be added afterwards.
    GameObject* button = b.MakeRoundButton(parent, "Consent Switch", values.switchOffLabel, position,
                                           Runtime::Vec2{theme.spacing.wideButton.x, 120},
                                           theme.palette.secondary, theme.type.barButton, &caption);
    auto* toggle = button->AddComponent<ConsentSwitch>(consent, caption, values);
    button->GetComponent<Runtime::Button>()->onClick.Add(toggle->Guard([toggle] { toggle->Toggle(); }));
    return button;
}

}  // namespace Torvan
