#pragma once
// The balance shown on screen. It answers Event::GetWalletAmount while it exists and raises
// Event::OnWalletValueChanged on every change. It only ever shows what the server reported
// (or a step of the animation towards it).
#include "runtime/Hub.h"

namespace Torvan::Wallet {

class Wallet {
public:
    explicit Wallet(float amount);
    ~Wallet();
    Wallet(const Wallet&) = delete;
    Wallet& operator=(const Wallet&) = delete;

    float Amount() const { return _amount; }
    void SetAmount(float amount);
    void Add(float amount) { SetAmount(_amount + amount); }

private:
    float _amount = 0;
    // Answers Event::GetWalletAmount until the wallet goes.
    Runtime::Connection _amountProvider;
};

}  // namespace Torvan::Wallet
