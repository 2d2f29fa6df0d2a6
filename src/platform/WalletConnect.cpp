/*
 * Keeps one process-wide shared client that SetWalletConnect replaces or clears and
 * GetWalletConnect lends out as a non-owning pointer.
 */
#include "platform/WalletConnect.h"

namespace Platform {

namespace {
std::shared_ptr<WalletConnectClient>& Installed() {
    static std::shared_ptr<WalletConnectClient> client;
    return client;
}
}  // namespace

WalletConnectClient* GetWalletConnect() {
    return Installed().get();
}

void SetWalletConnect(std::shared_ptr<WalletConnectClient> client) {
    Installed() = std::move(client);
}

}  // namespace Platform
