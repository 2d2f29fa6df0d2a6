/*
 * Turns the messages, links and saved sessions of WalletConnect version 1 into text and back,
 * keeping no state between calls. An outgoing RPC text is encrypted, the encrypted payload is
 * serialized, and that text becomes the payload of a bridge frame. An incoming frame is unwrapped
 * in the opposite order, through ParseFrame, ParsePayload, Decrypt and ParseRpc, so JSON from the
 * peer is read as a message only after its HMAC matched. Parsers with an error parameter return
 * nothing on bad input and put the reason there, leaving it untouched on success. Links and saved
 * sessions share the same checks for topics, key length and bridge address.
 */
#include "platform/walletconnect/Protocol.h"

#include "rules/Hex.h"
#include "rules/PercentEncoding.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <chrono>
#include <memory>

namespace Platform::WalletConnect {

namespace {

using Json = nlohmann::json;

using Common::HexDigitValue;

// Parses JSON without exceptions; nothing for text that is not JSON.
std::optional<Json> ParseJson(std::string_view text) {
    // The last argument turns exceptions off, so a syntax error yields a discarded value instead
    // of a throw.
    Json json = Json::parse(text.begin(), text.end(), nullptr, false);
    if (json.is_discarded()) return std::nullopt;
    return json;
}

// An absent field and one of the wrong type both come back as an empty text. Callers that must
// tell those cases from a field that is really empty look the field up themselves first, as
// ParsePayload does.
std::string StringField(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return {};
    return it->get<std::string>();
}

// Returns the 32 raw bytes of the digest, not hex. An empty result means OpenSSL failed, which
// cannot be confused with a digest: Encrypt tests for it, and Decrypt refuses it through its
// length comparison.
std::string HmacSha256(std::string_view key, std::string_view data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char*>(data.data()), data.size(), out, &length))
        return {};
    return std::string(reinterpret_cast<const char*>(out), length);
}

// Lets unique_ptr release the OpenSSL context on each early return of Aes256Cbc.
struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

// AES-256-CBC with PKCS#7 padding, one way or the other; nothing when OpenSSL refuses (a
// wrong padding on decryption).
std::optional<std::string> Aes256Cbc(bool encrypt, std::string_view key, std::string_view iv,
                                     std::string_view input) {
    // OpenSSL reads 32 key bytes and 16 iv bytes through bare pointers and cannot see how long the
    // views are, so both lengths have to be checked before this call. Encrypt and Decrypt do that.
    std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx) return std::nullopt;
    const auto* k = reinterpret_cast<const unsigned char*>(key.data());
    const auto* v = reinterpret_cast<const unsigned char*>(iv.data());
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, k, v, encrypt ? 1 : 0) != 1)
        return std::nullopt;
    // Padding adds 1 to 16 bytes when encrypting, and OpenSSL asks for up to one spare block when
    // decrypting, so 32 extra bytes cover both directions.
    std::string out(input.size() + 32, '\0');
    int written = 0, last = 0;
    if (EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &written,
                         reinterpret_cast<const unsigned char*>(input.data()),
                         static_cast<int>(input.size())) != 1)
        return std::nullopt;
    // Final writes behind what Update produced. Encrypting 20 bytes, Update gives 16 and Final 16,
    // in total 32; decrypting those 32, Update holds the last block back and gives 16, then Final
    // strips the padding and gives 4. The resize below cuts the buffer to that sum.
    if (EVP_CipherFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + written, &last) != 1)
        return std::nullopt;
    out.resize(static_cast<size_t>(written + last));
    return out;
}

}  // namespace

// Accepts 1 to kMaxTopicBytes characters of printable ASCII without spaces. Bytes from 0x80 up are
// refused whether char is signed (they are negative, so below the space) or unsigned (they are
// above the tilde).
bool IsTopic(std::string_view text) {
    if (text.empty() || text.size() > kMaxTopicBytes) return false;
    for (char c : text) {
        if (c <= ' ' || c > '~') return false;
    }
    return true;
}

