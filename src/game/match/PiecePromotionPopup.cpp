/*
 * Puts the promotion choice on and off screen and lets a routine wait for the answer. Selecting
 * clears the last cancellation and waits frame by frame; a button or Cancel stores the outcome,
 * ends the wait through the shared flag and then hides the popup.
 */
#include "game/match/PiecePromotionPopup.h"

#include <memory>

#include "runtime/Scene.h"
#include "screens/Screens.h"

namespace Chess::Game {

PiecePromotionPopup* PiecePromotionPopup::Show() {
    if (showScreen) return showScreen();
    using Torvan::Screens::Screens;
    if (Screens::ShowScreenOfType.IsAssigned()) return Screens::ShowScreen<PiecePromotionPopup>(false);
    Runtime::Scene* scene = Runtime::Scene::Current();
    if (!scene) return nullptr;
    auto* popup = scene->FindObjectOfType<PiecePromotionPopup>(true);
    if (popup) popup->Object().SetActive(true);
    return popup;
}

void PiecePromotionPopup::Hide() {
    if (hideScreen) {
        hideScreen(*this);
        return;
    }
    using Torvan::Screens::Screens;
    if (Screens::HideScreenOfType.IsAssigned()) {
        Screens::HideScreen<PiecePromotionPopup>();
        return;
    }
    Object().SetActive(false);
}

Runtime::Routine PiecePromotionPopup::Selecting() {
    // The token is a local copy, so if the popup goes away during the wait, expired() is tested
    // first and _selecting is not read from a dead object.
    std::weak_ptr<const int> alive = LifeToken();
    _selecting = true;
    _cancelled = false;
    do {
        co_await Runtime::NextFrame();
    } while (!alive.expired() && _selecting);
}

void PiecePromotionPopup::SelectQueen() {
    _promoteToQueen = true;
    _selecting = false;
    Hide();
}

void PiecePromotionPopup::Cancel() {
    _cancelled = true;
    _selecting = false;
    Hide();
}

void PiecePromotionPopup::SelectKnight() {
    _promoteToQueen = false;
    _selecting = false;
    Hide();
}

}  // namespace Chess::Game
