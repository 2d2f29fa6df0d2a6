/*
 * Holds the behaviour of the screens and popups around a match: loading, lobby, level selection,
 * move counter, win, loss and settings. They work with the board and the level service through
 * events and assignable hooks, and many callers test IsAssigned first because a hook may have no
 * handler yet. ConnectLevelPopups plugs the win and lose popups into such hooks. Handlers hold a
 * Ref to their screen and look it up when called, since an event can arrive after the screen has
 * gone. Popups remember the resting positions and opacity they animate from, so repeated shows do
 * not drift.
 */
#include "game/levels/screens/LevelScreens.h"

#include "framework/Account.h"
#include "framework/Debug.h"
#include "framework/TorvanCommon.h"
#include "framework/TorvanLoading.h"
#include "game/levels/LevelPopups.h"
#include "game/levels/Levels.h"
#include "game/match/BoardControls.h"
#include "game/match/BoardEvents.h"
#include "platform/Device.h"
#include "runtime/Log.h"
#include "runtime/Scene.h"
#include "runtime/Tweens.h"
#include "runtime/Ui.h"
#include "screens/Screens.h"

namespace Chess::Game {

using Torvan::Screens::Screens;

std::string LevelLabel(int index) {
    return "Lvl " + std::to_string(index);
}

// Takes the moves left, not the moves made: 7 left of 10 gives "Moves:7/10".
std::string MovesLabel(int left, int limit) {
    return "Moves:" + std::to_string(left) + "/" + std::to_string(limit);
}

std::string LoseHeading(GameResult result) {
    // A space before every capital but the first (the pattern "(?!^)([A-Z])" replaced by " $1").
    std::string name = ResultName(result), spaced;
    // Each later capital gets its own space, so "OutOfMoves" becomes "Out Of Moves" and "AB"
    // becomes "A B". The first letter is skipped to avoid a leading space.
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (i > 0 && name[i] >= 'A' && name[i] <= 'Z') spaced += ' ';
        spaced += name[i];
    }
    // The size tag sets the reason at half the size of the first line, so the label that shows
    // this needs rich text on.
    return "You Lose!\n<size=50%>" + spaced;
}

// ---- GameplayScreen ------------------------------------------------------------------------

void GameplayScreen::Start() {
    std::optional<Level> level = Levels::GetCurrentLevel();
    if (!level) {
        Runtime::LogWarning("GameplayScreen: no current level to start");
        return;
    }
    Runtime::LogInfo("Starting level " + std::to_string(level->Index));
    BoardControls::StartNewLevel(*level);
}

// ---- LobbyScreen ---------------------------------------------------------------------------

void LobbyScreen::Awake() {
    // The lobby is first shown under the loading screen, before the level list has arrived:
    // count again once loading is complete.
    Runtime::Ref<LobbyScreen> self(this);
    Torvan::TorvanCommon::GetGameLoaded([self](bool) {
        if (auto* me = self.Get()) me->UpdateCounter();
    });
}

void LobbyScreen::OnShow() {
    // Runs on every show, not just the first one.
    OnLobbyReady();
    UpdateCounter();
}

void LobbyScreen::UpdateCounter() {
    std::optional<Level> level =
        Levels::GetCurrentLevel.IsAssigned() ? Levels::GetCurrentLevel() : std::nullopt;
    // With no level known the label keeps its text, so the early call made while loading is
    // harmless and the one from Awake fills it in later.
    if (auto* counter = _counter.Get(); counter && level) counter->SetText(LevelLabel(level->Index));
}

void LobbyScreen::GoToMoreGames() {
    // An empty link short-circuits the test, so the browser is not asked to open it. Both kinds of
    // failure end in the same warning.
    if (_moreGamesLink.empty() || !Platform::GetBrowser().OpenUrl(_moreGamesLink))
        Torvan::Debug::Log("[LobbyScreen] Could not open \"" + _moreGamesLink + "\"",
                           Torvan::LogLevel::Warning);
}

// ---- LevelButton ---------------------------------------------------------------------------

void LevelButton::Start() {
    if (auto* button = _button.Get()) {
        Runtime::Ref<LevelButton> self(this);
        button->onClick.Add([self] {
            if (auto* me = self.Get()) me->Pick();
        });
    }
}

