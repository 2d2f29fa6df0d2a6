/*
 * Builds the jackpot toast as a template and hands it, with the canvas and the allowed screens, to
 * a new notification controller. Nothing is shown here: the panel, its labels and its animation
 * come into being when the controller instantiates the template. Each toast then plays one clip by
 * itself and reports its end through OnAnimFinished.
 */
#include "wallet/NotificationScene.h"

#include "runtime/Effects.h"
#include "runtime/Scene.h"
#include "runtime/Tweens.h"
#include "runtime/Ui.h"
#include "wallet/NotificationController.h"

namespace Torvan::Wallet::Notifications {

namespace Kit = Torvan::Screens::Kit;
using Runtime::GameObject;

NotificationController* AddJackpotToasts(Runtime::Scene& scene, GameObject* canvas,
                                         std::vector<std::string> toastScreens, const Kit::Theme& theme) {
    Kit::Theme t = theme;
    // The theme goes into the lambda by value, because the template outlives this call and the
    // caller's reference may be gone by the time a toast is made.
    Runtime::Template<NotificationDisplay> toast([t](Runtime::Scene& s, GameObject* parent) {
        const Kit::Builder b(s, t);
        // In the free band under the header (168 down, above the lobby's title), the toast's
        // corners; the title over one line of text, the amount with its coin on the right.
        GameObject* panel = b.MakePanel(parent, "Jackpot Toast", {0.5f, 1}, {0.5f, 1}, {0, -168}, {900, 140},
                                        t.palette.toast, t.shapes.card, t.corners.small);
        // Neither the panel nor the coin takes touches, so a toast does not block the buttons it
        // passes over.
        panel->GetComponent<Runtime::Image>()->SetRaycastTarget(false);
        NotificationDisplay::Parts parts;
        parts.title =
            b.MakeLabel(panel, "Title", "", {t.type.small, t.palette.highlight, true}, {-110, 32}, {620, 54});
        parts.body =
            b.MakeLabel(panel, "Body", "", {t.type.caption, t.palette.text, false}, {-110, -30}, {620, 50});
        GameObject* coin = b.Centered(panel, "Coin Icon", {270, 0}, {64, 64});
        b.Fill(coin, Runtime::Color::White(), "coin")->SetRaycastTarget(false);
        parts.amount = b.MakeLabel(panel, "Amount", "", {t.type.subtitle, t.palette.highlight, true},
                                   {370, 0}, {120, 60});
        auto* display = panel->AddComponent<NotificationDisplay>(parts);
        auto* player = panel->AddComponent<Runtime::AnimationPlayer>();
        // The clip grows the toast from a fifth of its size in 0.25 s, holds it for 3.5 s and
        // shrinks it in 0.2 s, so OnAnimFinished runs about 3.95 s after the start.
        player->AddClip("show", [display](GameObject& target) {
            auto sequence = Runtime::Tweens::NewSequence(target);
            target.transform.localScale = {0.2f, 0.2f, 1};
            sequence->Append(Runtime::Tweens::Scale(target.transform, 1.0f, 0.25f));
            sequence->AppendInterval(3.5f);
            sequence->Append(Runtime::Tweens::Scale(target.transform, 0.0f, 0.2f));
            sequence->AppendCallback([display] { display->OnAnimFinished(); });
            return sequence;
        });
        player->Play("show");
        return display;
    });
    NotificationController::Options options;
    options.notificationParent = canvas;
    options.notificationPrefab = std::move(toast);
    options.toastScreens = std::move(toastScreens);
    return scene.CreateObject("NotificationController")
        ->AddComponent<NotificationController>(std::move(options));
}

}  // namespace Torvan::Wallet::Notifications
