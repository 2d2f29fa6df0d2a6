/*
 * Flies coins between two screen points and reports each landing and the end of the flight.
 * SpawnJuice registers the callbacks and starts Flight, which creates the coins one after another.
 * Each coin runs its own Fly routine, bursting outwards, travelling to the destination and fading,
 * then calls back into OnArrival. The spawner compares arrivals with the number spawned, and
 * Complete runs the completion callbacks once they match.
 */
#include "wallet/Juice.h"

#include <algorithm>

#include "framework/Debug.h"
#include "runtime/Scene.h"
#include "runtime/Tweens.h"
#include "runtime/Ui.h"
#include "wallet/Event.h"

namespace Torvan::Wallet::UI::Juice {

using Runtime::Vec2;
using Runtime::Vec3;

// One generator serves all coins and is seeded on first use, so coins spawned together still
// scatter differently.
std::mt19937& JuiceItem::Random() {
    static std::mt19937 random(std::random_device{}());
    return random;
}

// The coin starts invisible and is faded in by Fly during the burst.
void JuiceItem::Awake() {
    _image = GetComponent<Runtime::Image>();
    if (_image) _image->SetAlpha(0);
}

// Uses screen coordinates for a UI coin and the plain transform otherwise; SetPosition makes the
// same choice, so the two must stay in step.
Vec2 JuiceItem::Position() const {
    auto* rect = GetComponent<Runtime::UiRect>();
    return rect ? rect->ScreenPivot() : GetTransform().Position().XY();
}

void JuiceItem::SetPosition(Vec2 screen) {
    if (auto* rect = GetComponent<Runtime::UiRect>()) {
        rect->SetScreenPosition(screen);
    } else {
        GetTransform().SetPosition(Vec3(screen));
    }
}

void JuiceItem::StartJuice(const std::string& image, float moveTime, Vec2 origin, Vec2 destination,
                           const std::string& arrivalSound, std::function<void()> onDestroy) {
    if (_image) {
        _image->SetSprite(image);
        _image->SetAlpha(0);
    }
    _destroyAudio = arrivalSound;
    _onDestroy = std::move(onDestroy);
    StartRoutine(Fly(moveTime, origin, destination));
}

Runtime::Routine JuiceItem::Fly(float moveTime, Vec2 origin, Vec2 destination) {
    SetPosition(origin);
    // Each axis gets a distance of at least MinSpawnRadius and then a random sign, which keeps
    // coins from bunching at the origin.
    std::uniform_real_distribution<float> radius(MinSpawnRadius, 1.0f);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    float x = radius(Random());
    float y = radius(Random());
    if (unit(Random()) < 0.5f) x = -x;
    if (unit(Random()) < 0.5f) y = -y;
    _burstOffset = {x, y};
    // Screen pixels are y-down; a world offset upwards is a smaller screen y.
    Vec2 burst = origin + Vec2{x * burstUnit, -y * burstUnit};
    Runtime::Scene& scene = GetScene();
    JuiceItem* self = this;
    auto life = LifeToken();
    // The tween holds the coin's life token, so a step that runs after the coin is gone does not
    // touch it.
    auto move = [self, &scene, life](Vec2 from, Vec2 to, float duration) {
        auto tween = Runtime::Tweens::To<Vec3>(
            scene, [from] { return Vec3(from); },
            [self, life](Vec3 v) {
                if (!life.expired()) self->SetPosition(v.XY());
            },
            Vec3(to), duration, self);
        tween->SetLifeToken(life);
    };
    move(origin, burst, 0.4f);
    if (_image) Runtime::Tweens::Fade(*_image, 1.0f, 0.4f);
    co_await Runtime::WaitSeconds(moveTime);
    // Starts from where the coin is now, not from the planned burst point, so the path has no
    // jump.
    move(Position(), destination, moveTime);
    co_await Runtime::WaitSeconds(moveTime);
    if (!_destroyAudio.empty()) JuiceSpawner::OnPlaySound(_destroyAudio);
    if (_image) {
        Runtime::Tweens::Fade(*_image, 0.0f, 0.2f);
    }
    co_await Runtime::WaitSeconds(0.2);
    // The callback is moved out before it is called, so it can run only once, and it runs before
    // the coin is destroyed.
    if (_onDestroy) {
        auto callback = std::move(_onDestroy);
        _onDestroy = nullptr;
        callback();
    }
    Object().Destroy();
}

JuiceSpawner::JuiceSpawner() : JuiceSpawner(Options()) {}

JuiceSpawner::JuiceSpawner(Options options) : _options(std::move(options)) {
    // Without a prefab in the options, the built-in coin is used, so Flight has a template to
    // instantiate.
    if (!_options.spawnItemPrefab) _options.spawnItemPrefab = DefaultCoin();
}

Runtime::Template<> JuiceSpawner::DefaultCoin() {
    return Runtime::Template<>([](Runtime::Scene& scene, Runtime::GameObject* parent) {
        auto* coin = scene.CreateObject("Coin", parent);
        auto* rect = coin->AddComponent<Runtime::UiRect>();
        rect->size = {64, 64};
        auto* image = coin->AddComponent<Runtime::Image>();
        image->SetRaycastTarget(false);
        coin->AddComponent<JuiceItem>();
        return coin;
    });
}

void JuiceSpawner::SpawnJuice(int amount, const std::string& image, Runtime::UiRect* from,
                              Runtime::UiRect* to, bool showTempDisplay, std::function<void()> onComplete,
                              std::function<void()> onCoinHit) {
    _showTempDisplay = showTempDisplay;
    // Extra coins are dropped, not queued: 120 asked with a maximum of 50 flies 50. Callers that
    // count value per coin must scale it by MaxSpawns, as the balance animation does.
    if (amount > _options.maxSpawns) {
        Debug::Log("[Wallet] Tried to spawn more juice items than is allowed, Max: " +
                       std::to_string(_options.maxSpawns),
                   LogLevel::Warning);
        amount = _options.maxSpawns;
    }
    _flights.push_back(std::max(0, amount));
    if (onComplete) _onComplete.push_back(std::move(onComplete));
    if (onCoinHit) _onCoinHit.push_back(std::move(onCoinHit));
    // Layout runs first so that the pivots read below reflect the current arrangement.
    GetScene().Ui().Layout();
    // The end points are read once here; a rect that moves later does not redirect the coins. A
    // null rect gives a default point.
    Vec2 start = from ? from->ScreenPivot() : Vec2{};
    Vec2 end = to ? to->ScreenPivot() : Vec2{};
    StartRoutine(Flight(amount, image, start, end));
}

Runtime::Routine JuiceSpawner::Flight(int amount, std::string image, Vec2 from, Vec2 to) {
    _spawnedCount = amount;
    _destroyedCount = 0;
    // With no coins there is no arrival to trigger completion, so it is done here, before
    // SpawnJuice's caller can expect any hit.
    if (amount <= 0) {
        if (!_options.multiJuiceClip.empty()) OnPlaySound(_options.multiJuiceClip);
        Complete();
        co_return;
    }
    for (int i = 0; i < amount; ++i) {
        Runtime::GameObject* coin = _options.spawnItemPrefab.Instantiate(GetScene(), &Object());
        if (coin) {
            ++_coinsCreated;
            coin->transform.localRotation = 0;
            coin->transform.localScale = {1, 1, 1};
            if (auto* item = coin->GetComponent<JuiceItem>()) {
                item->StartJuice(image, _options.moveTime, from, to, _options.juiceClip,
                                 [this] { OnArrival(); });
            } else {
                // A template without a coin component would never arrive: count it as arrived.
                coin->Destroy();
                OnArrival();
            }
        }
        co_await Runtime::WaitSeconds(_options.delayBetweenSpawns);
    }
    if (!_options.multiJuiceClip.empty()) OnPlaySound(_options.multiJuiceClip);
}

// Hits run before the completion check, so the last coin's value is added before a completion
// callback sets the final total. Looping over a copy lets a hit change the registered list.
void JuiceSpawner::OnArrival() {
    ++_destroyedCount;
    auto hits = _onCoinHit;
    for (auto& hit : hits) hit();
    if (_destroyedCount == _spawnedCount) Complete();
}

void JuiceSpawner::Complete() {
    // While the temporary display is used, completion is held back by hideMenuDisplayDelay.
    if (_showTempDisplay) {
        StartRoutine(CompleteLater(_options.hideMenuDisplayDelay));
        return;
    }
    // Both lists are emptied before the callbacks run, so a callback may start another flight and
    // its newly registered callbacks are kept.
    auto callbacks = std::move(_onComplete);
    _onComplete.clear();
    _onCoinHit.clear();
    for (auto& callback : callbacks) callback();
}

Runtime::Routine JuiceSpawner::CompleteLater(float delay) {
    co_await Runtime::WaitSeconds(delay);
    auto callbacks = _onComplete;
    for (auto& callback : callbacks) callback();
}

}  // namespace Torvan::Wallet::UI::Juice
