#pragma once
// Screen proxies: a screen on the stack that stands for contents the wallet shows and hides
// itself (by switching their object on and off). At load time a proxy hands the contents'
// object to the wallet; when the wallet switches the object on or off directly, the proxy keeps
// the stack in step, so these screens are recorded as transitions under the proxy's name.
#include "framework/TorvanPackageController.h"
#include "screens/GameScreen.h"
#include "wallet/Event.h"
#include "wallet/WalletDisplay.h"
#include "wallet/screens/NFTScreenSlots.h"
#include "wallet/screens/WithdrawScreen.h"

namespace Torvan::Screens {

class ITorvanScreen {
public:
    virtual ~ITorvanScreen() = default;
    virtual void CacheScreen() = 0;
};

class TorvanScreen : public GameScreen, public ITorvanScreen {
public:
    bool Cached() const { return _cached; }

protected:
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;

    bool _cached = false;
};

template <typename T>
class TorvanScreenOf : public TorvanScreen {
public:
    // `screen`: the wrapped contents (null: the one on this object).
    explicit TorvanScreenOf(T* screen = nullptr) : _screen(screen) {}

    void CacheScreen() override {
        T* screen = _screen ? _screen : GetComponent<T>();
        if (!screen) return;
        _cached = true;
        Wallet::Event::CacheUI(&screen->Object(), ScreenTypeOf<T>());
    }

protected:
    T* _screen;
};

// Back on a wallet screen is its close button: the wallet closes its contents through its own
// transition, so whatever it changed on opening (the badge hidden under the cash-out) comes
// back, as it does for the close button.
class RulesScreen : public TorvanScreenOf<Wallet::UI::InfoScreen> {
public:
    using TorvanScreenOf::TorvanScreenOf;
    bool HandleBack() override;
};
class WithdrawScreen : public TorvanScreenOf<Wallet::WithdrawScreen> {
public:
    using TorvanScreenOf::TorvanScreenOf;
    // The breakdown over the cash-out closes first.
    bool HandleBack() override;
};
class WalletConnectScreen : public TorvanScreenOf<Wallet::NFT::NFTWalletScreenSlot> {
public:
    using TorvanScreenOf::TorvanScreenOf;
    bool HandleBack() override;
};
class NFTSelectWrapper : public TorvanScreenOf<Wallet::NFT::NFTSelectSlot> {
public:
    using TorvanScreenOf::TorvanScreenOf;
    bool HandleBack() override;
};

// Hands every wallet screen of the scene to the wallet at load time.
class TorvanScreensWrapper : public TorvanPackageController {
public:
    explicit TorvanScreensWrapper(Torvan::InitializationTime time = Torvan::InitializationTime::DuringLoad)
        : TorvanPackageController(time) {}

protected:
    void Init() override;
};

}  // namespace Torvan::Screens
