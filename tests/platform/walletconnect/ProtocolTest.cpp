// The protocol's pure parts: the encrypted payload against a vector made with the openssl
// command line, the connection link, bridge frames, JSON-RPC and the saved session.
#include <gtest/gtest.h>

#include "platform/walletconnect/Protocol.h"

namespace WC = Platform::WalletConnect;

namespace {

// Made once with the openssl command line, independently of this code:
//   printf '%s' "$PLAIN" | openssl enc -aes-256-cbc -K $KEY -iv $IV | xxd -p      -> kCipher
//   (cat cipher.bin; echo -n $IV | xxd -r -p) | openssl dgst -sha256 -mac HMAC -macopt hexkey:$KEY -> kHmac
constexpr const char* kKey = "5d3b7a1f0c9e8d2b4a6f1e3c5b7d9f0a2c4e6b8d0f1a3c5e7b9d1f3a5c7e9b0d";
// 32 hex digits are 16 bytes, one AES block, as CBC mode needs.
constexpr const char* kIv = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
// 97 bytes long, so the padding fills it up to 112 bytes, seven blocks, and kCipher has 224 hex
// digits. Changing a character here means making kCipher and kHmac anew.
constexpr const char* kPlain =
    R"({"id":1580823313241457,"jsonrpc":"2.0","method":"wc_sessionUpdate","params":[{"approved":false}]})";
constexpr const char* kCipher =
    "a8909ada957da60d05ec56dbfbaafc2e42aa7d256fe51cfc57636f4040fe8b8307b82895760103ae95c8f4a490b77232a1c15e"
    "bf35cf8bba0e0de1b8251701daacd7c5db196d12bfe28d1fa2fa6076372be49dde62cba8aba56c96b3df725a4747b13e3ddda2"
    "05f116a14247886474fd";
// Taken over the raw ciphertext bytes followed by the raw IV, not over their hex text, and with
// the same key that encrypts. Its 64 digits are the 32 bytes of a SHA-256 result.
constexpr const char* kHmac = "6f49c4789a8454f7d8fc49af3d23d92ca285354d240f4662e92f8eff1b705795";

// The protocol functions take the key as 32 raw bytes, while the links and the vector write it as
// 64 hex digits.
std::string Key() {
    return *WC::FromHex(kKey);
}

}  // namespace

TEST(WalletConnectPayload, EncryptsAndAuthenticatesAsTheOpensslVector) {
    // Passing the IV fixes the output, which otherwise differs from call to call and couldn't be
    // compared with a vector.
    std::optional<WC::EncryptedPayload> payload = WC::Encrypt(Key(), kPlain, *WC::FromHex(kIv));
    ASSERT_TRUE(payload);
    EXPECT_EQ(payload->data, kCipher);
    EXPECT_EQ(payload->hmac, kHmac);
    EXPECT_EQ(payload->iv, kIv);

    std::string error;
    // Decrypts the constants rather than the payload made above, so each direction is checked
    // against openssl and a mistake shared by both can't cancel out.
    std::optional<std::string> plain = WC::Decrypt(Key(), {kCipher, kHmac, kIv}, error);
    ASSERT_TRUE(plain) << error;
    EXPECT_EQ(*plain, kPlain);
}

TEST(WalletConnectPayload, FreshIvPerMessageAndRoundTripThroughItsJson) {
    auto first = WC::Encrypt(Key(), "same text");
    auto second = WC::Encrypt(Key(), "same text");
    ASSERT_TRUE(first && second);
    // The same text under the same key and IV would give the same ciphertext and show a listener
    // on the bridge that a message was repeated.
    EXPECT_NE(first->iv, second->iv);
    std::string error;
    auto parsed = WC::ParsePayload(WC::SerializePayload(*first), error);
    ASSERT_TRUE(parsed) << error;
    EXPECT_EQ(WC::Decrypt(Key(), *parsed, error).value_or(""), "same text");
}

