#pragma once
// The promotion choice: a popup with a queen and a knight button. The human player shows it,
// awaits Selecting(), and reads PromoteToQueen().
#include <functional>

#include "runtime/Object.h"
#include "runtime/Routine.h"
#include "screens/GameScreen.h"

namespace Chess::Game {

class PiecePromotionPopup : public Torvan::Screens::GameScreen {
public:
    // How the popup goes on and off screen. Unless these are assigned, the screen stack shows it
    // on top of the current screen and hides it (a transition to "PiecePromotionPopup"); with
    // no stack either, the popup's object in the current scene is simply (de)activated.
    static inline std::function<PiecePromotionPopup*()> showScreen;
    static inline std::function<void(PiecePromotionPopup&)> hideScreen;

    // Puts the scene's popup on screen; null when the scene has none.
    static PiecePromotionPopup* Show();
    void Hide();

    // Ends when a choice has been made (after at least one frame).
    Runtime::Routine Selecting();
    // Bound to the popup's two buttons.
    void SelectQueen();
    void SelectKnight();
    // Closes the popup without a choice (the player changed their mind, or the player that
    // asked is gone); Selecting ends and Cancelled() tells.
    void Cancel();

    // Back takes the move back: no promotion, the pawn returns to its square.
    bool HandleBack() override {
        Cancel();
        return true;
    }

    bool PromoteToQueen() const { return _promoteToQueen; }
    bool IsSelecting() const { return _selecting; }
    // The last choice was called off rather than made.
    bool Cancelled() const { return _cancelled; }

private:
    bool _promoteToQueen = true;
    bool _selecting = false;
    bool _cancelled = false;
};

}  // namespace Chess::Game
