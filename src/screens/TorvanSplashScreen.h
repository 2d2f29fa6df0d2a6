#pragma once
// The splash: a short logo animation that plays while the main scene is prepared behind it.
// Once both the animation and the load are done, the logo and then the whole splash fade out
// and the splash is unloaded.
#include <functional>
#include <memory>
#include <string>

#include "runtime/Object.h"
#include "runtime/Routine.h"

namespace Runtime {
class AnimationPlayer;
class FadingGroup;
class Image;
class Scene;
}  // namespace Runtime

namespace Torvan {

// A scene being loaded with its activation held back: it stops at progress 0.9 until allowed.
class SceneLoad {
public:
    virtual ~SceneLoad() = default;
    virtual float Progress() const = 0;
    virtual bool IsDone() const = 0;
    virtual void AllowActivation() = 0;
};

// A load whose objects are built by one function when activation is allowed (our scenes are
// built in code, so "loading" is that call).
class BuiltSceneLoad final : public SceneLoad {
public:
    explicit BuiltSceneLoad(std::function<void()> build) : _build(std::move(build)) {}
    float Progress() const override { return _done ? 1.0f : 0.9f; }
    bool IsDone() const override { return _done; }
    void AllowActivation() override;

private:
    std::function<void()> _build;
    bool _done = false;
};

class TorvanSplashScreen : public Runtime::Component {
public:
    struct Settings {
        Runtime::FadingGroup* canvasGroup = nullptr;
        Runtime::AnimationPlayer* wordsAnimator = nullptr;
        Runtime::AnimationPlayer* linesAnimator = nullptr;
        Runtime::Image* torvanLogo = nullptr;
        Runtime::Image* foreground = nullptr;
        std::string mainScene = "Chess";
        // Starts loading a scene by name with its activation held back.
        std::function<std::shared_ptr<SceneLoad>(const std::string& name)> loadScene;
        // Unloads the splash (destroys its objects by default).
        std::function<void()> unloadSplash;
    };
    explicit TorvanSplashScreen(Settings settings) : _settings(std::move(settings)) {}

    bool finishedAnimation = false;
    bool IsFinished() const { return _finished; }

    // The animation's grow event: starts the logo routine.
    void animationGrowEvent();

protected:
    void OnEnable() override;

private:
    Runtime::Routine Begin();
    Runtime::Routine Logo();
    Runtime::Routine MainScene();

    Settings _settings;
    bool _begun = false;
    bool _logoStarted = false;
    bool _finished = false;
};

// The event the splash animation calls.
class SplashSceneEvent : public Runtime::Component {
public:
    explicit SplashSceneEvent(TorvanSplashScreen* splashScreen) : splashScreen(splashScreen) {}
    void splashAnimationEvent();

private:
    Runtime::Ref<TorvanSplashScreen> splashScreen;
};

// The splash's object tree over its own canvas: the maker's word mark, two growing lines and
// the logo. `loadScene` builds the main scene when the splash allows it.
TorvanSplashScreen* CreateSplash(Runtime::Scene& scene,
                                 std::function<std::shared_ptr<SceneLoad>(const std::string&)> loadScene);

}  // namespace Torvan