std::string ToHex(std::string_view bytes) {
    return Common::ToHex(bytes);
}

// The reason for a failure is dropped here; callers word their own error.
std::optional<std::string> FromHex(std::string_view hex) {
    Common::Result<std::string> bytes = Common::FromHex(hex);
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
}

// Gives exactly count bytes, or an empty text when the generator fails. Callers compare the size
// with what they asked for, so a failure never passes as a short or zero-filled key, iv or topic.
std::string RandomBytes(size_t count) {
    std::string out(count, '\0');
    if (count == 0) return out;
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1) return {};
    return out;
}

// A random UUID in its usual text form of 36 characters, which also satisfies IsTopic. Empty when
// no random bytes could be had.
std::string NewTopic() {
    std::string bytes = RandomBytes(16);
    if (bytes.size() != 16) return {};
    // The masks keep the random low bits and fix the high ones: a byte 0xff becomes 0x4f here and
    // 0xbf in the variant byte below, so the third group starts with 4 and the fourth with 8, 9, a
    // or b.
    bytes[6] = static_cast<char>((bytes[6] & 0x0f) | 0x40);  // version 4
    bytes[8] = static_cast<char>((bytes[8] & 0x3f) | 0x80);  // RFC 4122 variant
    const std::string hex = ToHex(bytes);
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) +
           "-" + hex.substr(20);
}

// Milliseconds since the epoch times 1000, plus a random 0 to 999. At 1700000000000 ms with random
// bytes 0x12 0x34, that is 4660 % 1000 = 660, so the id is 1700000000000660. Such values stay
// below 2^53, so a peer that keeps numbers as doubles, as JavaScript does, returns them unchanged.
int64_t NewPayloadId() {
    const int64_t millis = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
    // Without random bytes the extra part is 0 and the id is still positive, as ParseRpc demands.
    const std::string random = RandomBytes(2);
    const int extra =
        random.size() == 2
            ? ((static_cast<unsigned char>(random[0]) << 8) | static_cast<unsigned char>(random[1])) % 1000
            : 0;
    return millis * 1000 + extra;
}

