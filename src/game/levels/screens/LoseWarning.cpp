/*
 * Shows a panel while the last reported game state is a loss, and starts the current level again
 * on Retry.
 */
#include "game/levels/screens/LoseWarning.h"

#include "game/levels/Levels.h"
#include "game/levels/screens/LevelTexts.h"
#include "game/match/BoardControls.h"
#include "game/match/BoardEvents.h"
#include "runtime/Scene.h"
#include "runtime/Ui.h"

namespace Chess::Game {

void LoseWarning::Awake() {
    Runtime::Ref<LoseWarning> self(this);
    Listen(BoardEvents::OnGameStateChange, [self](GameResult result) {
        auto* me = self.Get();
        if (!me) return;
        // Loss is defined by exclusion, so a value added to GameResult counts as lost unless it is
        // listed here.
        bool lost = result != GameResult::NotStarted && result != GameResult::Playing &&
                    result != GameResult::BlackIsMated;
        if (auto* popup = me->_popup.Get()) popup->SetActive(lost);
        // In words, as the heading above the board has it ("Out Of Moves"), not the code's name.
        if (auto* text = me->_resultText.Get(); text && lost) text->SetText(SpacedResultName(result));
    });
}

void LoseWarning::Retry() {
    // An unassigned getter is treated like having no level, and Retry then does nothing.
    std::optional<Level> level =
        Levels::GetCurrentLevel.IsAssigned() ? Levels::GetCurrentLevel() : std::nullopt;
    if (level && BoardControls::StartNewLevel.IsAssigned()) BoardControls::StartNewLevel(*level);
}

}  // namespace Chess::Game
