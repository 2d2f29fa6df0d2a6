// chesspuzzle-server with fault points, built for the crash tests only: when the environment
// variable CHESSPUZZLE_SERVER_FAULT names a point, the process sends itself SIGKILL there, as a
// crash or a power cut would end it. The points of a withdrawal:
//   payout-debited   the debit and the pending payout are committed; the provider not yet asked
//   payout-answered  the provider answered; its answer not yet recorded
//   payout-settled   the provider's payment or refusal is recorded; the reply not yet sent
// Everything else is chesspuzzle-server's own command line and behaviour.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "server/app/ServerMain.h"
#include "server/domain/wallet/Payout.h"

namespace {

using Torvan::Server::PayoutProvider;
using Torvan::Server::PayoutRequest;
using Torvan::Server::PayoutResult;

std::string gFault;  // the point named by the environment; empty: none

void FaultPoint(const char* name) {
    if (gFault == name) ::kill(::getpid(), SIGKILL);
}

// Set on a worker when its withdrawal's payout was paid or refused, so that the reply the
// worker sends next follows a recorded settlement.
thread_local bool tSettled = false;

// The server's provider with the points around each payment.
class FaultingProvider : public PayoutProvider {
public:
    explicit FaultingProvider(std::unique_ptr<PayoutProvider> provider) : _provider(std::move(provider)) {}
    std::string Name() const override { return _provider->Name(); }
    PayoutResult Pay(const PayoutRequest& request) override {
        FaultPoint("payout-debited");
        PayoutResult result = _provider->Pay(request);
        FaultPoint("payout-answered");
        tSettled =
            result.status == PayoutResult::Status::Paid || result.status == PayoutResult::Status::Refused;
        return result;
    }
    PayoutResult Find(const std::string& idempotencyKey) override { return _provider->Find(idempotencyKey); }

private:
    std::unique_ptr<PayoutProvider> _provider;
};

}  // namespace

int main(int argc, char** argv) {
    const char* fault = std::getenv("CHESSPUZZLE_SERVER_FAULT");
    gFault = fault ? fault : "";
    return Torvan::Server::ServerMain(argc, argv, [](Torvan::Server::ServerOptions& options) {
        auto provider = options.payoutProvider;
        options.payoutProvider = [provider]() -> std::unique_ptr<PayoutProvider> {
            return std::make_unique<FaultingProvider>(
                provider ? provider() : std::make_unique<Torvan::Server::RecordingPayoutProvider>());
        };
        options.beforeReply = [] {
            if (std::exchange(tSettled, false)) FaultPoint("payout-settled");
        };
    });
}