void LevelButton::Setup(const Level& level, std::function<void(const Level&)> callback) {
    // The button keeps its own copy of the level, and UpdateState refreshes that copy from the
    // list by Index.
    _level = level;
    _callback = std::move(callback);
    if (auto* text = _text.Get()) text->SetText(std::to_string(level.Index));
    UpdateState();
}

void LevelButton::UpdateState() {
    // Our level records are values: read the state from the service's own list.
    if (Levels::GetListOfLevels.IsAssigned()) {
        // The hook's answer and the pointer it carries are tested separately, as either may be
        // empty. If nothing matches, the last known state is shown.
        if (std::optional<std::vector<Level>*> list = Levels::GetListOfLevels(); list && *list) {
            for (const Level& l : **list)
                if (l.Index == _level.Index) _level = l;
        }
    }
    // Points at a string inside _look instead of copying it. The unlocked look doubles as the
    // default for the switch.
    const std::string* sprite = &_look.unlockedBackground;
    Runtime::Color colour = _look.unlockedTextColor;
    bool interactable = true;
    switch (_level.State) {
        case LevelState::Locked:
            sprite = &_look.lockedBackground;
            colour = _look.lockedTextColor;
            interactable = false;
            break;
        case LevelState::Current:
            sprite = &_look.currentBackground;
            colour = _look.currentTextColor;
            break;
        case LevelState::Unlocked:
            break;
    }
    if (auto* background = _background.Get()) background->SetSprite(*sprite);
    if (auto* text = _text.Get()) text->SetColor(colour);
    if (auto* button = _button.Get()) button->SetInteractable(interactable);
}

void LevelButton::Pick() {
    if (_callback) _callback(_level);
}

// ---- LevelSelectionScreen ------------------------------------------------------------------

void LevelSelectionScreen::Start() {
    // OnShow reads this flag: a show that comes before Start finds no buttons to refresh and
    // leaves the scroll position alone.
    _setup = true;
    std::optional<std::vector<Level>*> list =
        Levels::GetListOfLevels.IsAssigned() ? Levels::GetListOfLevels() : std::nullopt;
    // Works on a copy, so making the buttons does not walk the service's own vector. A missing
    // hook, answer or list gives an empty one.
    std::vector<Level> levels = list && *list ? **list : std::vector<Level>();
    Runtime::Ref<LevelSelectionScreen> self(this);
    for (const Level& level : levels) {
        LevelButton* button = _prefab.Instantiate(GetScene(), _holder.Get());
        if (!button) continue;
        button->Setup(level, [self](const Level& picked) {
            if (auto* me = self.Get()) me->PickLevel(picked);
        });
        // OnShow calls the stored buttons without a null check, so they must live as long as this
        // screen can be shown.
        _buttons.push_back(button);
    }
    // Judged by the buttons made, not the levels received: the notice also appears if no button
    // could be instantiated.
    if (auto* empty = _emptyText.Get()) empty->Object().SetActive(_buttons.empty());
}

void LevelSelectionScreen::OnShow() {
    // Level states may have changed since the last show, so the buttons read them again before the
    // list is seen.
    for (LevelButton* button : _buttons) button->UpdateState();
    if (!_setup) return;
    if (auto* scroll = _scroll.Get()) {
        // Ends a scroll still running from an earlier show, so that two tweens do not set the
        // position at once.
        Runtime::Tweens::Kill(*scroll);
        Runtime::Ref<Runtime::ScrollView> ref(scroll);
        auto tween = Runtime::Tweens::To(GetScene(), std::function<float()>([ref] {
                                             return ref ? ref->VerticalNormalizedPosition() : 1.0f;
                                         }),
                                         std::function<void(float)>([ref](float v) {
                                             if (ref) ref->SetVerticalNormalizedPosition(v);
                                         }),
                                         1.0f, 1.0f, scroll);
        // The tween is tied to the life of the scroll view. The getter's fallback of 1.0 equals
        // the target, so a lost view has nowhere left to move.
        tween->SetSpeedBased(true)->SetLifeToken(scroll->LifeToken());
    }
}

void LevelSelectionScreen::PickLevel(const Level& level) {
    // `level` refers to the copy inside the pressed button, so that button must survive until
    // StartNewLevel has been called.
    Screens::HideScreen<LevelSelectionScreen>();
    if (BoardControls::StartNewLevel.IsAssigned()) BoardControls::StartNewLevel(level);
}

// ---- LevelDisplay and MoveCountDisplay -----------------------------------------------------

