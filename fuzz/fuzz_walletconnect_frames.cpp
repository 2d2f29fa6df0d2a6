// WalletConnect bridge frames and connection links, as the bridge, the wallet and the game's
// client read them from the network or a command line: any bytes are read or refused without
// a crash, and what is read writes back to text that reads the same.
#include <cstdint>

#include "fuzz/FuzzCheck.h"
#include "platform/walletconnect/Protocol.h"

namespace WC = Platform::WalletConnect;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(FuzzText(data, size));
    std::string error;
    if (std::optional<WC::BridgeFrame> frame = WC::ParseFrame(text, error)) {
        FUZZ_CHECK(text.size() <= WC::kMaxFrameBytes, text);
        FUZZ_CHECK(WC::IsTopic(frame->topic), text);
        std::optional<WC::BridgeFrame> again = WC::ParseFrame(WC::SerializeFrame(*frame), error);
        FUZZ_CHECK(again && again->topic == frame->topic && again->type == frame->type &&
                       again->payload == frame->payload && again->silent == frame->silent,
                   text);
    } else {
        FUZZ_CHECK(!error.empty(), text);
    }
    if (std::optional<WC::ConnectionUri> uri = WC::ParseUri(text, error)) {
        FUZZ_CHECK(uri->key.size() == WC::kKeyBytes && uri->version == 1, text);
        std::optional<WC::ConnectionUri> again = WC::ParseUri(WC::BuildUri(*uri), error);
        FUZZ_CHECK(
            again && again->topic == uri->topic && again->bridge == uri->bridge && again->key == uri->key,
            text);
    }
    return 0;
}
