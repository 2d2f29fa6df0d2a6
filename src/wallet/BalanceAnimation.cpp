/*
 * Turns a balance response into a counting-up wallet display: coins fly from registered start
 * positions to the target and each hit adds a share to the shown amount. ShowIncrease either
 * starts the flight through Fly or holds the gain until SetIncrementable(true) releases it. Fly
 * divides the gain over the start positions and counts finished flights; the last one sets the
 * exact total, or first starts NftPhase when a bonus part flies separately. The before and after
 * amounts, coin value and flight counters are shared by all these steps and describe one animation
 * at a time.
 */
#include "wallet/BalanceAnimation.h"

#include <algorithm>
#include <cmath>

#include "framework/Debug.h"
#include "framework/TorvanEvents.h"
#include "runtime/Hub.h"
#include "runtime/Ui.h"
#include "wallet/Event.h"
#include "wallet/Juice.h"
#include "wallet/Wallet.h"

namespace Torvan::Wallet {

// The wallet is looked up on each call; with none, the shown amount counts as 0.
float BalanceAnimation::Shown() const {
    Wallet* wallet = _context.wallet ? _context.wallet() : nullptr;
    return wallet ? wallet->Amount() : 0.0f;
}

void BalanceAnimation::SetShown(float amount) const {
    if (Wallet* wallet = _context.wallet ? _context.wallet() : nullptr) wallet->SetAmount(amount);
}

// Call before the increase is shown: the list serves one animation and is cleared when its flights
// land. A positive `expectedAmount` claims that many coins; zero or less means an equal share of
// what the others leave.
void BalanceAnimation::AddStartPosition(Runtime::UiRect* rect, float expectedAmount) {
    _startPositions.push_back(StartPosition{rect, expectedAmount});
}

void BalanceAnimation::ShowIncrease(const BaseResponse& response) {
    bool verified = _context.nftVerified && _context.nftVerified();
    // -1 means no bonus is known yet. The first verified bonus only becomes the baseline, so it
    // gives a bonus difference of 0 below and no separate flight.
    if (verified && _cachedNftBonus == -1 && response.nft) {
        Debug::Log("Set cached bonus amount to: " + std::to_string(response.nft->currentBonusAmount),
                   LogLevel::Message);
        _cachedNftBonus = response.nft->currentBonusAmount;
    }
    _amountBefore = Shown();
    _amountAfter = response.TotalAmount();
    // Measured against what is shown, not against the previous response, so a repeated response
    // gives 0 and does nothing.
    float diff = response.TotalAmount() - Shown();
    if (diff > 0) {
        if (_increment) {
            TorvanEvents::RecordEventFromCurrentLocation("Sat_Collected", diff, std::nullopt,
                                                         response.currentAmount);
            // Only the growth since the cached bonus flies separately: cached 3, now 5, gives 2.
            float nftDiff =
                verified && response.nft ? response.nft->currentBonusAmount - _cachedNftBonus : 0.0f;
            Fly(diff, response.TotalAmount(), nftDiff);
        } else {
            // Held back (a reward that waits for its Collect): it is collected, and recorded as
            // collected, when it is shown.
            _waitingDiff = diff;
            _waitingAmount = response.TotalAmount();
            _waitingCurrent = response.currentAmount;
            // Moves the baseline along, since the held gain is later flown in one piece without a
            // bonus phase.
            if (verified && response.nft) _cachedNftBonus = response.nft->currentBonusAmount;
        }
    } else if (diff < 0 && _context.wallet && _context.wallet()) {
        // A lower balance (a payout made elsewhere) is shown as it is, without coins.
        SetShown(response.TotalAmount());
    }
}

// `onComplete` may run before this returns, so callers must have their counters ready first.
void BalanceAnimation::SpawnFrom(Runtime::UiRect* rect, int count, std::function<void()> onComplete) {
    UI::Juice::JuiceSpawner* spawner = _context.spawner;
    Runtime::UiRect* icon = _context.target ? _context.target() : nullptr;
    if (!spawner) {
        // No spawner in the scene: the flight lands at once.
        onComplete();
        return;
    }
    spawner->SpawnJuice(count, _context.coinSprite, rect, icon, false, std::move(onComplete),
                        Runtime::Guard(_context.life, [this] { OnCoinHit(); }));
}

void BalanceAnimation::Fly(float diff, float newAmount, float nftDiff) {
    // With nowhere to fly from, the balance jumps to the new amount and no juice event is raised.
    if (_startPositions.empty()) {
        SetShown(newAmount);
        return;
    }
    _firstHitRaised = false;
    _running = true;
    // Without a start position for it, the bonus stays in `diff` and flies with the rest.
    bool split = nftDiff > 0 && static_cast<bool>(_nftStartPosition);
    if (split) diff -= nftDiff;
    Event::OnWalletSetJuiceStart(_amountBefore, _amountAfter);
    if (_amountAfter == Shown()) return;
    int maxSpawns = _context.spawner ? _context.spawner->MaxSpawns() : 50;
    // Worth of one hit: a gain of 120 with a limit of 50 gives 2.4 per coin, a gain of 30 gives 1.
    _perCoin = diff > static_cast<float>(maxSpawns) ? diff / static_cast<float>(maxSpawns) : 1.0f;
    _flightsComplete = 0;

    // Must come before planning, or a vanished start position would still take a share of the
    // coins.
    std::erase_if(_startPositions, [](const StartPosition& p) { return !p.Rect; });
    // Plan every flight first: a flight of no coins completes while it is being spawned.
    std::vector<std::pair<Runtime::UiRect*, int>> flights;
    std::vector<Runtime::UiRect*> sharers;
    for (const auto& position : _startPositions) {
        // Example: a gain of 10 with one position expecting 4 and two expecting nothing flies 4,
        // then 3 from each of the others.
        if (position.expectedAmount > 0) {
            flights.emplace_back(position.Rect.Get(), static_cast<int>(std::floor(position.expectedAmount)));
            diff -= position.expectedAmount;
        } else {
            sharers.push_back(position.Rect.Get());
        }
    }
    if (diff > 0 && !sharers.empty()) {
        // Rounding down may leave coins out, as 7 over two positions gives 3 each; setting the
        // exact total at the end makes up for it.
        int each = static_cast<int>(std::floor(diff / static_cast<float>(sharers.size())));
        for (auto* rect : sharers) flights.emplace_back(rect, each);
    }
    // Set before anything spawns; otherwise a flight that completes at once would be taken for the
    // last one.
    _flights = static_cast<int>(flights.size());
    if (flights.empty()) {
        // Nothing left to fly (every start position expected more than arrived): land at once.
        flights.emplace_back(nullptr, 0);
        _flights = 1;
    }
    // Walks the local plan because the last completion clears `_startPositions`, possibly while
    // this loop is still running.
    for (const auto& [rect, count] : flights) {
        SpawnFrom(rect, count, Runtime::Guard(_context.life, [this, split, nftDiff] {
                      if (split) {
                          OnBaseFlightComplete(nftDiff);
                      } else {
                          OnFlightComplete();
                      }
                  }));
    }
}

void BalanceAnimation::OnFlightComplete() {
    if (++_flightsComplete < _flights) return;
    // Replaces the sum of the coin hits with the exact total, removing rounding differences.
    SetShown(_amountAfter);
    _startPositions.clear();
    _running = false;
    Event::OnWalletSetJuiceComplete(_amountBefore, _amountAfter);
}

// The base coins have landed but the bonus has not, so the total is not set and `_running` stays
// true; NftPhase finishes both.
void BalanceAnimation::OnBaseFlightComplete(float nftDiff) {
    if (++_flightsComplete < _flights) return;
    _startPositions.clear();
    if (_context.startRoutine) _context.startRoutine(NftPhase(nftDiff));
}

Runtime::Routine BalanceAnimation::NftPhase(float nftDiff) {
    co_await Runtime::WaitSeconds(0.2);
    int maxSpawns = _context.spawner ? _context.spawner->MaxSpawns() : 50;
    // Bonus coins are worth 0.1 each until the limit is reached: 0.5 makes 5 coins, while 20 would
    // make 200 and with a limit of 50 becomes 50 coins of 0.4.
    _perCoin = 0.1f;
    float count = nftDiff / 0.1f;
    if (count > static_cast<float>(maxSpawns)) {
        count = static_cast<float>(maxSpawns);
        _perCoin = nftDiff / static_cast<float>(maxSpawns);
    }
    Debug::Log("spawning: " + std::to_string(count) + "hit interval: " + std::to_string(_perCoin),
               LogLevel::Message);
    // The second amount is the total without the bonus: for 100 to 110 with a bonus of 2, it is
    // 108.
    Event::OnWalletSetJuiceStart_NFT(_amountBefore, _amountAfter - nftDiff);
    // Rounded to the nearest coin: 0.5 / 0.1 is 4.9999 in floats.
    SpawnFrom(_nftStartPosition.Get(), static_cast<int>(std::floor(count + 1e-3f)),
              Runtime::Guard(_context.life, [this] {
                  SetShown(_amountAfter);
                  Event::OnWalletSetJuiceComplete(_amountBefore, _amountAfter);
                  Event::OnWalletSetJuiceComplete_NFT(_amountBefore, _amountAfter);
                  _running = false;
                  // The new baseline, so that the next response splits off only what the bonus
                  // gains from here.
                  if (_context.lastNftBonus)
                      if (auto bonus = _context.lastNftBonus()) _cachedNftBonus = *bonus;
              }));
}

void BalanceAnimation::OnCoinHit() {
    // Reset only in Fly, so the bonus coins do not raise the first hit again after a base coin
    // has.
    if (!_firstHitRaised) {
        _firstHitRaised = true;
        Event::OnWalletSetJuiceFirstHit(_amountBefore, _amountAfter);
    }
    if (Wallet* wallet = _context.wallet ? _context.wallet() : nullptr) wallet->Add(_perCoin);
}

// Passing false only makes later gains wait. Passing true also releases a waiting gain, if there
// is one.
void BalanceAnimation::SetIncrementable(bool incrementable) {
    _increment = incrementable;
    if (!incrementable || _waitingDiff == 0) return;
    // Taken afresh, as the shown balance may have changed since the gain was held.
    _amountBefore = Shown();
    _amountAfter = _waitingAmount;
    TorvanEvents::RecordEventFromCurrentLocation("Sat_Collected", _waitingDiff, std::nullopt, _waitingCurrent);
    Fly(_waitingDiff, _waitingAmount, 0);
    // Cleared so that a second call with true does not fly or record the same gain again.
    _waitingDiff = 0;
    _waitingAmount = Shown();
    if (_context.nftVerified && _context.nftVerified() && _context.lastNftBonus)
        if (auto bonus = _context.lastNftBonus()) _cachedNftBonus = *bonus;
}

}  // namespace Torvan::Wallet
