// WalletConnect's encrypted payloads and what they carry: any bytes as a payload are refused
// or decrypted with the session key only when their HMAC holds; whatever decrypts encrypts back
// to the same bytes with the same IV; the JSON-RPC and saved-session readers refuse or read
// without a crash.
#include <cstdint>

#include "fuzz/FuzzCheck.h"
#include "platform/walletconnect/Protocol.h"

namespace WC = Platform::WalletConnect;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string key(32, '\x5a');
    const std::string text(FuzzText(data, size));
    std::string error;
    if (std::optional<WC::EncryptedPayload> payload = WC::ParsePayload(text, error)) {
        if (std::optional<std::string> plain = WC::Decrypt(key, *payload, error)) {
            std::optional<WC::EncryptedPayload> again = WC::Encrypt(key, *plain, *WC::FromHex(payload->iv));
            FUZZ_CHECK(again && again->data == payload->data && again->hmac == payload->hmac, text);
        }
    }
    // The bytes themselves as a message inside a payload: encrypted, they decrypt to themselves.
    if (std::optional<WC::EncryptedPayload> sealed = WC::Encrypt(key, text)) {
        std::optional<std::string> opened = WC::Decrypt(key, *sealed, error);
        FUZZ_CHECK(opened && *opened == text, text);
    }
    if (std::optional<WC::RpcMessage> message = WC::ParseRpc(text, error)) FUZZ_CHECK(message->id > 0, text);
    if (std::optional<WC::SavedSession> session = WC::ParseSession(text, error)) {
        FUZZ_CHECK(!session->accounts.empty() && session->key.size() == WC::kKeyBytes, text);
        std::optional<WC::SavedSession> again = WC::ParseSession(WC::SerializeSession(*session), error);
        FUZZ_CHECK(again && again->accounts == session->accounts && again->peerId == session->peerId, text);
    }
    return 0;
}
