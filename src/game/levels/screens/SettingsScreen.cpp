#include "game/levels/screens/SettingsScreen.h"

#include "framework/Account.h"
#include "game/levels/screens/ScreenValues.h"
#include "platform/Device.h"
#include "runtime/Scene.h"
#include "runtime/Ui.h"
#include "screens/NavigateScreens.h"
#include "screens/UiKit.h"

namespace Chess::Game {

void SettingsScreen::Start() {
    if (auto* uid = _uid.Get()) uid->SetText(Torvan::Account::UID());
    if (auto* version = _version.Get()) version->SetText(Platform::GetDevice().AppVersion());
}

void SettingsScreen::OnShow() {
    bool active = UserReportingActive.IsAssigned() && UserReportingActive.AskOr(false);
    if (auto* feedback = _feedbackButton.Get()) feedback->SetActive(active);
}

namespace {

using Runtime::GameObject;
using Nav = Torvan::Screens::NavigateScreens::Navigation;
namespace Kit = Torvan::Screens::Kit;

}  // namespace

SettingsScreen* BuildSettingsScreen(const Kit::Builder& b, GameObject* parent, const ScreenValues& v) {
    const Kit::Palette& c = b.Colours();
    const Kit::TypeScale& t = b.Type();
    GameObject* settings = b.MakeScreen(parent, "Settings Screen", &c.background);
    b.MakeLabel(settings, "Title", v.settingsTitle, {t.screenTitle, c.text, true}, {0, 620}, {800, 120});
    GameObject* card = b.MakeCard(settings, "Card", {0, 200}, {900, 520});
    b.MakeLabel(card, "UID Label", v.uidLabel, {t.small, c.mutedText, false}, {0, 180}, {820, 60});
    Runtime::Text* uid = b.MakeLabel(card, "UID", "", {t.caption, c.text, true}, {0, 110}, {820, 70});
    b.MakeLabel(card, "Version Label", v.versionLabel, {t.small, c.mutedText, false}, {0, -40}, {820, 60});
    Runtime::Text* version = b.MakeLabel(card, "Version", "", {t.body, c.text, true}, {0, -110}, {820, 70});
    GameObject* feedback = b.MakeRoundButton(settings, "Feedback Button", v.feedbackLabel, {0, -200},
                                             b.Space().wideButton, c.secondary, t.barButton);
    feedback->SetActive(false);
    GameObject* close = b.MakeRoundButton(settings, "Close Button", v.closeLabel, {0, -420},
                                          b.Space().wideButton, c.accent, t.button);
    Torvan::Screens::NavigateScreens::AddTo<SettingsScreen>(*close, Nav::Return);
    return settings->AddComponent<SettingsScreen>(uid, version, feedback);
}

}  // namespace Chess::Game
