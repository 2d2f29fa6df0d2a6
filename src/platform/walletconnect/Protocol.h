#pragma once
// WalletConnect version 1 as both ends see it, without any transport: the connection link, the
// bridge's publish/subscribe frames, the encrypted payloads (AES-256-CBC, HMAC-SHA256 over
// ciphertext and IV) and the saved session. Pure C++ over OpenSSL, so the bridge, the wallet
// program, the game's client and the fuzz targets share one reader of outside bytes.
//
// Every reader takes untrusted text, bounds it, and answers "nothing" plus a reason instead of
// throwing.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace Platform::WalletConnect {

// The largest frame either side reads or writes; a bigger one is dropped unread.
inline constexpr size_t kMaxFrameBytes = 64 * 1024;
// Session key and IV sizes of the protocol.
inline constexpr size_t kKeyBytes = 32;
inline constexpr size_t kIvBytes = 16;

// Lower-case hex of raw bytes, and back (even length, hex digits only; no "0x").
std::string ToHex(std::string_view bytes);
std::optional<std::string> FromHex(std::string_view hex);

// Cryptographically random bytes (OpenSSL RAND_bytes); empty when the generator fails.
std::string RandomBytes(size_t count);
// A random version-4 UUID in its text form: the protocol's topics and client ids.
std::string NewTopic();
// A JSON-RPC id as the protocol makes them: epoch milliseconds * 1000 plus three random digits.
int64_t NewPayloadId();

// Whether `text` is an account address: "0x" and 40 hex digits.
bool IsAddress(std::string_view text);

// The encrypted payload: hex ciphertext, hex HMAC-SHA256 of ciphertext||IV, hex IV.
struct EncryptedPayload {
    std::string data;
    std::string hmac;
    std::string iv;
};

// Encrypts with a 32-byte key; `iv` (16 bytes) is drawn at random when empty. Nothing when the
// key or IV has the wrong size or OpenSSL fails.
std::optional<EncryptedPayload> Encrypt(std::string_view key, std::string_view plaintext,
                                        std::string_view iv = {});
// Checks the HMAC in constant time, then decrypts. On failure `error` says why and nothing is
// decrypted (a wrong HMAC never reaches the cipher).
std::optional<std::string> Decrypt(std::string_view key, const EncryptedPayload& payload, std::string& error);

std::string SerializePayload(const EncryptedPayload& payload);
std::optional<EncryptedPayload> ParsePayload(std::string_view json, std::string& error);

// wc:{topic}@{version}?bridge={url-encoded bridge}&key={64 hex}
struct ConnectionUri {
    std::string topic;
    int version = 1;
    std::string bridge;
    std::string key;  // raw 32 bytes
};
std::string BuildUri(const ConnectionUri& uri);
std::optional<ConnectionUri> ParseUri(std::string_view text, std::string& error);

// Percent-encoding of a URI component (as encodeURIComponent does) and its reverse.
std::string UrlEncode(std::string_view text);
std::optional<std::string> UrlDecode(std::string_view text);

// One bridge message: {"topic", "type": "pub"|"sub"|"ack", "payload", "silent"}.
struct BridgeFrame {
    std::string topic;
    std::string type;
    std::string payload;
    bool silent = false;
};
// Longest topic either side accepts (a UUID is 36 characters).
inline constexpr size_t kMaxTopicBytes = 128;
// Whether `text` can be a topic or client id: printable, no blanks, bounded.
bool IsTopic(std::string_view text);
std::optional<BridgeFrame> ParseFrame(std::string_view text, std::string& error);
std::string SerializeFrame(const BridgeFrame& frame);

// The app metadata each side shows of the other.
struct PeerMeta {
    std::string name;
    std::string url;
    std::string description;
    std::vector<std::string> icons;
};

nlohmann::json PeerMetaToJson(const PeerMeta& meta);
// Reads what it can of a peer's metadata; fields that are missing or of the wrong type stay empty.
PeerMeta PeerMetaFromJson(const nlohmann::json& json);

// A JSON-RPC 2.0 message inside a payload: a request (method and params) or a response (result,
// or an error with its message).
struct RpcMessage {
    int64_t id = 0;
    std::string method;  // empty for a response
    nlohmann::json params;
    nlohmann::json result;
    bool failed = false;  // a response with "error"
    std::string errorMessage;

    bool IsRequest() const { return !method.empty(); }
};
std::optional<RpcMessage> ParseRpc(std::string_view text, std::string& error);
std::string RpcRequest(int64_t id, const std::string& method, const nlohmann::json& params);
std::string RpcResult(int64_t id, const nlohmann::json& result);
std::string RpcError(int64_t id, const std::string& message, int code = -32000);

// The session as the client saves it in local storage.
struct SavedSession {
    bool connected = false;
    std::vector<std::string> accounts;
    int chainId = 1;
    std::string bridge;
    std::string key;  // raw 32 bytes (hex in the saved text)
    std::string clientId;
    PeerMeta clientMeta;
    std::string peerId;
    PeerMeta peerMeta;
    int64_t handshakeId = 0;
    std::string handshakeTopic;
};
std::string SerializeSession(const SavedSession& session);
// Nothing, with the reason, for text that is not a whole connected session.
std::optional<SavedSession> ParseSession(std::string_view text, std::string& error);

// Normalises a bridge address to the WebSocket scheme (https → wss, http → ws); nothing for an
// address that is neither.
std::optional<std::string> BridgeSocketUrl(std::string_view bridge);

}  // namespace Platform::WalletConnect
