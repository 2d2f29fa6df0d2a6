// The process-wide wallet link of the level flow.
#include "wallet/RewardWallet.h"

namespace Chess::Game {

void RewardWallet::Reset() {
    SetWalletJuiceStartPosition.Clear();
    TryAddNextWinToWallet.Clear();
    GetWalletAmount.Clear();
    OnServerResponse.Clear();
    OnWalletSetJuiceComplete.Clear();
    OnWalletSetJuiceComplete.Add([](float, float) {});
}

}  // namespace Chess::Game
