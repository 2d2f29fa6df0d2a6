/*
 * Shows the levels as a scrolling grid of buttons and starts the one the player picks.
 * BuildLevelSelectionScreen lays out the tree and hands the component a button template; Start
 * fills the grid from the level list, and OnShow refreshes those same buttons and scrolls back to
 * the top. A click goes through PickLevel, which closes the screen and passes the level on to
 * BoardControls.
 */
#include "game/levels/screens/LevelSelectionScreen.h"

#include "game/levels/Levels.h"
#include "game/levels/screens/ScreenValues.h"
#include "game/match/BoardControls.h"
#include "runtime/Scene.h"
#include "runtime/Tweens.h"
#include "runtime/Ui.h"
#include "screens/NavigateScreens.h"
#include "screens/Screens.h"
#include "screens/UiKit.h"

namespace Chess::Game {

using Torvan::Screens::Screens;

void LevelSelectionScreen::Start() {
    _setup = true;
    std::optional<std::vector<Level>*> list =
        Levels::GetListOfLevels.IsAssigned() ? Levels::GetListOfLevels() : std::nullopt;
    // Three cases end in an empty list: no provider assigned, a provider that returns nothing, and
    // one that returns a null pointer. Otherwise the levels are copied, so the loop does not
    // depend on the source vector.
    std::vector<Level> levels = list && *list ? **list : std::vector<Level>();
    Runtime::Ref<LevelSelectionScreen> self(this);
    for (const Level& level : levels) {
        LevelButton* button = _prefab.Instantiate(GetScene(), _holder.Get());
        if (!button) continue;
        // The handler reaches the screen through a Ref, so a click does nothing once the screen is
        // gone.
        button->Setup(level, [self](const Level& picked) {
            if (auto* me = self.Get()) me->PickLevel(picked);
        });
        _buttons.push_back(button);
    }
    // Judged by the buttons made, not the levels found, so the text also appears if no button
    // could be instantiated.
    if (auto* empty = _emptyText.Get()) empty->Object().SetActive(_buttons.empty());
}

void LevelSelectionScreen::OnShow() {
    for (LevelButton* button : _buttons) button->UpdateState();
    // Before Start has run there are no buttons and nothing to scroll.
    if (!_setup) return;
    if (auto* scroll = _scroll.Get()) {
        // Ends the scroll of an earlier show; otherwise two tweens could write the same position.
        Runtime::Tweens::Kill(*scroll);
        Runtime::Ref<Runtime::ScrollView> ref(scroll);
        auto tween = Runtime::Tweens::To(GetScene(), std::function<float()>([ref] {
                                             return ref ? ref->VerticalNormalizedPosition() : 1.0f;
                                         }),
                                         std::function<void(float)>([ref](float v) {
                                             if (ref) ref->SetVerticalNormalizedPosition(v);
                                         }),
                                         1.0f, 1.0f, scroll);
        // Speed-based, so a list left far down takes longer to return than one left near the top.
        // The life token ties the tween to the scroll view.
        tween->SetSpeedBased(true)->SetLifeToken(scroll->LifeToken());
    }
}

// With no StartNewLevel assigned, a pick just closes the list.
void LevelSelectionScreen::PickLevel(const Level& level) {
    Screens::HideScreen<LevelSelectionScreen>();
    if (BoardControls::StartNewLevel.IsAssigned()) BoardControls::StartNewLevel(level);
}

namespace {

using Runtime::GameObject;
using Runtime::Vec2;
using Nav = Torvan::Screens::NavigateScreens::Navigation;
namespace Kit = Torvan::Screens::Kit;

}  // namespace

LevelSelectionScreen* BuildLevelSelectionScreen(const Kit::Builder& b, GameObject* parent,
                                                const ScreenValues& v) {
    const Kit::Palette& c = b.Colours();
    const Kit::TypeScale& t = b.Type();
    const Vec2 top{0.5f, 1};
    GameObject* selection = b.MakeScreen(parent, "Level Selection Screen", &c.background);
    b.MakeLabel(selection, "Title", v.levelsTitle, {t.screenTitle, c.text, true}, {0, -390}, {700, 120})
        ->Object()
        .GetComponent<Runtime::UiRect>()
        ->SetAnchors(top, top);
    // In the header row's left end, as the board screen's navigation is.
    GameObject* close = b.MakeRoundButton(selection, "Close Button", v.closeLabel, {0, 0}, {280, 112},
                                          c.secondary, t.small, nullptr, "icon_close");
    auto* closeRect = close->GetComponent<Runtime::UiRect>();
    closeRect->SetAnchors({0, 1}, {0, 1});
    // Pivot and anchors share the top-left corner, so the position below reads as 40 in from the
    // left and 36 down.
    closeRect->pivot = {0, 1};
    closeRect->SetAnchoredPosition({40, -36});
    Torvan::Screens::NavigateScreens::AddTo<LevelSelectionScreen>(*close, Nav::Hide);

    GameObject* viewport = b.Stretched(selection, "Scroll View");
    auto* viewRect = viewport->GetComponent<Runtime::UiRect>();
    viewRect->SetAnchors({0, 0}, {1, 1});
    // Below the title, which sits below the wallet badge's top-right corner.
    viewRect->size = {-80, -560};
    // With stretched anchors the size is added to the parent's: 1080 x 1920 gives a view of 1000 x
    // 1360. Around a centred pivot, moving it down 190 leaves 470 above and 90 below.
    viewRect->SetAnchoredPosition({0, -190});
    b.Fill(viewport, c.background);  // catches the drags
    auto* scroll = viewport->AddComponent<Runtime::ScrollView>();
    // Spans the viewport's width and hangs from its top edge; its height starts at zero and comes
    // from the grid's fitContentHeight.
    GameObject* content = b.Node(viewport, "Content", {0, 1}, {1, 1}, {0, 0}, {0, 0}, top);
    auto* grid = content->AddComponent<Runtime::GridLayout>();
    grid->cellSize = {v.levelCell, v.levelCell};
    grid->spacing = {v.levelSpacing, v.levelSpacing};
    grid->columns = v.levelColumns;
    grid->padding = {0, 0, 20, 40};
    grid->fitContentHeight = true;
    scroll->content = content->GetComponent<Runtime::UiRect>();
    Runtime::Text* empty =
        b.MakeLabel(selection, "Empty", v.noLevelsText, {t.button, c.mutedText, false}, {0, 0}, {900, 100});
    empty->Object().SetActive(false);
    // The template runs later, in Start, so it keeps its own values instead of a reference to v.
    ScreenValues copy = v;
    Runtime::Template<LevelButton> prefab(
        [copy](Runtime::Scene& s, GameObject* parent) { return MakeLevelButton(s, parent, copy); });
    return selection->AddComponent<LevelSelectionScreen>(prefab, content, scroll, empty);
}

}  // namespace Chess::Game
