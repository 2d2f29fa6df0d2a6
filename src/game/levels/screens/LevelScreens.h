#pragma once
// The screens and small displays around the board: the lobby, the board screen, the level
// list and its buttons, the win and lose popups with the lose warning, the settings screen,
// the loading screen, and the level and move counters. Screens derive from GameScreen, so the
// screen stack shows them and records them under their type names.
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "game/match/GameResult.h"
#include "game/match/Level.h"
#include "runtime/Hub.h"
#include "runtime/Math.h"
#include "runtime/Object.h"
#include "runtime/Tween.h"
#include "screens/GameScreen.h"

namespace Runtime {
class Button;
class FadingGroup;
class Image;
class ScrollView;
class Slider;
class Text;
}  // namespace Runtime

namespace Chess::Game {

using Torvan::Screens::GameScreen;

// The lobby's counter and the level display: "Lvl {0}" with the level's Index.
std::string LevelLabel(int index);
// "Moves:{0}/{1}" with the moves left and the limit.
std::string MovesLabel(int left, int limit);
// The lose popup's heading: the result's name spaced before every inner capital.
std::string LoseHeading(GameResult result);

// The board screen. When it first starts it begins the current level: this is how the first
// level of a process begins.
class GameplayScreen : public GameScreen {
public:
    std::vector<Runtime::Button*> _buttons;

protected:
    void Start() override;
};

// The main menu.
class LobbyScreen : public GameScreen {
public:
    // Raised on every show; the wallet listens (its lobby-ready signal).
    static inline Runtime::Signal<> OnLobbyReady{"LobbyScreen.OnLobbyReady"};

    LobbyScreen(Runtime::Text* counter, std::string moreGamesLink)
        : _counter(counter), _moreGamesLink(std::move(moreGamesLink)) {}
    // Opens the maker's developer page of the app store.
    void GoToMoreGames();

protected:
    void Awake() override;
    void OnShow() override;

private:
    void UpdateCounter();
    Runtime::Ref<Runtime::Text> _counter;
    std::string _moreGamesLink;
};

// One button of the level list.
class LevelButton : public Runtime::Component {
public:
    struct Look {
        std::string unlockedBackground, currentBackground, lockedBackground;
        Runtime::Color unlockedTextColor, currentTextColor, lockedTextColor;
    };
    LevelButton(Runtime::Button* button, Runtime::Text* text, Runtime::Image* background, Look look)
        : _button(button), _text(text), _background(background), _look(std::move(look)) {}

    void Setup(const Level& level, std::function<void(const Level&)> callback);
    // Shows the level's state: locked ones cannot be picked.
    void UpdateState();
    void Pick();

    // The level as last read from the service's list.
    const Level& GetLevel() const { return _level; }

protected:
    void Start() override;

private:
    Runtime::Ref<Runtime::Button> _button;
    Runtime::Ref<Runtime::Text> _text;
    Runtime::Ref<Runtime::Image> _background;
    Look _look;
    Level _level;
    std::function<void(const Level&)> _callback;
};

// The level list.
class LevelSelectionScreen : public GameScreen {
public:
    LevelSelectionScreen(Runtime::Template<LevelButton> prefab, Runtime::GameObject* holder,
                         Runtime::ScrollView* scroll, Runtime::Text* emptyText = nullptr)
        : _prefab(std::move(prefab)), _holder(holder), _scroll(scroll), _emptyText(emptyText) {}

    const std::vector<LevelButton*>& Buttons() const { return _buttons; }
    void PickLevel(const Level& level);

protected:
    void Start() override;
    void OnShow() override;

private:
    Runtime::Template<LevelButton> _prefab;
    Runtime::Ref<Runtime::GameObject> _holder;
    Runtime::Ref<Runtime::ScrollView> _scroll;
    Runtime::Ref<Runtime::Text> _emptyText;
    std::vector<LevelButton*> _buttons;
    bool _setup = false;
};

// "Lvl {0}" of the level that started.
class LevelDisplay : public Runtime::Component {
public:
    explicit LevelDisplay(Runtime::Text* text) : _text(text) {}

protected:
    void Awake() override;

private:
    Runtime::Ref<Runtime::Text> _text;
};

// "Moves:{left}/{limit}", in the out-of-moves colour when none are left.
class MoveCountDisplay : public Runtime::Component {
public:
    MoveCountDisplay(Runtime::Text* text, Runtime::Color outOfMovesColor, Runtime::Color baseColor)
        : _text(text), _outOfMovesColor(outOfMovesColor), _baseColor(baseColor) {}

protected:
    void Awake() override;

private:
    Runtime::Ref<Runtime::Text> _text;
    Runtime::Color _outOfMovesColor, _baseColor;
};

// The win popup.
class NextLevelPopup : public GameScreen {
public:
    struct Parts {
        Runtime::Text* winningText = nullptr;
        std::vector<std::string> winningTextOptions;
        Runtime::FadingGroup* nextLevelButtonGroup = nullptr;
        Runtime::Text* nextLevelButtonText = nullptr;
        Runtime::Button* nextLevelButton = nullptr;
        Runtime::GameObject* buttonSpawn = nullptr;
        Runtime::GameObject* rules = nullptr;  // the board screen's buttons that make way
        Runtime::GameObject* undo = nullptr;
    };
    explicit NextLevelPopup(Parts parts);

