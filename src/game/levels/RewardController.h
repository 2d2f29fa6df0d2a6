#pragma once
// Answers the Reward hub: asks the wallet to credit one won level and calls the earning
// callback when the wallet has answered (and when its coin animation ends). With the
// simulated reward switched on it credits a pretend reward without a server call. A package
// controller; main thread only.
#include "framework/TorvanPackageController.h"
#include "game/levels/Reward.h"
#include "runtime/Object.h"

namespace Runtime {
class UiRect;
}

namespace Chess::Game {

class RewardController : public Torvan::TorvanPackageController {
public:
    // The simulated reward adds this much to the amount shown.
    static constexpr float FakeRewardAmount = 10;

    // Editor-set values.
    struct Options {
        // Where the coin animation of a win starts.
        Runtime::UiRect* rewardSource = nullptr;
        // Credit a simulated reward without a server call.
        bool fakeReward = false;
    };

    RewardController();
    explicit RewardController(Options options,
                              Torvan::InitializationTime time = Torvan::InitializationTime::DuringLoad);

    void TryGetReward(const Reward::EarningCallback& onEarning);

protected:
    void Init() override;

private:
    void RealReward(const Reward::EarningCallback& onEarning);
    void SimulatedReward(const Reward::EarningCallback& onEarning);

    Runtime::Ref<Runtime::UiRect> _rewardSource;
    bool _fakeReward = false;
};

}  // namespace Chess::Game
