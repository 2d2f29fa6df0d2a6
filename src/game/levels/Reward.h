#pragma once
// The reward hub that the level flow asks for the reward of a won level, and the wallet link
// through which the reward controller reaches the earnings wallet. Main thread only.
#include <functional>
#include <string>

#include "runtime/Hub.h"

namespace Runtime {
class UiRect;
}

namespace Chess::Game {

struct Reward {
    using EarningCallback = std::function<void()>;
    // Credits one win; the earning callback runs when the credit has been answered (and may
    // run again when the coin animation ends). Starts as an empty handler: without a reward
    // controller a win credits nothing and the callback is never called.
    static inline Runtime::Command<EarningCallback> TryGetReward{"Reward.TryGetReward",
                                                                 [](const EarningCallback&) {}};

    static void Reset();
};

// What the wallet made of a win, for the win popup to tell the player.
struct RewardOutcome {
    // Empty when the server answered; "Win Not Ready" when no win can be paid yet.
    std::string error;
    // What the win added to the balance; 0 when nothing was paid.
    float earned = 0;
    // Seconds from now until the server pays for a win again; 0 or less: no wait known.
    double secondsToNextWin = 0;
};

// The wallet members the reward controller invokes. The wallet controller assigns them when
// it starts; until then they are empty and the reward controller lets the player go on
// without a credit.
struct RewardWallet {
    // Called once with the outcome of the credit; an empty error is a success. Also called when
    // no win can be paid yet ("Win Not Ready") or the request failed.
    using ReplyCallback = std::function<void(const RewardOutcome& outcome)>;
    using DoneCallback = std::function<void()>;

    // The next coin animation starts from this rectangle; the amount is the one expected (-1:
    // whatever the server answers).
    static inline Runtime::Command<Runtime::UiRect*, float> SetWalletJuiceStartPosition{
        "RewardWallet.SetWalletJuiceStartPosition"};
    // Credits one win's amount on the server; calls the reply callback once with the outcome
    // and the done callback when the coin animation has ended (at once when there is none).
    static inline Runtime::Command<ReplyCallback, DoneCallback> TryAddNextWinToWallet{
        "RewardWallet.TryAddNextWinToWallet"};
    // The wallet amount shown now.
    static inline Runtime::Query<float()> GetWalletAmount{"RewardWallet.GetWalletAmount"};
    // Treat a server answer with this current amount and no error as received (the wallet
    // display animates the increase). Used by the simulated reward.
    static inline Runtime::Command<float> OnServerResponse{"RewardWallet.OnServerResponse"};
    // (amount before, amount after): raised by the wallet when a coin animation ends.
    static inline Runtime::Signal<float, float> OnWalletSetJuiceComplete{
        "RewardWallet.OnWalletSetJuiceComplete"};

    static void Reset();
};

}  // namespace Chess::Game
