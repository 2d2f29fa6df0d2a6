#include "game/levels/screens/LosePopup.h"

#include "game/levels/screens/LevelTexts.h"
#include "game/levels/screens/LobbyScreen.h"
#include "game/levels/screens/ScreenValues.h"
#include "game/match/BoardEvents.h"
#include "runtime/Scene.h"
#include "runtime/Tweens.h"
#include "runtime/Ui.h"
#include "screens/Screens.h"
#include "screens/UiKit.h"

namespace Chess::Game {

void LosePopup::Start() {
    Runtime::Ref<LosePopup> self(this);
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
        if (!_backgroundAlpha) _backgroundAlpha = background->Alpha();
        background->SetAlpha(0);
        T::Fade(*background, *_backgroundAlpha, 0.5f);
    }
    Runtime::GameObject* undoButton = _undoButton.Get();
    if (!undoButton) return;
    if (!sequence) {
        // A gentle pulse: the button swells a little and settles over 0.8 s, then rests 0.6 s.
        // It never turns: a wobbling button reads as broken, not as the one to press.
        Runtime::Transform& t = undoButton->transform;
        const Runtime::Vec3 rest = t.localScale;
        sequence = T::NewSequence(*this);
        sequence->Append(T::Scale(t, rest * PulseScale, 0.4f)->SetEase(Runtime::Ease::InOutSine))
            ->Append(T::Scale(t, rest, 0.4f)->SetEase(Runtime::Ease::InOutSine))
            ->AppendInterval(0.6f);
        sequence->SetAutoKill(false);
    } else {
        sequence->Restart();
    }
    // Each completion starts another pass, until Reset takes the action away.
    std::weak_ptr<Runtime::Tween> weak = sequence;
    sequence->OnComplete([weak] {
        if (auto s = weak.lock()) s->Restart();
    });
}

bool LosePopup::HandleBack() {
    Torvan::Screens::Screens::ShowScreen<LobbyScreen>(true);
    return true;
}

void LosePopup::SetState(GameResult result) {
    if (auto* state = _state.Get()) state->SetText(LoseHeading(result));
}

void LosePopup::Reset() {
    if (sequence) sequence->OnComplete(nullptr);
}

namespace {

using Runtime::Color;
using Runtime::GameObject;
using Runtime::Vec2;
namespace Kit = Torvan::Screens::Kit;

}  // namespace

// A banner in the free band under the header (clear of the wallet badge and of the level and
// move counters), over a lightly dimmed board, leaving undo and restart usable. `undoButton`:
// the board screen's, which draws attention while the popup shows.
LosePopup* BuildLosePopup(const Kit::Builder& b, GameObject* parent, const ScreenValues& v,
                          GameObject* undoButton) {
    const Kit::Palette& c = b.Colours();
    const Kit::TypeScale& t = b.Type();
    const Vec2 top{0.5f, 1};
    GameObject* lose = b.MakeScreen(parent, "Lose Popup", nullptr);
    Color shade = c.dim;
    shade.a = 0.25f;
    Runtime::Image* background = b.Fill(lose, shade);
    background->SetRaycastTarget(false);
    GameObject* banner = b.Node(lose, "Banner", top, top, {0, -312}, {1000, 188}, top);
    b.Fill(banner, c.panel, b.GetTheme().shapes.card, b.GetTheme().corners.medium);
    Runtime::Text* state = b.MakeLabel(banner, "State", LoseHeading(GameResult::OutOfMoves),
                                       {t.popupTitle, c.danger, true}, {0, 22}, {940, 130});
    b.MakeLabel(banner, "Hint", v.loseHint, {t.sheetSubtitle, c.mutedText, false}, {0, -66}, {940, 44});
    return lose->AddComponent<LosePopup>(state, background, undoButton);
}

}  // namespace Chess::Game
