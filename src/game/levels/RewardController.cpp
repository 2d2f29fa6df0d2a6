#include "game/levels/RewardController.h"

#include <memory>

#include "chess/rules/Log.h"
#include "framework/Debug.h"
#include "game/levels/LevelPopups.h"
#include "game/levels/Levels.h"
#include "game/match/BoardControls.h"
#include "runtime/Ui.h"
#include "wallet/RewardWallet.h"

namespace Chess::Game {

using Torvan::Debug;
using Torvan::LogLevel;

RewardController::RewardController() : RewardController(Options()) {}

RewardController::RewardController(Options options, Torvan::InitializationTime time)
    : TorvanPackageController(time), _rewardSource(options.rewardSource), _fakeReward(options.fakeReward) {}

void RewardController::Init() {
    // Until the controller goes: then the command is the empty handler it started as.
    Listen(Reward::TryGetReward,
           [this](const Reward::EarningCallback& onEarning) { TryGetReward(onEarning); });
    CompleteInitialization();
}

void RewardController::TryGetReward(const Reward::EarningCallback& onEarning) {
    if (_fakeReward) {
        SimulatedReward(onEarning);
    } else {
        RealReward(onEarning);
    }
}

void RewardController::RealReward(const Reward::EarningCallback& onEarning) {
    Chess::Log("Trying to get reward");
    if (!RewardWallet::TryAddNextWinToWallet.IsAssigned()) {
        // No wallet in this build or not started yet: the player goes on without the credit
        // rather than facing a next-level button that never wakes up.
        Debug::Log("[RewardController] No wallet to credit the win; going on without it", LogLevel::Warning);
        if (onEarning) onEarning();
        return;
    }
    if (RewardWallet::SetWalletJuiceStartPosition.IsAssigned())
        RewardWallet::SetWalletJuiceStartPosition(_rewardSource.Get(), -1.0f);
    // The game goes with the credit, so the server can replay the mate before it pays.
    if (RewardWallet::SetNextWinProof.IsAssigned() && Levels::GetCurrentLevel.IsAssigned() &&
        BoardControls::GetMovesPlayed.IsAssigned()) {
        if (std::optional<Level> level = Levels::GetCurrentLevel.Ask()) {
            RewardWallet::SetNextWinProof(WinProof{level->Index, BoardControls::GetMovesPlayed.AskOr({})});
        }
    }
    RewardWallet::TryAddNextWinToWallet(
        RewardWallet::ReplyCallback([onEarning](const RewardOutcome& outcome) {
            if (LevelPopups::ShowRewardOutcome.IsAssigned()) LevelPopups::ShowRewardOutcome(outcome);
            if (onEarning) onEarning();
        }),
        RewardWallet::DoneCallback(onEarning));
}

void RewardController::SimulatedReward(const Reward::EarningCallback& onEarning) {
    const float shown =
        RewardWallet::GetWalletAmount.IsAssigned() ? RewardWallet::GetWalletAmount.AskOr(0.0f) : 0.0f;
    if (RewardWallet::SetWalletJuiceStartPosition.IsAssigned())
        RewardWallet::SetWalletJuiceStartPosition(_rewardSource.Get(), -1.0f);
    if (!RewardWallet::OnServerResponse.IsAssigned()) {
        // Nothing will animate the pretend credit, so no animation end will come either.
        Debug::Log("[RewardController] No wallet display for the simulated reward", LogLevel::Warning);
        if (onEarning) onEarning();
        return;
    }
    RewardWallet::OnWalletSetJuiceComplete.AddOnce([onEarning](float, float) {
        if (onEarning) onEarning();
    });
    RewardWallet::OnServerResponse(shown + FakeRewardAmount);
    if (LevelPopups::ShowRewardOutcome.IsAssigned()) {
        RewardOutcome outcome;
        outcome.earned = FakeRewardAmount;
        LevelPopups::ShowRewardOutcome(outcome);
    }
}

}  // namespace Chess::Game
