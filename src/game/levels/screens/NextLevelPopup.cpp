#include "game/levels/screens/NextLevelPopup.h"

#include "game/levels/Levels.h"
#include "game/levels/screens/LevelTexts.h"
#include "game/levels/screens/LobbyScreen.h"
#include "game/levels/screens/ScreenValues.h"
#include "game/match/BoardControls.h"
#include "game/match/BoardEvents.h"
#include "runtime/Log.h"
#include "runtime/Scene.h"
#include "runtime/Tweens.h"
#include "runtime/Ui.h"
#include "screens/Screens.h"
#include "screens/UiKit.h"

namespace Chess::Game {

using Torvan::Screens::Screens;

NextLevelPopup::NextLevelPopup(Parts parts)
    : _winningText(parts.winningText),
      _winningTextOptions(std::move(parts.winningTextOptions)),
      _nextLevelButtonGroup(parts.nextLevelButtonGroup),
      _nextLevelButtonText(parts.nextLevelButtonText),
      _nextLevelButton(parts.nextLevelButton),
      _buttonSpawn(parts.buttonSpawn),
      rules(parts.rules),
      undo(parts.undo),
      _rewardNote(parts.rewardNote),
      _earnedFormat(std::move(parts.earnedFormat)),
      _cooldownFormat(std::move(parts.cooldownFormat)),
      _cooldownOverText(std::move(parts.cooldownOverText)) {}

void NextLevelPopup::Start() {
    if (auto* button = _nextLevelButton.Get()) {
        Runtime::Ref<NextLevelPopup> self(this);
        button->onClick.Add([self] {
            if (auto* me = self.Get()) me->NextLevel();
        });
    }
    Runtime::Ref<NextLevelPopup> self(this);
    Listen(BoardEvents::OnMatchStart, [self](const Level&) {
        auto* me = self.Get();
        if (!me || !me->IsShowing()) return;
        // Another level has begun: there is nothing to move on to.
        me->_won = false;
        Screens::HideScreen<NextLevelPopup>();
        me->ReturnGameButtons();
    });
}

bool NextLevelPopup::HandleBack() {
    Screens::ShowScreen<LobbyScreen>(true);
    return true;
}

void NextLevelPopup::OnShow() {
    _won = true;
    _answered = false;
    _moveOnWhenAnswered = false;
    if (auto* label = _nextLevelButtonText.Get()) label->SetText(SavingLabel);
    // The note waits for the wallet's answer.
    _nextPaidWinAt.reset();
    if (auto* note = _rewardNote.Get()) note->SetText("");
    // Not to be pressed before the reward has been answered.
    if (auto* button = _nextLevelButton.Get()) button->SetInteractable(false);
    if (auto* text = _winningText.Get()) {
        if (!_winningTextOptions.empty()) {
            std::uniform_int_distribution<std::size_t> pick(0, _winningTextOptions.size() - 1);
            text->SetText(_winningTextOptions[pick(_random)]);
        }
        Runtime::Tweens::Kill(text->GetTransform(), true);
        Runtime::Tweens::PunchScale(text->GetTransform(), {0.2f, 0.2f, 0.2f}, 0.5f, 1, 1);
    }
    HideGameButtons();
}

void NextLevelPopup::HideGameButtons() {
    namespace T = Runtime::Tweens;
    if (auto* group = _nextLevelButtonGroup.Get()) {
        T::Kill(*group);
        group->SetAlpha(0);
        T::Fade(*group, 1, 0.5f);
        Runtime::Transform& t = group->GetTransform();
        // Home is recorded once, before the group is first put at the spawn point. Read again on a
        // later show, it could be a spot halfway through the rise, and the button would settle
        // there.
        if (!_groupHome) _groupHome = t.localPosition;
        T::Kill(t);
        if (auto* spawn = _buttonSpawn.Get()) t.localPosition = spawn->transform.localPosition;
        T::LocalMove(t, *_groupHome, 0.75f);
    }
    // Only the button's entrance above is replayed when the popup is shown again before the game
    // buttons have returned.
    if (_gameButtonsHidden) return;
    _gameButtonsHidden = true;
    auto slide = [](Runtime::GameObject* object, std::optional<Runtime::Vec3>& home, float dx, float alpha) {
        if (!object) return;
        Runtime::Transform& t = object->transform;
        T::Kill(t);
        if (!home) home = t.localPosition;
        // The target is measured from the recorded home, not from the current position, so an
        // interrupted slide cannot add up: with home at x = 300 and dx = 100 the object ends at
        // 400 wherever it starts.
        T::LocalMove(t, *home + Runtime::Vec3{dx, 0, 0}, 1.0f);
        if (auto* group = object->GetComponent<Runtime::FadingGroup>()) {
            T::Kill(*group);
            T::Fade(*group, alpha, 1.0f);
        }
    };
    slide(undo.Get(), _undoHome, 100, 0);
    slide(rules.Get(), _rulesHome, -100, 0);
}

void NextLevelPopup::ReturnGameButtons() {
    // Once per hide: a next-level press both starts a level (which returns them) and returns them.
    if (!_gameButtonsHidden) return;
    _gameButtonsHidden = false;
    namespace T = Runtime::Tweens;
    auto back = [](Runtime::GameObject* object, const std::optional<Runtime::Vec3>& home) {
        // An object without a recorded home was never slid away, so there is nowhere to bring it
        // back to.
        if (!object || !home) return;
        Runtime::Transform& t = object->transform;
        T::Kill(t);
        T::LocalMove(t, *home, 1.0f);
        if (auto* group = object->GetComponent<Runtime::FadingGroup>()) {
            T::Kill(*group);
            T::Fade(*group, 1, 1.0f);
        }
    };
    back(undo.Get(), _undoHome);
    back(rules.Get(), _rulesHome);
}

namespace {

// Puts the value in place of the first "{0}", whose three characters are the length replaced:
// "+{0}" with "10" gives "+10". A format without the mark comes back unchanged.
std::string Fill(const std::string& format, const std::string& value) {
    std::string out = format;
    if (std::size_t at = out.find("{0}"); at != std::string::npos) out.replace(at, 3, value);
    return out;
}

}  // namespace

void NextLevelPopup::ShowRewardOutcome(const RewardOutcome& outcome) {
    // Dropped first, so that a countdown from an earlier outcome cannot overwrite the new note on
    // the next Update.
    _nextPaidWinAt.reset();
    auto* note = _rewardNote.Get();
    if (!note) return;
    if (outcome.earned > 0) {
        note->SetText(Fill(_earnedFormat, AmountLabel(outcome.earned)));
    } else if (outcome.secondsToNextWin > 0) {
        // The wallet's server clock runs with the game clock: count down on the same one.
        _nextPaidWinAt = GetTime().TimeSinceStart() + outcome.secondsToNextWin;
        // Written at once rather than on the next Update. If the clock reads 100 and the wait is
        // 90 seconds, the target is 190, and at 130 the note shows 60 seconds left.
        ShowCountdown();
    } else {
        note->SetText("");
    }
}

void NextLevelPopup::Update() {
    if (_nextPaidWinAt) ShowCountdown();
}

void NextLevelPopup::ShowCountdown() {
    auto* note = _rewardNote.Get();
    if (!note || !_nextPaidWinAt) return;
    const double left = *_nextPaidWinAt - GetTime().TimeSinceStart();
    if (left <= 0) {
        note->SetText(_cooldownOverText);
        // Clearing the target stops Update from calling again, and the cooldown-over text stays on
        // the note.
        _nextPaidWinAt.reset();
        return;
    }
    note->SetText(Fill(_cooldownFormat, WaitLabel(left)));
}

void NextLevelPopup::EnableButton() {
    _answered = true;
    if (auto* label = _nextLevelButtonText.Get()) label->SetText(NextLevelLabel);
    if (auto* button = _nextLevelButton.Get()) button->SetInteractable(true);
    if (_moveOnWhenAnswered) {
        _moveOnWhenAnswered = false;
        MoveOn();
    }
}

void NextLevelPopup::OnHide() {
    if (!_won) return;
    _won = false;
    if (_answered)
        MoveOn();
    else
        _moveOnWhenAnswered = true;
}

void NextLevelPopup::MoveOn() {
    if (auto* button = _nextLevelButton.Get()) button->SetInteractable(false);
    std::optional<Level> next = Levels::GetNextLevel.IsAssigned() ? Levels::GetNextLevel() : std::nullopt;
    if (next) {
        BoardControls::StartNewLevel(*next);
    } else {
        Runtime::LogWarning("NextLevelPopup: no next level");
    }
    ReturnGameButtons();
}

void NextLevelPopup::NextLevel() {
    _won = false;
    MoveOn();
    Screens::HideScreen<NextLevelPopup>();
}

namespace {

using Runtime::GameObject;
namespace Kit = Torvan::Screens::Kit;

// The header row at the top edge of every screen.
constexpr float kHeaderHeight = 160;

}  // namespace

// A bottom sheet over the board screen's bottom bar, whose buttons make way for it: the board,
// which the camera has zoomed out, stays in view above it with the mating position. A clear
// layer over the whole screen keeps presses off the board. `rules` and `undo`: the board
// screen's buttons that make way.
NextLevelPopup* BuildNextLevelPopup(const Kit::Builder& b, GameObject* parent, const ScreenValues& v,
                                    GameObject* rules, GameObject* undo) {
    const Kit::Palette& c = b.Colours();
    const Kit::TypeScale& t = b.Type();
    const Runtime::Color clear{0, 0, 0, 0};
    GameObject* win = b.MakeScreen(parent, "Next Level Popup", &clear);
    // The clear layer keeps presses off the board, not off the header row above it: home and
    // settings there stay usable while the sheet shows.
    auto* layer = win->GetComponent<Runtime::UiRect>();
    layer->pivot = {0.5f, 0};
    layer->size = {0, -kHeaderHeight};
    layer->SetAnchoredPosition({0, 0});
    // The sheet reaches past the bottom edge by its corner radius, so only its top corners round.
    const float radius = b.GetTheme().corners.large;
    constexpr float kShown = 460;
    GameObject* card =
        b.Node(win, "Card", {0.5f, 0}, {0.5f, 0}, {0, -radius}, {1080, kShown + radius}, {0.5f, 0});
    b.Fill(card, c.panel, b.GetTheme().shapes.sheet, radius);
    // Places from the card's centre: its top edge, and the screen's bottom edge.
    const float topEdge = (kShown + radius) / 2, bottomEdge = topEdge - kShown;
    Runtime::Text* winning =
        b.MakeLabel(card, "Winning Text", v.winningTexts.empty() ? "" : v.winningTexts[0],
                    {t.screenTitle, c.highlight, true}, {0, topEdge - 82}, {1000, 110});
    b.MakeLabel(card, "Subtitle", v.winSubtitle, {t.subtitle, c.mutedText, false}, {0, topEdge - 158},
                {1000, 56});
    Runtime::Text* note =
        b.MakeLabel(card, "Reward Note", "", {t.hint, c.highlight, true}, {0, topEdge - 214}, {1000, 48});
    GameObject* group = b.Centered(card, "Next Level Group", {0, bottomEdge + 40 + 75}, {620, 150});
    auto* fading = group->AddComponent<Runtime::FadingGroup>();
    Runtime::Text* label = nullptr;
    GameObject* next = b.MakeRoundButton(group, "Next Level Button", NextLevelPopup::SavingLabel, {0, 0},
                                         {620, 150}, c.accent, t.primaryButton, &label);
    next->GetComponent<Runtime::UiRect>()->Stretch();
    // The button rises into its place from just above the screen's edge.
    GameObject* spawn = b.Centered(card, "Button Spawn", {0, bottomEdge + 40}, {10, 10});
    NextLevelPopup::Parts parts;
    parts.winningText = winning;
    parts.winningTextOptions = v.winningTexts;
    parts.nextLevelButtonGroup = fading;
    parts.nextLevelButtonText = label;
    parts.nextLevelButton = next->GetComponent<Runtime::Button>();
    parts.buttonSpawn = spawn;
    parts.rules = rules;
    parts.undo = undo;
    parts.rewardNote = note;
    parts.earnedFormat = v.winEarnedFormat;
    parts.cooldownFormat = v.winCooldownFormat;
    parts.cooldownOverText = v.winCooldownOverText;
    return win->AddComponent<NextLevelPopup>(parts);
}

}  // namespace Chess::Game
