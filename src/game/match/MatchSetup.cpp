/*
 * Builds the objects of a match and wires them together. CreateMatch makes the board with its
 * view, then the game manager, which is handed that view, and adds the promotion popup only when
 * there is a canvas. CreatePromotionPopup assembles a backdrop, a panel and two buttons whose
 * clicks call the popup component on the root object.
 */
#include "game/match/MatchSetup.h"

#include "runtime/Scene.h"
#include "runtime/Ui.h"

namespace Chess::Game {

PiecePromotionPopup* CreatePromotionPopup(Runtime::Scene& scene, Runtime::GameObject* canvas) {
    using namespace Runtime;
    GameObject* root = scene.CreateObject("PiecePromotionPopup", canvas);
    root->AddComponent<UiRect>()->Stretch(0);
    // The backdrop catches every press, so nothing under the popup reacts while it is open.
    root->AddComponent<Image>()->SetColor(Color(0.05f, 0.07f, 0.09f, 0.6f));
    auto* popup = root->AddComponent<PiecePromotionPopup>();

    GameObject* panel = scene.CreateObject("Panel", root);
    panel->AddComponent<UiRect>()->size = {760, 420};
    // In the board's own colours (a light square's cream, a dark square's green), with the
    // corners of every other card and button (docs/design.md).
    auto* card = panel->AddComponent<Image>();
    card->SetColor(Color::FromHex(0xf4efe6));
    card->SetCornerRadius(32);

    struct Choice {
        const char* name;
        const char* sprite;
        float x;
        bool queen;
    };
    // The centres are 360 apart and each button is 300 wide, which leaves a gap of 60 between the
    // two.
    for (const Choice& choice : {Choice{"Queen", "piece_white_queen", -180, true},
                                 Choice{"Knight", "piece_white_knight", 180, false}}) {
        GameObject* buttonObject = scene.CreateObject(choice.name, panel);
        auto* rect = buttonObject->AddComponent<UiRect>();
        rect->size = {300, 300};
        rect->SetAnchoredPosition({choice.x, 0});
        auto* fill = buttonObject->AddComponent<Image>();
        fill->SetColor(Color::FromHex(0x769656));
        fill->SetCornerRadius(32);
        auto* button = buttonObject->AddComponent<Button>();
        // The flag is copied into the handler because `choice` is gone once the loop ends, long
        // before a click. The popup pointer refers to a component on the root object, above the
        // button in the same tree.
        button->onClick.Add(
            [popup, queen = choice.queen] { queen ? popup->SelectQueen() : popup->SelectKnight(); });

        GameObject* glyph = scene.CreateObject("Piece", buttonObject);
        glyph->AddComponent<UiRect>()->Stretch(30);
        auto* image = glyph->AddComponent<Image>(choice.sprite);
        image->SetPreserveAspect(true);
        // The glyph lies over the button, so as a raycast target it could take the press meant for
        // the button.
        image->SetRaycastTarget(false);
    }
    // Hidden only after the whole tree is built; PiecePromotionPopup::Show activates this object
    // when neither a hook nor the screen stack does the showing.
    root->SetActive(false);
    return popup;
}

MatchObjects CreateMatch(Runtime::Scene& scene, const MatchSettings& settings,
                         Runtime::GameObject* boardParent, Runtime::GameObject* canvas) {
    MatchObjects objects;
    Runtime::GameObject* board = scene.CreateObject("Board", boardParent);
    board->transform.localScale = {settings.boardScale, settings.boardScale, 1};
    objects.boardUI = board->AddComponent<BoardUI>(settings.board);
    Runtime::GameObject* manager = scene.CreateObject("GameManager");
    objects.gameManager = manager->AddComponent<GameManager>(settings.ai);
    objects.gameManager->SetBoardUI(objects.boardUI);
    if (canvas) objects.promotionPopup = CreatePromotionPopup(scene, canvas);
    return objects;
}

}  // namespace Chess::Game