// Checks the form only: 0x or 0X and 40 hex digits in either case. The checksum that mixed case
// can carry is not verified.
bool IsAddress(std::string_view text) {
    if (text.size() != 42 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return false;
    for (size_t i = 2; i < text.size(); ++i) {
        if (HexDigitValue(text[i]) < 0) return false;
    }
    return true;
}

// The HMAC covers the raw ciphertext followed by the raw iv, under the same key as the cipher;
// Decrypt must join them in the same order. An empty iv asks for a fresh random one, while a
// caller's own iv has to be exactly kIvBytes long.
std::optional<EncryptedPayload> Encrypt(std::string_view key, std::string_view plaintext,
                                        std::string_view iv) {
    if (key.size() != kKeyBytes) return std::nullopt;
    // Declared outside the branch because iv is only a view and points into this string until the
    // end of the function.
    std::string freshIv;
    if (iv.empty()) {
        freshIv = RandomBytes(kIvBytes);
        iv = freshIv;
    }
    // Also catches a failed random generator, since freshIv is then empty.
    if (iv.size() != kIvBytes) return std::nullopt;
    std::optional<std::string> cipher = Aes256Cbc(true, key, iv, plaintext);
    if (!cipher) return std::nullopt;
    const std::string mac = HmacSha256(key, *cipher + std::string(iv));
    if (mac.empty()) return std::nullopt;
    return EncryptedPayload{ToHex(*cipher), ToHex(mac), ToHex(iv)};
}

std::optional<std::string> Decrypt(std::string_view key, const EncryptedPayload& payload,
                                   std::string& error) {
    if (key.size() != kKeyBytes) {
        error = "the session key is not 32 bytes";
        return std::nullopt;
    }
    // The HMAC is computed over bytes, not over the hex text, so the three fields are decoded
    // first.
    std::optional<std::string> cipher = FromHex(payload.data);
    std::optional<std::string> iv = FromHex(payload.iv);
    std::optional<std::string> mac = FromHex(payload.hmac);
    if (!cipher || !iv || !mac) {
        error = "the payload's data, iv or hmac is not hex";
        return std::nullopt;
    }
    // An HMAC-SHA256 is 32 bytes. PKCS#7 always adds padding, so even an empty plaintext encrypts
    // to one 16-byte block; an empty ciphertext or one that is not whole blocks cannot be genuine.
    if (iv->size() != kIvBytes || mac->size() != 32 || cipher->empty() || cipher->size() % 16 != 0) {
        error = "the payload's data, iv or hmac has the wrong length";
        return std::nullopt;
    }
    const std::string expected = HmacSha256(key, *cipher + *iv);
    // The sizes are compared first because CRYPTO_memcmp reads the same number of bytes from both
    // sides. The check stands before decryption, so altered data is reported as an HMAC mismatch
    // and its padding is never looked at.
    if (expected.size() != mac->size() || CRYPTO_memcmp(expected.data(), mac->data(), mac->size()) != 0) {
        error = "the payload's HMAC does not match";
        return std::nullopt;
    }
    std::optional<std::string> plain = Aes256Cbc(false, key, *iv, *cipher);
    if (!plain) error = "the payload does not decrypt (bad padding)";
    return plain;
}

std::string SerializePayload(const EncryptedPayload& payload) {
    return Json{{"data", payload.data}, {"hmac", payload.hmac}, {"iv", payload.iv}}.dump();
}

// Checks only that the three fields are present as text. Their hex form and lengths are left to
// Decrypt, so an empty field passes here and fails there.
std::optional<EncryptedPayload> ParsePayload(std::string_view json, std::string& error) {
    // The size is tested before parsing, so an oversized text costs no JSON work.
    if (json.size() > kMaxFrameBytes) {
        error = "the payload is larger than " + std::to_string(kMaxFrameBytes) + " bytes";
        return std::nullopt;
    }
    std::optional<Json> parsed = ParseJson(json);
    if (!parsed || !parsed->is_object()) {
        error = "the payload is not a JSON object";
        return std::nullopt;
    }
    for (const char* key : {"data", "hmac", "iv"}) {
        auto it = parsed->find(key);
        if (it == parsed->end() || !it->is_string()) {
            error = std::string("the payload has no text field \"") + key + "\"";
            return std::nullopt;
        }
    }
    return EncryptedPayload{StringField(*parsed, "data"), StringField(*parsed, "hmac"),
                            StringField(*parsed, "iv")};
}

// encodeURIComponent leaves these as they are besides the unreserved characters.
std::string UrlEncode(std::string_view text) { return Common::PercentEncode(text, "!*'()"); }

std::optional<std::string> UrlDecode(std::string_view text) {
    Common::Result<std::string> decoded = Common::PercentDecode(text);
    if (!decoded) return std::nullopt;
    return std::move(*decoded);
}

// The bridge is percent-encoded so that an & or = inside it cannot split the query; ParseUri
// undoes this. The topic goes in as it is, and the key as hex digits, which need no encoding.
std::string BuildUri(const ConnectionUri& uri) {
    return "wc:" + uri.topic + "@" + std::to_string(uri.version) + "?bridge=" + UrlEncode(uri.bridge) +
           "&key=" + ToHex(uri.key);
}

// Accepts parameters in any order and ignores unknown names, though their values must still
// decode. When a name is repeated, the last value counts.
std::optional<ConnectionUri> ParseUri(std::string_view text, std::string& error) {
    if (text.size() > 2048) {
        error = "the link is longer than 2048 characters";
        return std::nullopt;
    }
    if (text.substr(0, 3) != "wc:") {
        error = "the link does not start with wc:";
        return std::nullopt;
    }
    text.remove_prefix(3);
    // Positions count from after the removed prefix. For "ab@1?key=..." at is 2 and question is 4,
    // so the version is the one character from position 3.
    const size_t at = text.find('@');
    const size_t question = text.find('?');
    if (at == std::string_view::npos || question == std::string_view::npos || question < at) {
        error = "the link is not wc:topic@version?parameters";
        return std::nullopt;
    }
    ConnectionUri uri;
    uri.topic = std::string(text.substr(0, at));
    if (!IsTopic(uri.topic)) {
        error = "the link's topic is empty or not printable";
        return std::nullopt;
    }
    const std::string_view version = text.substr(at + 1, question - at - 1);
    if (version != "1") {
        error = "the link is for protocol version " + std::string(version) + ", not 1";
        return std::nullopt;
    }
    std::string_view query = text.substr(question + 1);
    bool haveBridge = false, haveKey = false;
    while (!query.empty()) {
        const size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        // Moves on to the rest before the pair is examined, so the continue below cannot loop
        // forever. Without a further & the pair was the whole remainder and the query becomes
        // empty.
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        const size_t eq = pair.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view name = pair.substr(0, eq);
        std::optional<std::string> value = UrlDecode(pair.substr(eq + 1));
        if (!value) {
            error = "the link's parameter " + std::string(name) + " is not percent-encoded";
            return std::nullopt;
        }
        if (name == "bridge") {
            uri.bridge = *value;
            haveBridge = true;
        } else if (name == "key") {
            // The length is tested on the text before decoding, so an empty or shortened key is
            // refused even if it is valid hex.
            std::optional<std::string> key = value->size() == kKeyBytes * 2 ? FromHex(*value) : std::nullopt;
            if (!key) {
                error = "the link's key is not 64 hex digits";
                return std::nullopt;
            }
            uri.key = *key;
            haveKey = true;
        }
    }
    // The bridge is judged only after the loop, once percent-decoded and with the last repeated
    // value in place.
    if (!haveBridge || !BridgeSocketUrl(uri.bridge)) {
        error = "the link has no http(s) or ws(s) bridge address";
        return std::nullopt;
    }
    if (!haveKey) {
        error = "the link has no key";
        return std::nullopt;
    }
    return uri;
}

std::optional<BridgeFrame> ParseFrame(std::string_view text, std::string& error) {
    if (text.size() > kMaxFrameBytes) {
        error = "the frame is larger than " + std::to_string(kMaxFrameBytes) + " bytes";
        return std::nullopt;
    }
    std::optional<Json> parsed = ParseJson(text);
    if (!parsed || !parsed->is_object()) {
        error = "the frame is not a JSON object";
        return std::nullopt;
    }
    BridgeFrame frame;
    frame.topic = StringField(*parsed, "topic");
    frame.type = StringField(*parsed, "type");
    // StringField gives an empty text for a topic that is missing or not text, and IsTopic refuses
    // that too.
    if (!IsTopic(frame.topic)) {
        error = "the frame's topic is missing, too long or not printable";
        return std::nullopt;
    }
    if (frame.type != "pub" && frame.type != "sub" && frame.type != "ack") {
        error = "the frame's type is not pub, sub or ack";
        return std::nullopt;
    }
    auto payload = parsed->find("payload");
    // A payload of JSON null is refused as well; only an absent one counts as empty, which sub and
    // ack frames may have.
    if (payload != parsed->end() && !payload->is_string()) {
        error = "the frame's payload is not text";
        return std::nullopt;
    }
    frame.payload = StringField(*parsed, "payload");
    if (frame.type == "pub" && frame.payload.empty()) {
        error = "a pub frame without a payload";
        return std::nullopt;
    }
    auto silent = parsed->find("silent");
    // Anything but a JSON true counts as not silent, and a wrong type does not refuse the frame.
    frame.silent = silent != parsed->end() && silent->is_boolean() && silent->get<bool>();
    return frame;
}

std::string SerializeFrame(const BridgeFrame& frame) {
    return Json{
        {"topic", frame.topic}, {"type", frame.type}, {"payload", frame.payload}, {"silent", frame.silent}}
        .dump();
}

Json PeerMetaToJson(const PeerMeta& meta) {
    return Json{
        {"name", meta.name}, {"url", meta.url}, {"description", meta.description}, {"icons", meta.icons}};
}

// Lenient, because this data only describes the peer: a value that is not an object gives an empty
// description, and fields or icons of the wrong type are skipped instead of failing the caller.
PeerMeta PeerMetaFromJson(const Json& json) {
    PeerMeta meta;
    if (!json.is_object()) return meta;
    meta.name = StringField(json, "name");
    meta.url = StringField(json, "url");
    meta.description = StringField(json, "description");
    auto icons = json.find("icons");
    if (icons != json.end() && icons->is_array()) {
        for (const Json& icon : *icons) {
            if (icon.is_string()) meta.icons.push_back(icon.get<std::string>());
        }
    }
    return meta;
}

// The presence of a method decides between request and response. A request ignores result and
// error; in a response, an error that is not null wins over a result.
std::optional<RpcMessage> ParseRpc(std::string_view text, std::string& error) {
    std::optional<Json> parsed = ParseJson(text);
    if (!parsed || !parsed->is_object()) {
        error = "the message is not a JSON object";
        return std::nullopt;
    }
    RpcMessage message;
    auto id = parsed->find("id");
    // A fraction such as 1.5 is not an integer and is refused. An unsigned value above the int64_t
    // range turns negative in the conversion, so it is refused as well.
    if (id == parsed->end() || !id->is_number_integer() || id->get<int64_t>() <= 0) {
        error = "the message has no positive integer id";
        return std::nullopt;
    }
    message.id = id->get<int64_t>();
    auto method = parsed->find("method");
    if (method != parsed->end()) {
        if (!method->is_string() || method->get<std::string>().empty()) {
            error = "the message's method is not text";
            return std::nullopt;
        }
        message.method = method->get<std::string>();
        auto params = parsed->find("params");
        // Missing params become an empty array; params that are present are handed on unchecked,
        // whatever their JSON type, so the reader must test the shape.
        message.params = params == parsed->end() ? Json::array() : *params;
        return message;
    }
    auto result = parsed->find("result");
    auto failure = parsed->find("error");
    // Some peers send "error": null beside a result, so null counts as no error.
    if (failure != parsed->end() && !failure->is_null()) {
        message.failed = true;
        message.errorMessage = failure->is_object() ? StringField(*failure, "message") : std::string();
        if (message.errorMessage.empty()) message.errorMessage = "the wallet answered with an error";
        return message;
    }
    // Only a missing result is refused. "result": null is a valid answer and is passed on as null.
    if (result == parsed->end()) {
        error = "the message is neither a request nor a response";
        return std::nullopt;
    }
    message.result = *result;
    return message;
}

std::string RpcRequest(int64_t id, const std::string& method, const Json& params) {
    return Json{{"id", id}, {"jsonrpc", "2.0"}, {"method", method}, {"params", params}}.dump();
}

std::string RpcResult(int64_t id, const Json& result) {
    return Json{{"id", id}, {"jsonrpc", "2.0"}, {"result", result}}.dump();
}

std::string RpcError(int64_t id, const std::string& message, int code) {
    return Json{{"id", id}, {"jsonrpc", "2.0"}, {"error", {{"code", code}, {"message", message}}}}.dump();
}

// The key is written as hex because its raw bytes need not be valid UTF-8, on which dump() would
// throw. ParseSession reads these same field names, so a renamed field must change in both.
std::string SerializeSession(const SavedSession& session) {
    return Json{{"connected", session.connected},
                {"accounts", session.accounts},
                {"chainId", session.chainId},
                {"bridge", session.bridge},
                {"key", ToHex(session.key)},
                {"clientId", session.clientId},
                {"clientMeta", PeerMetaToJson(session.clientMeta)},
                {"peerId", session.peerId},
                {"peerMeta", PeerMetaToJson(session.peerMeta)},
                {"handshakeId", session.handshakeId},
                {"handshakeTopic", session.handshakeTopic}}
        .dump();
}

// Connected, accounts, bridge, key, client id and peer id are required, and a fault in one of them
// refuses the whole session. Chain id, both descriptions and the handshake fields are optional:
// left out or of the wrong type, they fall back to defaults or empty values.
std::optional<SavedSession> ParseSession(std::string_view text, std::string& error) {
    std::optional<Json> parsed = ParseJson(text);
    if (!parsed || !parsed->is_object()) {
        error = "the saved session is not a JSON object";
        return std::nullopt;
    }
    const Json& json = *parsed;
    SavedSession session;
    auto connected = json.find("connected");
    session.connected = connected != json.end() && connected->is_boolean() && connected->get<bool>();
    if (!session.connected) {
        error = "the saved session is not connected";
        return std::nullopt;
    }
    auto accounts = json.find("accounts");
    // An empty list is refused, so an accepted session has at least one account.
    if (accounts == json.end() || !accounts->is_array() || accounts->empty()) {
        error = "the saved session has no accounts";
        return std::nullopt;
    }
    for (const Json& account : *accounts) {
        // One bad account refuses the session instead of being dropped, so the caller never gets a
        // shortened list.
        if (!account.is_string() || !IsAddress(account.get<std::string>())) {
            error = "the saved session has an account that is not an address";
            return std::nullopt;
        }
        session.accounts.push_back(account.get<std::string>());
    }
    auto chain = json.find("chainId");
    if (chain != json.end() && chain->is_number_integer()) session.chainId = chain->get<int>();
    session.bridge = StringField(json, "bridge");
    if (!BridgeSocketUrl(session.bridge)) {
        error = "the saved session's bridge is not an http(s) or ws(s) address";
        return std::nullopt;
    }
    const std::string keyHex = StringField(json, "key");
    std::optional<std::string> key = keyHex.size() == kKeyBytes * 2 ? FromHex(keyHex) : std::nullopt;
    if (!key) {
        error = "the saved session's key is not 64 hex digits";
        return std::nullopt;
    }
    session.key = *key;
    session.clientId = StringField(json, "clientId");
    session.peerId = StringField(json, "peerId");
    if (!IsTopic(session.clientId) || !IsTopic(session.peerId)) {
        error = "the saved session has no client id or peer id";
        return std::nullopt;
    }
    auto clientMeta = json.find("clientMeta");
    if (clientMeta != json.end()) session.clientMeta = PeerMetaFromJson(*clientMeta);
    auto peerMeta = json.find("peerMeta");
    if (peerMeta != json.end()) session.peerMeta = PeerMetaFromJson(*peerMeta);
    auto handshakeId = json.find("handshakeId");
    if (handshakeId != json.end() && handshakeId->is_number_integer())
        session.handshakeId = handshakeId->get<int64_t>();
    session.handshakeTopic = StringField(json, "handshakeTopic");
    return session;
}

std::optional<std::string> BridgeSocketUrl(std::string_view bridge) {
    auto rest = [&](std::string_view scheme) { return std::string(bridge.substr(scheme.size())); };
    auto hasHost = [](std::string_view tail) {
        return !tail.empty() && tail[0] != '/' && tail.size() < 1024;
    };
    for (auto [from, to] : {std::pair{"https://", "wss://"}, std::pair{"http://", "ws://"},
                            std::pair{"wss://", "wss://"}, std::pair{"ws://", "ws://"}}) {
        const std::string_view prefix(from);
        if (bridge.substr(0, prefix.size()) == prefix) {
            std::string tail = rest(prefix);
            if (!hasHost(tail)) return std::nullopt;
            // Spaces, control characters and non-ASCII bytes are refused, so a line break cannot
            // get into the socket address.
            for (char c : tail) {
                if (c <= ' ' || c > '~') return std::nullopt;
            }
            return std::string(to) + tail;
        }
    }
    return std::nullopt;
}

}  // namespace Platform::WalletConnect
