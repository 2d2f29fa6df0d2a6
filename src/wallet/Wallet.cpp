/*
 * Stores a new amount before announcing old and new, so a listener asking Event::GetWalletAmount
 * already gets the new one.
 */
#include "wallet/Wallet.h"

#include "wallet/Event.h"

namespace Torvan::Wallet {

Wallet::Wallet(float amount)
    : _amount(amount), _amountProvider(Event::GetWalletAmount.Connect([this] { return _amount; })) {}

Wallet::~Wallet() = default;

void Wallet::SetAmount(float amount) {
    float old = _amount;
    _amount = amount;
    Event::OnWalletValueChanged(old, amount);
}

}  // namespace Torvan::Wallet
