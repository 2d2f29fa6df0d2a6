/*
 * Keeps a label showing the number of the level that last started, by listening for the
 * match-start event; until the first one, the label is untouched.
 */
#include "game/levels/screens/LevelDisplay.h"

#include "game/levels/screens/LevelTexts.h"
#include "game/match/BoardEvents.h"
#include "runtime/Scene.h"
#include "runtime/Ui.h"

namespace Chess::Game {

void LevelDisplay::Awake() {
    Runtime::Ref<LevelDisplay> self(this);
    Listen(BoardEvents::OnMatchStart, [self](const Level& level) {
        if (auto* me = self.Get())
            if (auto* text = me->_text.Get()) text->SetText(LevelLabel(level.Index));
    });
}

}  // namespace Chess::Game
