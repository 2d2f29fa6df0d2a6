#pragma once
// The coin flights ("juice") of balance increases: the spawner sends a number of coins from a
// start rectangle into the wallet badge's icon; each coin bursts out from the start, flies to
// the icon, fades and reports its arrival. Positions are screen points: the start and end
// rectangles may sit on different canvases. Main thread only.
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "runtime/Hub.h"
#include "runtime/Math.h"
#include "runtime/Object.h"
#include "runtime/Routine.h"

namespace Runtime {
class UiRect;
class Image;
}  // namespace Runtime

namespace Torvan::Wallet::UI::Juice {

class JuiceItem : public Runtime::Component {
public:
    static constexpr float MinSpawnRadius = 0.5f;
    // Screen pixels per world unit of the burst.
    float burstUnit = 60.0f;

    // Starts the coin (see the header comment); `onDestroy` runs when it is removed.
    void StartJuice(const std::string& image, float moveTime, Runtime::Vec2 origin, Runtime::Vec2 destination,
                    const std::string& arrivalSound, std::function<void()> onDestroy);
    // The burst point picked, as world-unit offsets from the origin.
    Runtime::Vec2 BurstOffset() const { return _burstOffset; }
    Runtime::Image* GetImage() const { return _image; }

    // The random source of the burst (tests may seed it).
    static std::mt19937& Random();

protected:
    void Awake() override;

private:
    Runtime::Routine Fly(float moveTime, Runtime::Vec2 origin, Runtime::Vec2 destination);
    Runtime::Vec2 Position() const;
    void SetPosition(Runtime::Vec2 screen);

    Runtime::Image* _image = nullptr;
    std::string _destroyAudio;
    std::function<void()> _onDestroy;
    Runtime::Vec2 _burstOffset{};
};

class JuiceSpawner : public Runtime::Component {
public:
    struct Options {
        // Builds one coin (an object with a UiRect, an Image and a JuiceItem) under the parent.
        Runtime::Template<> spawnItemPrefab;
        float hideMenuDisplayDelay = 0.5f;
        float delayBetweenSpawns = 0.15f;
        float moveTime = 0.7f;
        int maxSpawns = 50;
        std::string multiJuiceClip;
        std::string juiceClip = "coin";
    };
    JuiceSpawner();
    explicit JuiceSpawner(Options options);

    int MaxSpawns() const { return _options.maxSpawns; }
    void SpawnJuice(int amount, const std::string& image, Runtime::UiRect* from, Runtime::UiRect* to,
                    bool showTempDisplay, std::function<void()> onComplete, std::function<void()> onCoinHit);

    int SpawnedCount() const { return _spawnedCount; }
    int DestroyedCount() const { return _destroyedCount; }
    // Coins created since start, and the coin count of every flight asked for (after the cap),
    // for inspection.
    int CoinsCreated() const { return _coinsCreated; }
    const std::vector<int>& Flights() const { return _flights; }

    // Sounds to play, by name (the app routes them to its audio).
    static inline Runtime::Signal<std::string> OnPlaySound{"JuiceSpawner.OnPlaySound"};

    // A plain coin template: a 64-pixel image with the given sprite.
    static Runtime::Template<> DefaultCoin();

private:
    Runtime::Routine Flight(int amount, std::string image, Runtime::Vec2 from, Runtime::Vec2 to);
    Runtime::Routine CompleteLater(float delay);
    void OnArrival();
    void Complete();

    Options _options;
    int _spawnedCount = 0;
    int _destroyedCount = 0;
    int _coinsCreated = 0;
    std::vector<int> _flights;
    std::vector<std::function<void()>> _onComplete;
    std::vector<std::function<void()>> _onCoinHit;
    bool _showTempDisplay = false;
};

}  // namespace Torvan::Wallet::UI::Juice