    // The reward has been answered: the button may be pressed.
    void EnableButton();
    void NextLevel();

    static constexpr const char* SavingLabel = "Saving";
    static constexpr const char* NextLevelLabel = "Next Level";

protected:
    void Start() override;
    void OnShow() override;

private:
    void HideGameButtons();
    void ReturnGameButtons();

    Runtime::Ref<Runtime::Text> _winningText;
    std::vector<std::string> _winningTextOptions;
    Runtime::Ref<Runtime::FadingGroup> _nextLevelButtonGroup;
    Runtime::Ref<Runtime::Text> _nextLevelButtonText;
    Runtime::Ref<Runtime::Button> _nextLevelButton;
    Runtime::Ref<Runtime::GameObject> _buttonSpawn;
    Runtime::Ref<Runtime::GameObject> rules;
    Runtime::Ref<Runtime::GameObject> undo;
    std::optional<Runtime::Vec3> _groupHome, _rulesHome, _undoHome;
    bool _gameButtonsHidden = false;
    std::mt19937 _random{std::random_device{}()};
};

// The lose popup: the result, and the undo button drawing attention.
class LosePopup : public GameScreen {
public:
    // How far the undo button swells at the top of its pulse.
    static constexpr float PulseScale = 1.08f;

    LosePopup(Runtime::Text* state, Runtime::Image* background, Runtime::GameObject* undoButton)
        : _state(state), _background(background), _undoButton(undoButton) {}

    void SetState(GameResult result);
    // Ends the attention loop after its current pass.
    void Reset();
    const Runtime::SequencePtr& Sequence() const { return sequence; }

protected:
    void Start() override;
    void OnShow() override;
    // However it closes, the loop ends with the popup.
    void OnHide() override { Reset(); }

private:
    Runtime::Ref<Runtime::Text> _state;
    Runtime::Ref<Runtime::Image> _background;
    Runtime::Ref<Runtime::GameObject> _undoButton;
    Runtime::SequencePtr sequence;
    std::optional<float> _backgroundAlpha;
};

// A panel with the unspaced result name and a retry button, shown while a level is lost.
class LoseWarning : public Runtime::Component {
public:
    LoseWarning(Runtime::GameObject* popup, Runtime::Text* resultText)
        : _popup(popup), _resultText(resultText) {}
    // Starts the current level again.
    void Retry();

protected:
    void Awake() override;

private:
    Runtime::Ref<Runtime::GameObject> _popup;
    Runtime::Ref<Runtime::Text> _resultText;
};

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

// The start-up progress: a bar and the loading status. When loading stops on an error the
// status turns red; when the level list could not be had it also offers a retry.
class LoadingScreen : public GameScreen {
public:
    struct Parts {
        Runtime::Slider* loadingBar = nullptr;
        Runtime::Text* loadingStatus = nullptr;
        Runtime::GameObject* retryButton = nullptr;  // hidden until the level list fails
        Runtime::Color statusColor = Runtime::Color::White();
        Runtime::Color errorColor{0.88f, 0.33f, 0.33f, 1};
        std::string retryingText = "Loading levels";
    };
    explicit LoadingScreen(Parts parts) : _parts(std::move(parts)) {}

    void Retry();

protected:
    void Start() override;

private:
    Parts _parts;
    // The level list failure is shown until the player retries.
    bool _levelsFailed = false;
};

// Show and hide the win and lose popups for the level flow (assigns the LevelPopups hub).
void ConnectLevelPopups();

}  // namespace Chess::Game
