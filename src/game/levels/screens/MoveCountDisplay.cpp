/*
 * Rewrites the move counter's text and colour each time the board position changes.
 */
#include "game/levels/screens/MoveCountDisplay.h"

#include "game/levels/screens/LevelTexts.h"
#include "game/match/BoardEvents.h"
#include "runtime/Scene.h"
#include "runtime/Ui.h"

namespace Chess::Game {

void MoveCountDisplay::Awake() {
    Runtime::Ref<MoveCountDisplay> self(this);
    Listen(BoardEvents::OnBoardPositionChanged, [self](int32_t count, int32_t limit) {
        auto* me = self.Get();
        if (!me) return;
        if (auto* text = me->_text.Get()) {
            // With 3 of 5 moves made this is MovesLabel(2, 5) in the base colour; at 5 of 5 the
            // count equals the limit and the colour switches.
            text->SetText(MovesLabel(limit - count, limit));
            text->SetColor(count == limit ? me->_outOfMovesColor : me->_baseColor);
        }
    });
}

}  // namespace Chess::Game
