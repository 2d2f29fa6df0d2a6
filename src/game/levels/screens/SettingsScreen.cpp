/*
 * Builds the settings screen from kit parts and fills in what is known at run time.
 * BuildSettingsScreen lays out the tree, leaves the player ID and version texts empty and the
 * feedback button off, and hands those three to the SettingsScreen component. Start then writes
 * the two texts, while OnShow decides about the button again at each showing. The sound and music
 * rows keep no value of their own: their switches read and write through the functions of the
 * sound hub.
 */
#include "game/levels/screens/SettingsScreen.h"

#include "framework/Account.h"
#include "game/levels/screens/HowToPlayScreen.h"
#include "game/levels/screens/ScreenValues.h"
#include "game/levels/screens/SettingSwitch.h"
#include "game/levels/screens/UserReportingScreen.h"
#include "game/match/Sound.h"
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
    // With no provider assigned the answer is false, so the button stays hidden; the query is
    // asked at each showing because the game settings behind it may arrive or change later.
    bool active = UserReportingActive.IsAssigned() && UserReportingActive.AskOr(false);
    if (auto* feedback = _feedbackButton.Get()) feedback->SetActive(active);
}

namespace {

using Runtime::GameObject;
using Nav = Torvan::Screens::NavigateScreens::Navigation;
namespace Kit = Torvan::Screens::Kit;

// One row of the switch card: the name on the left, the switch on the right.
void SwitchRow(const Kit::Builder& b, GameObject* card, const HelpValues& h, const std::string& name,
               const std::string& label, float y, std::function<bool()> read, std::function<void(bool)> write) {
    const Kit::Palette& c = b.Colours();
    const Kit::TypeScale& t = b.Type();
    b.MakeLabel(card, name + " Label", label, {t.barButton, c.text, true}, {-170, y}, {480, 90})
        ->SetAlignment(Runtime::TextAlign::MiddleLeft);
    // MakeRoundButton fills this with the button's label, which the switch rewrites as the value
    // changes; the button must therefore exist before the component is added.
    Runtime::Text* state = nullptr;
    GameObject* button =
        b.MakeRoundButton(card, name + " Switch", h.onLabel, {290, y}, {220, 96}, c.accent, t.small, &state);
    auto* toggle = button->AddComponent<SettingSwitch>(
        button->GetComponent<Runtime::Button>(), state, button->GetComponent<Runtime::Image>(), std::move(read),
        std::move(write), SettingSwitch::Look{h.onLabel, h.offLabel, c.accent, c.secondary});
    // The press handler keeps a Ref and tests it at each press, so it holds no raw pointer to the
    // component.
    Runtime::Ref<SettingSwitch> ref(toggle);
    button->GetComponent<Runtime::Button>()->onClick.Add([ref] {
        if (auto* s = ref.Get()) s->Toggle();
    });
}

}  // namespace

SettingsScreen* BuildSettingsScreen(const Kit::Builder& b, GameObject* parent, const ScreenValues& v) {
    const Kit::Palette& c = b.Colours();
    const Kit::TypeScale& t = b.Type();
    GameObject* settings = b.MakeScreen(parent, "Settings Screen", &c.background);
    b.MakeLabel(settings, "Title", v.settingsTitle, {t.screenTitle, c.text, true}, {0, 620}, {800, 120});
    // The player's switches, kept in local storage by the sound hub.
    GameObject* switches = b.MakeCard(settings, "Switches", {0, 420}, {900, 250});
    // Rows 58 above and 58 below the middle are 116 apart, which leaves 20 between two switches 96
    // high.
    SwitchRow(b, switches, v.help, "Sound", v.help.soundLabel, 58, &Periphery::Sound::SoundOn,
              &Periphery::Sound::SetSoundOn);
    SwitchRow(b, switches, v.help, "Music", v.help.musicLabel, -58, &Periphery::Sound::MusicOn,
              &Periphery::Sound::SetMusicOn);
    GameObject* howTo = b.MakeRoundButton(settings, "How To Play Button", v.help.howToPlayLabel, {0, 195},
                                          {620, 120}, c.secondary, t.barButton);
    Torvan::Screens::NavigateScreens::AddTo<HowToPlayScreen>(*howTo, Nav::Show);
    GameObject* card = b.MakeCard(settings, "Card", {0, -255}, {900, 440});
    b.MakeLabel(card, "UID Label", v.uidLabel, {t.small, c.mutedText, false}, {0, 180}, {820, 60});
    Runtime::Text* uid = b.MakeLabel(card, "UID", "", {t.caption, c.text, true}, {0, 110}, {820, 70});
    b.MakeLabel(card, "Version Label", v.versionLabel, {t.small, c.mutedText, false}, {0, -40}, {820, 60});
    Runtime::Text* version = b.MakeLabel(card, "Version", "", {t.body, c.text, true}, {0, -110}, {820, 70});
    GameObject* feedback = b.MakeRoundButton(settings, "Feedback Button", v.feedbackLabel, {0, 45}, {620, 120},
                                             c.secondary, t.barButton);
    // Off until OnShow has asked whether reporting is active, so the button does not appear before
    // there is an answer.
    feedback->SetActive(false);
    Torvan::Screens::NavigateScreens::AddTo<UserReportingScreen>(*feedback, Nav::Show);
    GameObject* close = b.MakeRoundButton(settings, "Close Button", v.closeLabel, {0, -760},
                                          b.Space().wideButton, c.accent, t.button);
    Torvan::Screens::NavigateScreens::AddTo<SettingsScreen>(*close, Nav::Return);
    // Added last, since the constructor needs the texts and the button made above.
    return settings->AddComponent<SettingsScreen>(uid, version, feedback);
}

}  // namespace Chess::Game