TEST(WalletConnectPayload, RefusesEveryTamperingBeforeDecrypting) {
    std::string flippedData = kCipher;
    // Swaps one hex digit for another, here '7' for '0', so the text stays valid hex of the same
    // length and it is the authentication that has to catch the change. The IV and HMAC below are
    // altered the same way.
    flippedData[10] = flippedData[10] == '0' ? '1' : '0';
    std::string flippedIv = kIv;
    flippedIv[0] = 'f';
    std::string flippedMac = kHmac;
    flippedMac[63] = flippedMac[63] == '5' ? '6' : '5';
    // As long as the real key, so it can't be turned down for its length; the 16-byte key in the
    // last case covers that.
    const std::string otherKey(32, '\x01');
    struct Case {
        const char* what;
        std::string key;
        WC::EncryptedPayload payload;
    };
    // The first cut leaves 32 digits, one whole block that would pass a length check; the second
    // leaves 40 digits, 20 bytes, which is no multiple of the block. The HMAC is cut to 31 correct
    // bytes, so a comparison that stopped at the shorter length would accept it.
    const std::vector<Case> cases = {
        {"ciphertext changed", Key(), {flippedData, kHmac, kIv}},
        {"iv changed", Key(), {kCipher, kHmac, flippedIv}},
        {"hmac changed", Key(), {kCipher, flippedMac, kIv}},
        {"another key", otherKey, {kCipher, kHmac, kIv}},
        {"ciphertext cut to a block", Key(), {std::string(kCipher).substr(0, 32), kHmac, kIv}},
        {"ciphertext cut mid-block", Key(), {std::string(kCipher).substr(0, 40), kHmac, kIv}},
        {"hmac truncated", Key(), {kCipher, std::string(kHmac).substr(0, 62), kIv}},
        {"not hex", Key(), {"zz", kHmac, kIv}},
        {"empty", Key(), {"", "", ""}},
        {"short key", Key().substr(0, 16), {kCipher, kHmac, kIv}},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(WC::Decrypt(c.key, c.payload, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

TEST(WalletConnectPayload, ReadsOnlyWholePayloadObjects) {
    // The three objects fail for a missing iv, a number where text is needed and a missing closing
    // brace.
    for (const char* text : {"", "garbage", "[]", R"({"data":"00","hmac":"00"})",
                             R"({"data":1,"hmac":"","iv":""})", R"({"data":"00","hmac":"00","iv":"00")"}) {
        std::string error;
        EXPECT_FALSE(WC::ParsePayload(text, error)) << text;
    }
    std::string error;
    // One byte over the frame limit. Blanks alone would be refused as JSON too, so this pins down
    // the refusal and not its reason.
    EXPECT_FALSE(WC::ParsePayload(std::string(WC::kMaxFrameBytes + 1, ' '), error));
}

TEST(WalletConnectUri, RoundTripsWithAnEncodedBridge) {
    WC::ConnectionUri uri{"8e2a1c4b-1111-4a2b-9c3d-0123456789ab", 1,
                          "https://bridge.example.org:8443/path?x=1&y=2", Key()};
    // The bridge address has its own "?" and "&", so it must be escaped: unescaped, "&y=2" would
    // read as another parameter of the link. Parsing has to give back the plain address.
    const std::string text = WC::BuildUri(uri);
    EXPECT_EQ(text,
              "wc:8e2a1c4b-1111-4a2b-9c3d-0123456789ab@1?bridge=https%3A%2F%2Fbridge.example.org%3A8443%"
              "2Fpath%3Fx%3D1%"
              "26y%3D2&key=" +
                  std::string(kKey));
    std::string error;
    std::optional<WC::ConnectionUri> parsed = WC::ParseUri(text, error);
    ASSERT_TRUE(parsed) << error;
    EXPECT_EQ(parsed->topic, uri.topic);
    EXPECT_EQ(parsed->bridge, uri.bridge);
    EXPECT_EQ(parsed->key, uri.key);
    EXPECT_EQ(parsed->version, 1);
}

TEST(WalletConnectUri, RefusesLinksThatAreNotWholeVersionOneLinks) {
    const std::string key = std::string("&key=") + kKey;
    // Nearly all entries differ from a good link in one place: version 2, an empty topic, an ftp
    // bridge, no bridge, a short key, no key, an escape cut off after "%2", a blank in the topic.
    // So each points to the check it is there for.
    for (const std::string& text : {
             std::string("http://example.org"),
             "wc:topic@2?bridge=https%3A%2F%2Fb.org" + key,
             "wc:@1?bridge=https%3A%2F%2Fb.org" + key,
             "wc:topic@1?bridge=ftp%3A%2F%2Fb.org" + key,
             "wc:topic@1" + key,
             std::string("wc:topic@1?bridge=https%3A%2F%2Fb.org&key=abcd"),
             std::string("wc:topic@1?bridge=https%3A%2F%2Fb.org"),
             "wc:topic@1?bridge=https%3A%2F%2Fb.org%2" + key,
             "wc:to pic@1?bridge=https%3A%2F%2Fb.org" + key,
         }) {
        std::string error;
        EXPECT_FALSE(WC::ParseUri(text, error)) << text;
        EXPECT_FALSE(error.empty());
    }
}

TEST(WalletConnectFrames, ReadsTheThreeKindsAndRefusesTheRest) {
    std::string error;
    auto pub = WC::ParseFrame(R"({"topic":"t-1","type":"pub","payload":"{}","silent":true})", error);
    ASSERT_TRUE(pub) << error;
    EXPECT_EQ(pub->topic, "t-1");
    EXPECT_EQ(pub->payload, "{}");
    EXPECT_TRUE(pub->silent);
    // A sub frame may have an empty payload, and the ack below none at all, while a pub with an
    // empty payload is among those refused.
    auto sub = WC::ParseFrame(WC::SerializeFrame({"t-2", "sub", "", false}), error);
    ASSERT_TRUE(sub) << error;
    EXPECT_EQ(sub->type, "sub");
    EXPECT_TRUE(WC::ParseFrame(R"({"topic":"t","type":"ack"})", error));

    // The payload must be text even when it holds JSON, so an object in its place is refused. The
    // last entry has a payload as long as the whole frame limit, and the fields around it push the
    // frame over.
    for (const std::string& text : {
             std::string("garbage"),
             std::string(R"({"topic":"t","type":"pub","payload":"x")"),
             std::string(R"({"topic":"t","type":"del","payload":"x"})"),
             std::string(R"({"type":"pub","payload":"x"})"),
             std::string(R"({"topic":"t","type":"pub","payload":""})"),
             std::string(R"({"topic":"t","type":"pub","payload":{"data":"x"}})"),
             R"({"topic":")" + std::string(WC::kMaxTopicBytes + 1, 'a') + R"(","type":"sub"})",
             std::string(R"({"topic":"a b","type":"sub"})"),
             std::string("[1,2]"),
             R"({"topic":"t","type":"pub","payload":")" + std::string(WC::kMaxFrameBytes, 'x') + R"("})",
         }) {
        // Prints just the start of the text, since two of the entries are built to exceed a size
        // limit.
        EXPECT_FALSE(WC::ParseFrame(text, error)) << text.substr(0, 80);
    }
}

TEST(WalletConnectRpc, RequestsResultsAndErrors) {
    std::string error;
    auto request =
        WC::ParseRpc(WC::RpcRequest(7, "personal_sign", nlohmann::json::array({"0x68", "0xab"})), error);
    ASSERT_TRUE(request) << error;
    // Requests and answers come in through the same parser. The presence of a method tells them
    // apart, and an error answer is marked by `failed`.
    EXPECT_TRUE(request->IsRequest());
    EXPECT_EQ(request->params[1], "0xab");
    auto result = WC::ParseRpc(WC::RpcResult(7, "0xsig"), error);
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->IsRequest());
    EXPECT_EQ(result->result, "0xsig");
    auto failure = WC::ParseRpc(WC::RpcError(7, "User rejected"), error);
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->failed);
    EXPECT_EQ(failure->errorMessage, "User rejected");
    // An id must be present, a number and not negative, since it is what matches an answer to its
    // request. A message with neither method nor result, or a method that isn't text, is refused
    // as well.
    for (const char* text :
         {R"({"jsonrpc":"2.0","result":1})", R"({"id":"7","result":1})", R"({"id":-1,"result":1})",
          R"({"id":7})", R"({"id":7,"method":5})", "nonsense"}) {
        EXPECT_FALSE(WC::ParseRpc(text, error)) << text;
    }
}

TEST(WalletConnectSession, SavedTextRoundTripsAndBrokenOnesAreRefused) {
    WC::SavedSession session;
    session.connected = true;
    session.accounts = {"0x00000000000000000000000000000000000000ab"};
    session.chainId = 5;
    session.bridge = "ws://127.0.0.1:5001";
    // Raw bytes in the struct; comparing it after the round trip shows that the saved text, which
    // is JSON, brings back the same bytes.
    session.key = Key();
    session.clientId = "client-1";
    session.peerId = "peer-1";
    session.peerMeta.name = "Wallet";
    session.clientMeta.url = "https://game.example";
    session.handshakeId = 42;
    session.handshakeTopic = "hs-1";
    std::string error;
    auto parsed = WC::ParseSession(WC::SerializeSession(session), error);
    ASSERT_TRUE(parsed) << error;
    EXPECT_EQ(parsed->accounts, session.accounts);
    EXPECT_EQ(parsed->key, session.key);
    EXPECT_EQ(parsed->peerId, "peer-1");
    EXPECT_EQ(parsed->peerMeta.name, "Wallet");
    EXPECT_EQ(parsed->clientMeta.url, "https://game.example");
    EXPECT_EQ(parsed->chainId, 5);

    nlohmann::json good = nlohmann::json::parse(WC::SerializeSession(session));
    // Replaces one field in a copy of a session known to parse, so a refusal can be put down to
    // that field alone.
    auto with = [&](const char* key, nlohmann::json value) {
        nlohmann::json copy = good;
        copy[key] = std::move(value);
        return copy.dump();
    };
    // Saved text is checked like foreign input: a session not connected, without accounts, with a
    // malformed address or key, a bridge that is a file path, an empty peer or a client id that
    // isn't text must not be resumed. The last entry is a good text cut off after 40 characters,
    // as a broken write might leave it.
    for (const std::string& text : {
             std::string("{not json"),
             std::string("[]"),
             with("connected", false),
             with("accounts", nlohmann::json::array()),
             with("accounts", {"0x12"}),
             with("key", "00"),
             with("bridge", "file:///etc/passwd"),
             with("peerId", ""),
             with("clientId", 3),
             WC::SerializeSession(session).substr(0, 40),
         }) {
        EXPECT_FALSE(WC::ParseSession(text, error)) << text.substr(0, 80);
    }
}
