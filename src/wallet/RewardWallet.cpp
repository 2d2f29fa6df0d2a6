// The hubs of RewardWallet.h, defined once here rather than in every file that includes it.
#include "wallet/RewardWallet.h"

namespace Chess::Game {

Runtime::Command<Runtime::UiRect*, float> RewardWallet::SetWalletJuiceStartPosition{
    "RewardWallet.SetWalletJuiceStartPosition"};
Runtime::Command<RewardWallet::ReplyCallback, RewardWallet::DoneCallback> RewardWallet::TryAddNextWinToWallet{
    "RewardWallet.TryAddNextWinToWallet"};
Runtime::Command<WinProof> RewardWallet::SetNextWinProof{"RewardWallet.SetNextWinProof"};
Runtime::Query<float()> RewardWallet::GetWalletAmount{"RewardWallet.GetWalletAmount"};
Runtime::Command<float> RewardWallet::OnServerResponse{"RewardWallet.OnServerResponse"};
Runtime::Signal<float, float> RewardWallet::OnWalletSetJuiceComplete{"RewardWallet.OnWalletSetJuiceComplete"};

}  // namespace Chess::Game