void LevelDisplay::Awake() {
    Runtime::Ref<LevelDisplay> self(this);
    Listen(BoardEvents::OnMatchStart, [self](const Level& level) {
        if (auto* me = self.Get())
            if (auto* text = me->_text.Get()) text->SetText(LevelLabel(level.Index));
    });
}

void MoveCountDisplay::Awake() {
    Runtime::Ref<MoveCountDisplay> self(this);
    Listen(BoardEvents::OnBoardPositionChanged, [self](int32_t count, int32_t limit) {
        auto* me = self.Get();
        if (!me) return;
        if (auto* text = me->_text.Get()) {
            // The event reports moves made. A count of 3 with a limit of 10 shows "Moves:7/10"; at
            // 10 it shows "Moves:0/10" in the out-of-moves colour. The colour is set each time, so
            // taking a move back restores the normal one.
            text->SetText(MovesLabel(limit - count, limit));
            text->SetColor(count == limit ? me->_outOfMovesColor : me->_baseColor);
        }
    });
}

// ---- NextLevelPopup ------------------------------------------------------------------------

NextLevelPopup::NextLevelPopup(Parts parts)
    : _winningText(parts.winningText),
      _winningTextOptions(std::move(parts.winningTextOptions)),
      _nextLevelButtonGroup(parts.nextLevelButtonGroup),
      _nextLevelButtonText(parts.nextLevelButtonText),
      _nextLevelButton(parts.nextLevelButton),
      _buttonSpawn(parts.buttonSpawn),
      rules(parts.rules),
      undo(parts.undo) {}

void NextLevelPopup::Start() {
    if (auto* button = _nextLevelButton.Get()) {
        Runtime::Ref<NextLevelPopup> self(this);
        button->onClick.Add([self] {
            if (auto* me = self.Get()) me->NextLevel();
        });
    }
    Runtime::Ref<NextLevelPopup> self(this);
    // A level can also start without the popup's own button. This closes the popup then, and
    // brings back the game buttons it had moved away.
    Listen(BoardEvents::OnMatchStart, [self](const Level&) {
        auto* me = self.Get();
        if (!me || !me->IsShowing()) return;
        Screens::HideScreen<NextLevelPopup>();
        me->ReturnGameButtons();
    });
}

