#pragma once
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "game/match/Level.h"
#include "runtime/Math.h"
#include "runtime/Object.h"
#include "game/levels/screens/ScreenDeclarations.h"
#include "screens/GameScreen.h"
#include "wallet/RewardWallet.h"

namespace Runtime {
class Button;
class FadingGroup;
class Text;
}  // namespace Runtime

namespace Chess::Game {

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
        // What the win earned, or when the next paid win is ready; "{0}" takes the amount or
        // the time left as m:ss.
        Runtime::Text* rewardNote = nullptr;
        std::string earnedFormat = "+{0}";
        std::string cooldownFormat = "Solved! Your next paid win is ready in {0}";
        std::string cooldownOverText = "Solved! Your next paid win is ready now";
    };
    explicit NextLevelPopup(Parts parts);

    // The reward has been answered: the button may be pressed.
    void EnableButton();
    void NextLevel();
    // Tells what the win earned ("+10"), or, for a win the server does not pay yet, counts down
    // to its next paid win.
    void ShowRewardOutcome(const RewardOutcome& outcome);
    // Back leaves for the lobby, as Back on the board does (and as the header's home button
    // does here); the next level is waiting there.
    bool HandleBack() override;

    static constexpr const char* SavingLabel = "Saving";
    static constexpr const char* NextLevelLabel = "Next Level";

protected:
    void Start() override;
    void OnShow() override;
    // Left without Next Level (home, Back): the next level starts once the reward is answered,
    // so the board the player comes back to is the next puzzle, not the solved one.
    void OnHide() override;
    void Update() override;

private:
    void MoveOn();
    void HideGameButtons();
    void ReturnGameButtons();
    void ShowCountdown();

    Runtime::Ref<Runtime::Text> _winningText;
    std::vector<std::string> _winningTextOptions;
    Runtime::Ref<Runtime::FadingGroup> _nextLevelButtonGroup;
    Runtime::Ref<Runtime::Text> _nextLevelButtonText;
    Runtime::Ref<Runtime::Button> _nextLevelButton;
    Runtime::Ref<Runtime::GameObject> _buttonSpawn;
    Runtime::Ref<Runtime::GameObject> rules;
    Runtime::Ref<Runtime::GameObject> undo;
    std::optional<Runtime::Vec3> _groupHome, _rulesHome, _undoHome;
    Runtime::Ref<Runtime::Text> _rewardNote;
    std::string _earnedFormat, _cooldownFormat, _cooldownOverText;
    // Game time at which the next paid win is ready, while the note counts down to it.
    std::optional<double> _nextPaidWinAt;
    bool _gameButtonsHidden = false;
    // The sheet shows a win not yet moved on from; the reward has been answered; the sheet was
    // left before the answer, so the answer moves on.
    bool _won = false;
    bool _answered = false;
    bool _moveOnWhenAnswered = false;
    std::mt19937 _random{std::random_device{}()};
};

// Builds the win popup under `parent`, inactive until shown; `rules` and `undo` are the board
// screen's buttons that make way for it.
NextLevelPopup* BuildNextLevelPopup(const Torvan::Screens::Kit::Builder& b, Runtime::GameObject* parent,
                                    const ScreenValues& values, Runtime::GameObject* rules,
                                    Runtime::GameObject* undo);

}  // namespace Chess::Game
