/*
 * Plays a logo animation, has the main scene built under it, then fades itself away. Enabling the
 * component begins a routine that starts the load watcher and plays the clips; the words' clip
 * ends in an event that starts the logo routine, which sets finishedAnimation after its wait. The
 * watcher polls that flag: once it is set the load may activate, and once the load is done as well
 * the splash fades and is unloaded. CreateSplash builds the objects and connects the clips, the
 * event component and the splash.
 */
#include "screens/TorvanSplashScreen.h"

#include <algorithm>
#include <vector>

#include "runtime/Effects.h"
#include "runtime/Log.h"
#include "runtime/Scene.h"
#include "runtime/Tweens.h"
#include "runtime/Ui.h"

namespace Torvan {

void BuiltSceneLoad::AllowActivation() {
    if (_done) return;
    // Set before the build runs, so a second call does nothing, even one made from inside the
    // build.
    _done = true;
    if (_build) _build();
}

void TorvanSplashScreen::OnEnable() {
    // Enabling the object again must not start a second load and animation.
    if (_begun) return;
    _begun = true;
    StartRoutine(Begin());
}

Runtime::Routine TorvanSplashScreen::Begin() {
    // CreateSplash adds the clips after this component, so this wait also makes sure they exist
    // before the first Play.
    co_await Runtime::WaitSeconds(0.2);
    StartRoutine(MainScene());
    for (Runtime::AnimationPlayer* animator : {_settings.wordsAnimator, _settings.linesAnimator})
        if (animator) animator->Play("PlayAnimation");
}

void TorvanSplashScreen::animationGrowEvent() {
    if (_logoStarted) return;  // the words' and the lines' events both arrive
    _logoStarted = true;
    StartRoutine(Logo());
}

Runtime::Routine TorvanSplashScreen::Logo() {
    if (Runtime::Image* logo = _settings.torvanLogo) {
        Runtime::Transform& t = logo->GetTransform();
        // Scaled to zero before it is activated, so the logo does not flash at full size.
        t.localScale = {0, 0, 1};
        logo->Object().SetActive(true);
        Runtime::Tweens::Scale(t, 1.0f, 0.8f);
    }
    // The tween takes 0.8 seconds, so the grown logo stands for about 0.7 more. With the first
    // wait and the words' fade, the flag is set about 0.2 + 0.5 + 1.5 = 2.2 seconds after
    // enabling.
    co_await Runtime::WaitSeconds(1.5);
    finishedAnimation = true;
}

Runtime::Routine TorvanSplashScreen::MainScene() {
    std::shared_ptr<SceneLoad> load =
        _settings.loadScene ? _settings.loadScene(_settings.mainScene) : nullptr;
    if (!load) Runtime::LogWarning("Splash: no loader for the scene \"" + _settings.mainScene + "\"");
    while (true) {
        // With no load there is nothing to wait for, and the splash ends on the animation alone.
        bool done = !load || load->IsDone();
        if (done && finishedAnimation) {
            if (Runtime::Image* foreground = _settings.foreground) foreground->Object().SetActive(false);
            // The word mark and its lines go with the logo: the whole splash then fades over the
            // lobby, and a half-transparent word over the lobby's buttons would read as part of it.
            std::vector<Runtime::TweenPtr> fades;
            if (Runtime::Image* logo = _settings.torvanLogo)
                fades.push_back(Runtime::Tweens::Fade(*logo, 0, 0.65f));
            for (Runtime::AnimationPlayer* animator : {_settings.wordsAnimator, _settings.linesAnimator}) {
                if (!animator) continue;
                if (auto* text = animator->GetComponent<Runtime::Text>())
                    fades.push_back(Runtime::Tweens::Fade(*text, 0, 0.65f));
                if (auto* image = animator->GetComponent<Runtime::Image>())
                    fades.push_back(Runtime::Tweens::Fade(*image, 0, 0.65f));
            }
            // The group's fade starts only when these are done, so the two stages take about 0.65
            // + 0.65 = 1.3 seconds.
            while (std::any_of(fades.begin(), fades.end(),
                               [](const Runtime::TweenPtr& f) { return !f->IsDone(); }))
                co_await Runtime::NextFrame();
            if (Runtime::FadingGroup* group = _settings.canvasGroup) {
                auto fade = Runtime::Tweens::Fade(*group, 0, 0.65f);
                while (!fade->IsDone()) co_await Runtime::NextFrame();
            }
            // Set before the unload, which by default destroys the object holding this flag.
            _finished = true;
            if (_settings.unloadSplash)
                _settings.unloadSplash();
            else
                Object().Destroy();
            co_return;
        }
        // BuiltSceneLoad reports 0.9 until it is allowed, so for it the animation alone decides
        // the moment. Its build runs inside this call, and the next pass finds IsDone true.
        if (load && load->Progress() > 0.8f && finishedAnimation) load->AllowActivation();
        co_await Runtime::WaitRealSeconds(0.1);
    }
}

void SplashSceneEvent::splashAnimationEvent() {
    if (auto* splash = splashScreen.Get()) splash->animationGrowEvent();
}

TorvanSplashScreen* CreateSplash(Runtime::Scene& scene,
                                 std::function<std::shared_ptr<SceneLoad>(const std::string&)> loadScene) {
    using Runtime::Color;
    Runtime::GameObject* root = scene.CreateObject("Torvan Splash Scene");
    auto* canvas = root->AddComponent<Runtime::Canvas>();
    canvas->sortingOrder = 1000;  // over the main scene while it is built
    auto* group = root->AddComponent<Runtime::FadingGroup>();
    auto node = [&](const char* name, Runtime::Vec2 position, Runtime::Vec2 size) {
        Runtime::GameObject* o = scene.CreateObject(name, root);
        auto* r = o->AddComponent<Runtime::UiRect>();
        r->size = size;
        r->SetAnchoredPosition(position);
        return o;
    };
    Runtime::GameObject* background = node("Background", {0, 0}, {0, 0});
    background->GetComponent<Runtime::UiRect>()->Stretch();
    background->AddComponent<Runtime::Image>()->SetColor(Color::FromHex(0x141b21));

    Runtime::GameObject* logoObject = node("Logo", {0, 180}, {300, 300});
    auto* logo = logoObject->AddComponent<Runtime::Image>("coin");
    logoObject->SetActive(false);

    Runtime::GameObject* wordsObject = node("Words", {0, -80}, {900, 140});
    auto* words = wordsObject->AddComponent<Runtime::Text>("TORVAN");
    words->SetFontSize(110);
    words->SetBold(true);
    // The words' clip fades up from this zero alpha, as the lines' clip grows from the zero x
    // scale set below.
    words->SetAlpha(0);
    Runtime::GameObject* linesObject = node("Lines", {0, -170}, {600, 8});
    auto* lines = linesObject->AddComponent<Runtime::Image>();
    lines->SetColor(Color::FromHex(0xf2c14e));
    linesObject->transform.localScale = {0, 1, 1};

    Runtime::GameObject* foregroundObject = node("Foreground", {0, 0}, {0, 0});
    foregroundObject->GetComponent<Runtime::UiRect>()->Stretch();
    auto* foreground = foregroundObject->AddComponent<Runtime::Image>();
    foreground->SetColor(Color::FromHex(0x141b21).WithAlpha(0));
    foreground->SetRaycastTarget(false);

    TorvanSplashScreen::Settings settings;
    settings.canvasGroup = group;
    settings.torvanLogo = logo;
    settings.foreground = foreground;
    settings.loadScene = std::move(loadScene);
    // The players sit on the same objects as the text and the line image because the final fade
    // finds those through the player's GetComponent.
    auto* wordsAnimator = wordsObject->AddComponent<Runtime::AnimationPlayer>();
    auto* linesAnimator = linesObject->AddComponent<Runtime::AnimationPlayer>();
    settings.wordsAnimator = wordsAnimator;
    settings.linesAnimator = linesAnimator;
    auto* splash = root->AddComponent<TorvanSplashScreen>(std::move(settings));
    auto* event = root->AddComponent<SplashSceneEvent>(splash);

    // The callback runs later, so it holds a Ref and checks it instead of keeping a raw pointer to
    // the component.
    Runtime::Ref<SplashSceneEvent> eventRef(event);
    wordsAnimator->AddClip(
        "PlayAnimation", [words, eventRef](Runtime::GameObject& target) -> Runtime::TweenPtr {
            auto seq = Runtime::Tweens::NewSequence(target);
            seq->Append(Runtime::Tweens::Fade(*words, 1, 0.5f))->AppendCallback([eventRef] {
                if (auto* e = eventRef.Get()) e->splashAnimationEvent();
            });
            return seq;
        });
    // This clip raises no event. It ends at 0.2 + 0.6 = 0.8 seconds, so the logo, started by the
    // words at 0.5, begins while the lines still grow.
    linesAnimator->AddClip("PlayAnimation", [](Runtime::GameObject& target) -> Runtime::TweenPtr {
        return Runtime::Tweens::Scale(target.transform, Runtime::Vec3{1, 1, 1}, 0.6f)->SetDelay(0.2f);
    });
    return splash;
}

}  // namespace Torvan
