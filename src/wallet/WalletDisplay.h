/*
 * Declares the wallet's visible components and the settings records behind the badge's reminders.
 * Components that need buttons, texts or images get them through their constructors and keep them
 * as plain pointers, so the scene builder has to make those objects first and this code does not
 * own them. Work begins in the life-cycle overrides such as Awake, OnEnable and Start, while
 * effects that last longer than one call are routines held by a handle. The reminder rules come
 * from JSON, which is why the rule type has its own codec at the end.
 */
#pragma once
// The wallet's on-screen parts: the balance badge with its reminder toasts and colour rule,
// the resource counter, the welcome and info screens, the info button, the display wrapper and
// an endless rotation effect.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "framework/Json.h"
#include "rules/KeyLookup.h"
#include "runtime/Hub.h"
#include "runtime/Math.h"
#include "runtime/Object.h"
#include "runtime/Routine.h"

namespace Runtime {
class UiRect;
class FadingGroup;
class Text;
class Button;
class Graphic;
class Image;
class AnimationPlayer;
}  // namespace Runtime

namespace Torvan::Wallet::UI {

// The numbers are part of the settings format: the codec at the end of this header writes them and
// accepts them back. Renumbering the entries would change the meaning of settings that already
// exist.
enum class ThresholdType : int { OnWinCount = 0, OnValuePassed = 1 };

class WalletDisplay : public Runtime::Component {
public:
    static constexpr const char* WinCountKey = "WalletWinCount";

    struct ToastReminderSettings {
        struct Config {
            ThresholdType type = ThresholdType::OnWinCount;
            int threshold = 0;
            std::string displayId;
            bool showImmediate = false;
            TORVAN_RECORD(Config, type, threshold, displayId, showImmediate)
        };
        struct ReminderText {
            std::string title;
            std::string subtitle;
            TORVAN_RECORD(ReminderText, title, subtitle)
        };
        std::vector<Config> displayConfigs;
        std::map<std::string, ReminderText> displayText;
        TORVAN_RECORD(ToastReminderSettings, displayConfigs, displayText)

        // Wins counted for the rules; stored locally so the count survives restarts.
        int WinCount();
        void SetWinCount(int value);

    private:
        // Left out of the record above, so JSON neither carries nor sets it; it is copied along
        // with the settings object. The start value of -1 cannot be mistaken for a real count of
        // wins, which begins at 0.
        int _winCount = -1;
    };
    struct ToastSettingsWrapper {
        // Optional, so that a settings document without reminder rules can be told apart from one
        // whose rule list is empty.
        std::optional<ToastReminderSettings> walletToastSettings;
        TORVAN_RECORD(ToastSettingsWrapper, walletToastSettings)
    };

    // Editor-set parts and values.
    struct Parts {
        // MakeBadge in WalletScene.cpp fills this struct for the badge. Fields it does not assign,
        // such as the two format strings, keep the defaults given here.
        Runtime::UiRect* iconRectTransform = nullptr;
        Runtime::FadingGroup* canvasGroup = nullptr;
        Runtime::Text* valueText = nullptr;
        // Read as a .NET number pattern: 1234.5 gives "1,234.50", with both decimals shown even
        // when they are zero.
        std::string valueFormat = "{0:#,##0.00}";
        Runtime::Button* button = nullptr;
        Runtime::Text* minWithdrawText = nullptr;
        std::string minWithdrawFormat = "Min Cashout: <sprite=1> {0}";
        Runtime::GameObject* reminderObject = nullptr;  // with an AnimationPlayer
        // Has to match the name under which the clip is added to the reminder's AnimationPlayer;
        // AddReminder in WalletScene.cpp registers it as "show".
        std::string reminderAnimation = "show";
        Runtime::Text* reminderTitle = nullptr;
        Runtime::Text* reminderSubtitle = nullptr;
        float immediateShowDelay = 0.5f;
        Runtime::GameObject* moreInfoButton = nullptr;
        Runtime::Color defaultColor = Runtime::Color::White();
        Runtime::Color alternateColor = Runtime::Color::Black();
        std::vector<Runtime::Graphic*> textsToColor;
        // Kept apart from the texts so that a badge can recolour its labels and leave its pictures
        // alone. MakeBadge passes an empty list here.
        std::vector<Runtime::Graphic*> imagesToColor;
        float colorLerpTime = 0.5f;
        std::vector<std::string> loactionsToUseAlternateColor;
    };

    // Takes the parts by value and moves them in, so the caller's struct may go out of scope
    // afterwards. The objects behind the pointers must outlive their use here.
    explicit WalletDisplay(Parts parts) : _parts(std::move(parts)) {}

    void SetReminderSettings(const ToastReminderSettings& settings);
    void SetClickable(bool clickable);
    int WithdrawMin() const { return _withdrawMin; }
    void SetWithdrawMin(int value);
    Runtime::UiRect* IconRectTransform() const { return _parts.iconRectTransform; }
    const Parts& GetParts() const { return _parts; }
    bool WaitingForWalletClickable() const { return _waitingForWalletClickable; }
    // The colour applied last.
    Runtime::Color CurrentColor() const { return _currentColor; }

protected:
    void Awake() override;
    void OnEnable() override;
    void Start() override;

private:
    // Waits for the wallet's amount, then shows it and follows its changes.
    Runtime::Routine ShowWalletWhenReady();
    Runtime::Routine ShowReminder(float delay);
    Runtime::Routine LerpColor(Runtime::Color from, Runtime::Color to);
    void CheckReminder(float before, float after);
    void OnTransition(const std::optional<std::string>& to);
    void ApplyColor(Runtime::Color color);
    void ShowValue(float value);

