#pragma once
// The reward hub that the level flow asks for the reward of a won level. The reward controller
// reaches the earnings wallet through the wallet's own hub (wallet/RewardWallet.h). Main thread only.
#include <functional>

#include "runtime/Hub.h"

namespace Chess::Game {

struct Reward {
    using EarningCallback = std::function<void()>;
    // Credits one win; the earning callback runs when the credit has been answered (and may
    // run again when the coin animation ends). Starts as an empty handler: without a reward
    // controller a win credits nothing and the callback is never called.
    static Runtime::Command<EarningCallback> TryGetReward;
};

}  // namespace Chess::Game
