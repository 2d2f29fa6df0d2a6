#pragma once
// The wallet link through which the level flow's reward controller reaches the earnings
// wallet. It lives with the wallet so that the wallet needs nothing of the levels above it.
// Main thread only.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "runtime/Hub.h"

namespace Runtime {
class UiRect;
}

namespace Chess::Game {

// What the wallet made of a win, for the win popup to tell the player.
struct RewardOutcome {
    // Empty when the server answered; "Win Not Ready" when no win can be paid yet.
    std::string error;
    // What the win added to the balance; 0 when nothing was paid.
    float earned = 0;
    // Seconds from now until the server pays for a win again; 0 or less: no wait known.
    double secondsToNextWin = 0;
};

// The game that won a level, for the server to replay: the level's number in the server's list
// and the moves of both sides from its position, in long algebraic notation ("e2e4", "e7e8q").
struct WinProof {
    int32_t level = 0;
    std::vector<std::string> moves;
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
    static Runtime::Command<Runtime::UiRect*, float> SetWalletJuiceStartPosition;
    // Credits one win's amount on the server; calls the reply callback once with the outcome
    // and the done callback when the coin animation has ended (at once when there is none).
    static Runtime::Command<ReplyCallback, DoneCallback> TryAddNextWinToWallet;
    // The game behind the next win credit; sent with that credit only.
    static Runtime::Command<WinProof> SetNextWinProof;
    // The wallet amount shown now.
    static Runtime::Query<float()> GetWalletAmount;
    // Treat a server answer with this current amount and no error as received (the wallet
    // display animates the increase). Used by the simulated reward.
    static Runtime::Command<float> OnServerResponse;
    // (amount before, amount after): raised by the wallet when a coin animation ends.
    static Runtime::Signal<float, float> OnWalletSetJuiceComplete;
};

}  // namespace Chess::Game
