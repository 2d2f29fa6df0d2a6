#include "wallet/Wallet.h"

#include "wallet/Event.h"

namespace Torvan::Wallet {

Wallet::Wallet(float amount) : _amount(amount) {
    Event::GetWalletAmount.Assign([this] { return _amount; });
}

Wallet::~Wallet() {
    Event::GetWalletAmount.Clear();
}

void Wallet::SetAmount(float amount) {
    float old = _amount;
    _amount = amount;
    Event::OnWalletValueChanged(old, amount);
}

}  // namespace Torvan::Wallet
