#pragma once
#include <optional>

#include "game/match/GameResult.h"
#include "runtime/Object.h"
#include "runtime/Tween.h"
#include "runtime/Ui.h"
#include "game/levels/screens/ScreenDeclarations.h"
#include "screens/GameScreen.h"

namespace Chess::Game {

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
    // Back leaves the lost board for the lobby, as Back on the board does; the banner is back
    // when the board is (the level is still lost there).
    bool HandleBack() override;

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

// Builds the lose popup under `parent`, inactive until shown; `undoButton` is the board
// screen's, which draws attention while it shows.
LosePopup* BuildLosePopup(const Torvan::Screens::Kit::Builder& b, Runtime::GameObject* parent,
                          const ScreenValues& values, Runtime::GameObject* undoButton);

}  // namespace Chess::Game