    Parts _parts;
    std::optional<ToastReminderSettings> _reminderSettings;
    bool _reminderSubscribed = false;
    bool _waitingForWalletClickable = false;
    // Starts at -1, the same value BaseResponse::withdrawMin has before a reply fills it, so 0
    // remains usable as a real minimum.
    int _withdrawMin = -1;
    // Starts as white whatever _parts.defaultColor says, so CurrentColor() does not report the
    // configured colour until one has been applied.
    Runtime::Color _currentColor = Runtime::Color::White();
    Runtime::RoutineHandle _colorRoutine;
};

// A counter that runs up to the wallet's value.
class ResourceDisplay : public Runtime::Component {
public:
    struct Parts {
        Runtime::Image* image = nullptr;
        Runtime::Text* text = nullptr;
        // Unlike the badge's pattern, this one drops trailing zeros: 1234.5 gives "1,234.5" and
        // 1234 gives "1,234".
        std::string format = "{0:#,##0.##}";
        bool roundToInt = false;
    };
    explicit ResourceDisplay(Parts parts) : _parts(std::move(parts)) {}
    void Set(float from, float increment, float to);
    Runtime::Transform* IconTrasnform() const;

protected:
    void OnEnable() override;

private:
    Runtime::Routine Count(float from, float to);
    void Show(float value);
    Parts _parts;
    // Held as a member because the count goes on after the call that started it has returned.
    Runtime::RoutineHandle _count;
};

class WelcomeScreen : public Runtime::Component {
public:
    // AddWelcome in WalletScene.cpp makes both buttons on the sheet, passes them in here and then
    // deactivates the sheet's object.
    WelcomeScreen(Runtime::Button* continueButton, Runtime::Button* moreInfoButton)
        : _continueButton(continueButton), _moreInfoButton(moreInfoButton) {}

protected:
    void Start() override;

private:
    Runtime::Button* _continueButton;
    Runtime::Button* _moreInfoButton;
};

class InfoScreen : public Runtime::Component {
public:
    // AddInfo in WalletScene.cpp passes the corner icon button first and the "Got it" button
    // second. Both parameters have the same type, so swapping them would still compile.
    InfoScreen(Runtime::Button* closeButton, Runtime::Button* continueButton)
        : _closeButton(closeButton), _continueButton(continueButton) {}

protected:
    void Start() override;

private:
    Runtime::Button* _closeButton;
    Runtime::Button* _continueButton;
};

// Opens the info screen; sits on a button's object.
class Button_ShowInfo : public Runtime::Component {
protected:
    void Awake() override;
};

// Hands a display placed in the scene to the wallet controller.
class WalletDisplayWrapper : public Runtime::Component {
public:
    WalletDisplayWrapper(Runtime::Component* walletController, WalletDisplay* display)
        : walletController(walletController), display(display) {}
    // Typed as the base Component, so this header needs no knowledge of the controller's class.
    Runtime::Component* walletController;
    WalletDisplay* display;

protected:
    void Awake() override;
};

// Turns its object about the view axis forever while shown.
class Rotate : public Runtime::Component {
public:
    explicit Rotate(bool forward = true, float rotationDuration = 1)
        : _forward(forward), _rotationDuration(rotationDuration) {}

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    Runtime::Routine Spin();
    bool _forward;
    float _rotationDuration;
    Runtime::RoutineHandle _spin;
};

}  // namespace Torvan::Wallet::UI

namespace Torvan::Json {
// The reminder rule type is given as its number or its name.
template <>
struct Codec<Torvan::Wallet::UI::ThresholdType> {
    // Writes the number even if the rule was read from a name: "OnValuePassed" comes back out as
    // 1.
    static Value Write(Torvan::Wallet::UI::ThresholdType t) { return static_cast<int>(t); }
    static void Read(const Value& v, Torvan::Wallet::UI::ThresholdType& out, std::string_view path) {
        using Torvan::Wallet::UI::ThresholdType;
        // Names are matched without regard to case, so "onwincount" is accepted. The return at the
        // end of this branch keeps a string from reaching the number reading below.
        if (v.is_string()) {
            const std::string name = v.get<std::string>();
            if (Common::EqualsIgnoringCase(name, "OnWinCount"))
                out = ThresholdType::OnWinCount;
            else if (Common::EqualsIgnoringCase(name, "OnValuePassed"))
                out = ThresholdType::OnValuePassed;
            else
                Detail::Fail(path, "OnWinCount or OnValuePassed", v);
            return;
        }
        int n = Detail::ReadNumber<int>(v, path, "integer");
        // The range is checked before the cast, because static_cast would turn a 2 into a
        // ThresholdType that matches neither entry.
        if (n != 0 && n != 1) Detail::Fail(path, "threshold type 0 or 1", v);
        out = static_cast<ThresholdType>(n);
    }
};
}  // namespace Torvan::Json
