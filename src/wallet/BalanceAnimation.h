#pragma once
// The balance animation of the wallet badge. Each balance increase flies coins from where it was
// earned (the start positions the game hands over before the win is credited) to the badge's
// icon, and the shown balance counts up as each coin lands, so the count reaches the new balance
// with the last one. An NFT bonus flies as a second flight from its own start position. While
// paused (not incrementable) an increase waits and flies when the animation may run again.
// Raises the wallet's juice events as it goes. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/Object.h"
#include "runtime/Routine.h"
#include "wallet/WalletRecords.h"

namespace Runtime {
class UiRect;
}  // namespace Runtime

namespace Torvan::Wallet {

class Wallet;
namespace UI::Juice {
class JuiceSpawner;
}

class BalanceAnimation {
public:
    struct StartPosition {
        Runtime::Ref<Runtime::UiRect> Rect;
        float expectedAmount = -1;  // coins from here; -1: a share of what the others leave
    };
    // What the animation works on; it lives as long as its owner.
    struct Context {
        UI::Juice::JuiceSpawner* spawner = nullptr;  // none: increases land at once
        std::string coinSprite;
        std::function<Wallet*()> wallet;           // the shown balance (none yet: nothing shown)
        std::function<Runtime::UiRect*()> target;  // where coins land: the badge's icon
        std::function<bool()> nftVerified;
        // The bonus amount of the last reply, when it had one.
        std::function<std::optional<float>()> lastNftBonus;
        // Starts a routine on the owner, so it stops with it.
        std::function<void(Runtime::Routine)> startRoutine;
        // The owner's life: coins that land after it are dropped.
        std::weak_ptr<const int> life;
    };

    explicit BalanceAnimation(Context context) : _context(std::move(context)) {}

    void AddStartPosition(Runtime::UiRect* rect, float expectedAmount);
    void SetNftStartPosition(Runtime::UiRect* rect) { _nftStartPosition = rect; }
    // Forgets the start points of an increase that will not fly (a refused or failed win).
    void ClearStartPositions() { _startPositions.clear(); }
    // Shows a reply's balance: an increase flies, a decrease is shown at once.
    void ShowIncrease(const BaseResponse& response);
    // Pauses increases (they wait) or lets them run, flying the one that waited.
    void SetIncrementable(bool incrementable);
    bool Incrementable() const { return _increment; }
    // Whether coins are flying.
    bool Running() const { return _running; }
    const std::vector<StartPosition>& StartPositions() const { return _startPositions; }

private:
    float Shown() const;
    void SetShown(float amount) const;
    void Fly(float diff, float newAmount, float nftDiff);
    void SpawnFrom(Runtime::UiRect* rect, int count, std::function<void()> onComplete);
    void OnFlightComplete();
    void OnBaseFlightComplete(float nftDiff);
    Runtime::Routine NftPhase(float nftDiff);
    void OnCoinHit();

    Context _context;
    bool _increment = true;
    float _waitingDiff = 0;
    float _waitingAmount = 0;
    float _waitingCurrent = 0;  // the held reply's currentAmount, for its Sat_Collected record
    float _cachedNftBonus = -1;
    std::vector<StartPosition> _startPositions;
    Runtime::Ref<Runtime::UiRect> _nftStartPosition;
    int _flightsComplete = 0;
    int _flights = 0;
    float _perCoin = 1;
    float _amountAfter = 0;
    float _amountBefore = 0;
    bool _firstHitRaised = false;
    bool _running = false;
};

}  // namespace Torvan::Wallet