void NextLevelPopup::OnShow() {
    // The popup opens in a waiting state, which EnableButton ends.
    if (auto* label = _nextLevelButtonText.Get()) label->SetText(SavingLabel);
    // Not to be pressed before the reward has been answered.
    if (auto* button = _nextLevelButton.Get()) button->SetInteractable(false);
    if (auto* text = _winningText.Get()) {
        // The distribution includes both ends, hence size - 1. The check for an empty list comes
        // first because 0 - 1 would wrap round to a huge index.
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
        // Saved once, before the next lines move the group to its spawn point. Reading it on every
        // show could pick up a position in mid-flight.
        if (!_groupHome) _groupHome = t.localPosition;
        T::Kill(t);
        if (auto* spawn = _buttonSpawn.Get()) t.localPosition = spawn->transform.localPosition;
        T::LocalMove(t, *_groupHome, 0.75f);
    }
    // The entrance above replays on each show, but the undo and rules buttons leave only once
    // until ReturnGameButtons clears the flag.
    if (_gameButtonsHidden) return;
    _gameButtonsHidden = true;
    auto slide = [](Runtime::GameObject* object, std::optional<Runtime::Vec3>& home, float dx, float alpha) {
        if (!object) return;
        Runtime::Transform& t = object->transform;
        T::Kill(t);
        // The target is computed from the remembered home, not the current place, so repeated
        // hides cannot push a button further out. With homes at x 300 and -300, undo goes to 400
        // and rules to -400 while both fade out.
        if (!home) home = t.localPosition;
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
        // An empty home means this button was never moved, so there is nowhere to return it to.
        if (!object || !home) return;
        Runtime::Transform& t = object->transform;
        // A hide still under way is stopped first, and the button travels back from wherever it
        // has got to.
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

void NextLevelPopup::EnableButton() {
    // Undoes the waiting state set by OnShow. It is reached through the EnableNextLevelButton hook
    // assigned in ConnectLevelPopups.
    if (auto* label = _nextLevelButtonText.Get()) label->SetText(NextLevelLabel);
    if (auto* button = _nextLevelButton.Get()) button->SetInteractable(true);
}

void NextLevelPopup::NextLevel() {
    // Disabled before anything else, so a second press cannot skip a level.
    if (auto* button = _nextLevelButton.Get()) button->SetInteractable(false);
    std::optional<Level> next = Levels::GetNextLevel.IsAssigned() ? Levels::GetNextLevel() : std::nullopt;
    if (next) {
        BoardControls::StartNewLevel(*next);
    } else {
        Runtime::LogWarning("NextLevelPopup: no next level");
    }
    // Also reached when there is no next level, so the player is not left in the popup and the
    // game buttons come back.
    Screens::HideScreen<NextLevelPopup>();
    ReturnGameButtons();
}

// ---- LosePopup -----------------------------------------------------------------------------

void LosePopup::Start() {
    Runtime::Ref<LosePopup> self(this);
    // A move taken back or a new match means the loss is over, so both stop the pulse.
    Listen(BoardEvents::OnMoveUnmade, [self] {
        if (auto* me = self.Get()) me->Reset();
    });
    Listen(BoardEvents::OnMatchStart, [self](const Level&) {
        if (auto* me = self.Get()) me->Reset();
    });
}

void LosePopup::OnShow() {
    namespace T = Runtime::Tweens;
    if (auto* background = _background.Get()) {
        T::Kill(*background);
        // Remembered on the first show, before the alpha is zeroed. Read later, it could be a
        // half-faded value and the background would end up too faint.
        if (!_backgroundAlpha) _backgroundAlpha = background->Alpha();
        background->SetAlpha(0);
        T::Fade(*background, *_backgroundAlpha, 0.5f);
    }
    Runtime::GameObject* undoButton = _undoButton.Get();
    if (!undoButton) return;
    // Built once and reused. The resting scale is taken at that moment, so a later show cannot
    // mistake a half-swollen button for its normal size.
    if (!sequence) {
        // A gentle pulse: the button swells a little and settles over 0.8 s, then rests 0.6 s.
        // It never turns: a wobbling button reads as broken, not as the one to press.
        Runtime::Transform& t = undoButton->transform;
        const Runtime::Vec3 rest = t.localScale;
        sequence = T::NewSequence(*this);
        sequence->Append(T::Scale(t, rest * PulseScale, 0.4f)->SetEase(Runtime::Ease::InOutSine))
            ->Append(T::Scale(t, rest, 0.4f)->SetEase(Runtime::Ease::InOutSine))
            ->AppendInterval(0.6f);
        // A finished sequence has to stay usable, because both the branch below and the completion
        // callback restart it.
        sequence->SetAutoKill(false);
    } else {
        sequence->Restart();
    }
    // Each completion starts another pass, until Reset takes the action away.
    std::weak_ptr<Runtime::Tween> weak = sequence;
    // Set on every show, since Reset removes it.
    sequence->OnComplete([weak] {
        if (auto s = weak.lock()) s->Restart();
    });
}

void LosePopup::SetState(GameResult result) {
    if (auto* state = _state.Get()) state->SetText(LoseHeading(result));
}

void LosePopup::Reset() {
    // Only the repetition is cancelled. The pass under way plays to its end, so the button settles
    // at its resting scale instead of stopping half swollen. Before the first show there is no
    // sequence and nothing to do.
    if (sequence) sequence->OnComplete(nullptr);
}

// ---- LoseWarning ---------------------------------------------------------------------------

void LoseWarning::Awake() {
    Runtime::Ref<LoseWarning> self(this);
    Listen(BoardEvents::OnGameStateChange, [self](GameResult result) {
        auto* me = self.Get();
        if (!me) return;
        // Any result outside these three counts as a loss, so a new GameResult value that is not
        // one must be added here.
        bool lost = result != GameResult::NotStarted && result != GameResult::Playing &&
                    result != GameResult::BlackIsMated;
        if (auto* popup = me->_popup.Get()) popup->SetActive(lost);
        // Written only on a loss; otherwise the old text stays in the popup, which has just been
        // hidden.
        if (auto* text = me->_resultText.Get(); text && lost) text->SetText(ResultName(result));
    });
}

void LoseWarning::Retry() {
    std::optional<Level> level =
        Levels::GetCurrentLevel.IsAssigned() ? Levels::GetCurrentLevel() : std::nullopt;
    // Restarts the current level without touching the popup, which the listener in Awake hides
    // when a state that is no loss is reported.
    if (level && BoardControls::StartNewLevel.IsAssigned()) BoardControls::StartNewLevel(*level);
}

// ---- SettingsScreen ------------------------------------------------------------------------

void SettingsScreen::Start() {
    if (auto* uid = _uid.Get()) uid->SetText(Torvan::Account::UID());
    if (auto* version = _version.Get()) version->SetText(Platform::GetDevice().AppVersion());
}

void SettingsScreen::OnShow() {
    // Asked on each show, so the button follows changes between visits. With no handler assigned,
    // the feedback button is hidden.
    bool active = UserReportingActive.IsAssigned() && UserReportingActive.AskOr(false);
    if (auto* feedback = _feedbackButton.Get()) feedback->SetActive(active);
}

// ---- LoadingScreen -------------------------------------------------------------------------

void LoadingScreen::Start() {
    Runtime::Ref<LoadingScreen> self(this);
    Torvan::TorvanCommon::GetGameLoaded([self](bool) {
        // The flag passed in is ignored: the loading screen goes away whatever its value.
        if (self) Screens::HideScreen<LoadingScreen>();
    });
    Listen(Torvan::TorvanLoading::OnLoadingStep, [self] {
        auto* me = self.Get();
        if (!me) return;
        // The parts are plain pointers, so these objects must live as long as the screen. The bar
        // is moved before the failure test, so progress still shows while the failure message
        // stays up.
        if (auto* bar = me->_parts.loadingBar) bar->SetValue(Torvan::TorvanLoading::CurrentProgress());
        // The later steps of loading must not hide why it cannot end.
        if (me->_levelsFailed) return;
        if (auto* status = me->_parts.loadingStatus) {
            status->SetText(Torvan::TorvanLoading::CurrentStatus);
            status->SetColor(me->_parts.statusColor);
        }
    });
    Listen(Torvan::TorvanLoading::OnLoadingError, [self] {
        auto* me = self.Get();
        if (!me) return;
        if (auto* status = me->_parts.loadingStatus) {
            status->SetText(Torvan::TorvanLoading::CurrentStatus);
            status->SetColor(me->_parts.errorColor);
        }
    });
    // Loading would wait for the level list without end: say so, and offer to ask again.
    Listen(Levels::OnLevelListFailed, [self](const std::string& message) {
        auto* me = self.Get();
        if (!me) return;
        // From here on, loading steps leave the status text alone until Retry clears the flag.
        me->_levelsFailed = true;
        if (auto* status = me->_parts.loadingStatus) {
            status->SetText(message);
            status->SetColor(me->_parts.errorColor);
        }
        if (auto* retry = me->_parts.retryButton) retry->SetActive(true);
    });
    if (auto* retry = _parts.retryButton) {
        // Hidden at the start and revealed only when the level list fails.
        retry->SetActive(false);
        if (auto* button = retry->GetComponent<Runtime::Button>()) {
            button->onClick.Add([self] {
                if (auto* me = self.Get()) me->Retry();
            });
        }
    }
    if (auto* bar = _parts.loadingBar) bar->SetValue(0);
}

void LoadingScreen::Retry() {
    // Cleared so that the loading steps may write the status line again.
    _levelsFailed = false;
    if (auto* retry = _parts.retryButton) retry->SetActive(false);
    if (auto* status = _parts.loadingStatus) {
        status->SetText(_parts.retryingText);
        status->SetColor(_parts.statusColor);
    }
    // Called last, so that a failure reported during the call puts its message and the retry
    // button back up instead of being overwritten by the lines above.
    Levels::RetryLevelList();
}

// ---- the level flow's popup hub ------------------------------------------------------------

void ConnectLevelPopups() {
    // These handlers capture nothing and find their popup by type on each call, so they do not
    // depend on a particular instance.
    LevelPopups::ShowNextLevelPopup.Assign([] { Screens::ShowScreen<NextLevelPopup>(false); });
    LevelPopups::EnableNextLevelButton.Assign([] {
        if (auto* popup = Screens::GetScreen<NextLevelPopup>()) popup->EnableButton();
    });
    LevelPopups::ShowLosePopup.Assign([](GameResult result) {
        // The reason is filled in on the popup that ShowScreen returns; if it returns null, the
        // result is dropped.
        if (auto* popup = Screens::ShowScreen<LosePopup>(false)) popup->SetState(result);
    });
    LevelPopups::HideLosePopup.Assign([] { Screens::HideScreen<LosePopup>(); });
}

}  // namespace Chess::Game
