#pragma once
#include "runtime/Hub.h"
#include "runtime/Object.h"
#include "runtime/Ui.h"
#include "game/levels/screens/ScreenDeclarations.h"
#include "screens/GameScreen.h"

namespace Chess::Game {

class SettingsScreen : public GameScreen {
public:
    // Whether the user-report feature is active (the feedback form of the periphery); empty:
    // not active.
    static inline Runtime::Query<bool()> UserReportingActive{"SettingsScreen.UserReportingActive"};

    SettingsScreen(Runtime::Text* uid, Runtime::Text* version, Runtime::GameObject* feedbackButton)
        : _uid(uid), _version(version), _feedbackButton(feedbackButton) {}

protected:
    void Start() override;
    void OnShow() override;

private:
    Runtime::Ref<Runtime::Text> _uid;
    Runtime::Ref<Runtime::Text> _version;
    Runtime::Ref<Runtime::GameObject> _feedbackButton;
};

// Builds the settings screen under `parent`, inactive until shown.
SettingsScreen* BuildSettingsScreen(const Torvan::Screens::Kit::Builder& b, Runtime::GameObject* parent,
                                    const ScreenValues& values);

}  // namespace Chess::Game
