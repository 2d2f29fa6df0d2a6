// Hostile peers in one process: the bridge's relay, the game's client, and a hand-made wallet
// over a raw WebSocket that sends what a broken or malicious wallet or bridge would. Each bad
// message is dropped and changes nothing; the session still works after it. Also the relay's
// own limits, a corrupt saved session, and the wallet registry.
#include <QHostAddress>
#include <QTcpServer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/Http.h"
#include "platform/KeyValueStore.h"
#include "platform/walletconnect/BridgeLink.h"
#include "platform/walletconnect/Client.h"
#include "tools/bridge/Relay.h"
#include "platform/walletconnect/support/QtWait.h"

namespace WC = Platform::WalletConnect;
using TestSupport::Pump;
using TestSupport::WaitUntil;
using Json = nlohmann::json;

namespace {

// A raw bridge connection that records every frame it receives.
struct RawPeer {
    // The handlers are connected before the socket opens, so no early frame or close is missed.
    // They hold `this`, so the peer has to stay where it was built; the QWebSocket member, which
    // cannot be copied or moved, ensures that.
    explicit RawPeer(const std::string& url) {
        QObject::connect(&socket, &QWebSocket::textMessageReceived,
                         [this](const QString& text) { received.push_back(text.toStdString()); });
        QObject::connect(&socket, &QWebSocket::disconnected, [this] { closed = true; });
        socket.open(QUrl(QString::fromStdString(url)));
        WaitUntil([this] { return socket.state() == QAbstractSocket::ConnectedState; });
    }
    void SendText(const std::string& text) { socket.sendTextMessage(QString::fromStdString(text)); }
    void Sub(const std::string& topic) { SendText(WC::SerializeFrame({topic, "sub", "", true})); }
    void Pub(const std::string& topic, const std::string& payload) {
        SendText(WC::SerializeFrame({topic, "pub", payload, true}));
    }
    // The next "pub" frame's payload, waiting for it.
    std::optional<WC::BridgeFrame> NextPub() {
        // A frame that has already arrived ends the wait at once. Frames are taken oldest first,
        // and a timeout gives nothing.
        if (!WaitUntil([this] { return !received.empty(); })) return std::nullopt;
        std::string error;
        // The frame is taken off the queue even if it cannot be parsed, so the next call moves on
        // to the one after it.
        auto frame = WC::ParseFrame(received.front(), error);
        received.pop_front();
        return frame;
    }
    QWebSocket socket;
    std::deque<std::string> received;
    bool closed = false;
};

// Seals the text in the client's own payload format, so the key alone decides whether the client
// can open it. Encrypt must succeed, as its result is used unchecked; the tests pass the key from
// the link or one of 32 bytes.
std::string Encrypted(const std::string& key, const std::string& json) {
    return WC::SerializePayload(*WC::Encrypt(key, json));
}

class WalletConnectHostile : public ::testing::Test {
protected:
    void SetUp() override {
        // Qt's sockets need an application object to deliver their events, so it has to exist
        // before the relay does.
        TestSupport::CoreApp();
        relay = std::make_unique<Bridge::Relay>(
            Bridge::Limits{}, [this](const std::string& line) { relayLog.push_back(line); });
        std::string error;
        // Port 0 lets the system pick a free port, which is why the URL below is built from the
        // port the relay reports.
        ASSERT_TRUE(relay->Listen(QHostAddress::LocalHost, 0, error)) << error;
        bridgeUrl = "ws://127.0.0.1:" + std::to_string(relay->Port());
    }

    // The bridge address is read at the moment of the call, so a test can put its own server in
    // `bridgeUrl` first. The callbacks refer to the fixture, which therefore has to outlive the
    // client.
    std::unique_ptr<WC::Client> MakeClient() {
        WC::Client::Options options;
        options.bridge = bridgeUrl;
        options.clientMeta = {"Chess Puzzle", "https://chesspuzzle.example", "", {}};
        // Handed out by reference: what one client saves is there for the next one made in the
        // same test.
        options.store = [this]() -> Platform::KeyValueStore& { return store; };
        options.requestTimeoutMs = 3000;
        // A short first retry lets a test that breaks the connection see the client return well
        // within its wait.
        options.link.firstRetryMs = 50;
        // No wallet app is started. The test reads the topic and key from the recorded link and
        // plays the wallet itself.
        options.openWallet = [this](const Platform::WalletAppEntry&, const std::string& uri) {
            links.push_back(uri);
            return std::string();
        };
        auto client = std::make_unique<WC::Client>(std::move(options));
        client->onConnected = [this](const Platform::WalletSession& s) { connected.push_back(s); };
        client->onDisconnected = [this](const Platform::WalletSession& s) { disconnected.push_back(s); };
        return client;
    }

    std::unique_ptr<Bridge::Relay> relay;
    std::vector<std::string> relayLog;
    std::string bridgeUrl;
    Platform::MemoryKeyValueStore store;
    std::vector<std::string> links;
    std::vector<Platform::WalletSession> connected, disconnected;
};

// Follows one session from handshake to end, and its phases build on each other: the link's key
// seals the later messages, and the id in the request is what the approval has to repeat.
TEST_F(WalletConnectHostile, BadMessagesChangeNothingAndTheSessionStillWorks) {
    auto client = MakeClient();
    client->OpenDeepLink({"id", "MetaMask", ""});
    ASSERT_TRUE(WaitUntil([&] { return !links.empty(); }));
    std::string error;
    auto uri = WC::ParseUri(links[0], error);
    ASSERT_TRUE(uri) << error;

    // The wallet's side: read the request from the handshake topic (kept until we subscribe).
    RawPeer wallet(bridgeUrl);
    wallet.Sub(uri->topic);
    auto request = wallet.NextPub();
    ASSERT_TRUE(request);
    auto payload = WC::ParsePayload(request->payload, error);
    ASSERT_TRUE(payload);
    auto message = WC::ParseRpc(*WC::Decrypt(uri->key, *payload, error), error);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->method, "wc_sessionRequest");
    // The request names the topic on which the client listens, and everything the wallet sends
    // below goes there.
    const std::string clientId = message->params[0]["peerId"];
    EXPECT_EQ(message->params[0]["peerMeta"]["name"], "Chess Puzzle");
    const std::string walletId = "wallet-topic-1";
    // The approval names this topic as its `peerId`, so the client's later requests arrive here.
    wallet.Sub(walletId);

    const std::string address = "0x00000000000000000000000000000000000000aa";
    const Json approval = {{"approved", true},
                           {"chainId", 1},
                           {"accounts", {address}},
                           {"peerId", walletId},
                           {"peerMeta", {{"name", "Hand-made"}}}};
    const std::string goodAnswer = Encrypted(uri->key, WC::RpcResult(message->id, approval));
    WC::EncryptedPayload badMac = *WC::ParsePayload(goodAnswer, error);
    // Swaps one digit for another that surely differs: "a" becomes "b", anything else becomes "a".
    // The HMAC keeps its length and form, so only the comparison can fail.
    badMac.hmac[5] = badMac.hmac[5] == 'a' ? 'b' : 'a';
    WC::EncryptedPayload cut = *WC::ParsePayload(goodAnswer, error);
    // The HMAC still belongs to the full data and no longer matches. In hex, 32 characters are one
    // 16-byte AES block, so the remaining length is still a whole number of blocks and does not
    // give the cut away.
    cut.data = cut.data.substr(0, cut.data.size() - 32);
    // The cases go from the outside in: text that is no payload, then payloads that fail the HMAC
    // check, then three sealed with the right key, which only their content can get refused.
    const std::vector<std::pair<const char*, std::string>> hostile = {
        {"not JSON", "garbage"},
        {"not a payload", R"({"data":"00"})"},
        {"a wrong HMAC", WC::SerializePayload(badMac)},
        {"a truncated ciphertext", WC::SerializePayload(cut)},
        {"another key", Encrypted(std::string(32, 'k'), WC::RpcResult(message->id, approval))},
        {"an answer to another request", Encrypted(uri->key, WC::RpcResult(message->id + 1, approval))},
        {"an approval without accounts",
         Encrypted(uri->key, WC::RpcResult(message->id + 2, Json{{"approved", true}}))},
        {"an unknown method", Encrypted(uri->key, WC::RpcRequest(77, "eth_sendTransaction", Json::array()))},
    };
    for (const auto& [what, text] : hostile) wallet.Pub(clientId, text);
    wallet.Pub("someone-else", goodAnswer);  // for another topic: never reaches the client
    // A dropped message gives no signal to wait for, so the event loop runs for a fixed time in
    // which the messages can arrive and be handled.
    Pump(std::chrono::milliseconds(300));
    EXPECT_TRUE(connected.empty());
    EXPECT_FALSE(client->Connected());
    EXPECT_FALSE(client->PendingUri().empty());  // still waiting for the real answer

    // The answer that was altered and cut above now goes out intact. It is accepted only if none
    // of the bad messages used up the pending request.
    wallet.Pub(clientId, goodAnswer);
    ASSERT_TRUE(WaitUntil([&] { return !connected.empty(); }));
    EXPECT_EQ(client->Accounts(), std::vector<std::string>{address});
    // The request with this id has been answered by now, so the second copy must not report
    // another connection.
    wallet.Pub(clientId, goodAnswer);  // a replay
    Pump(std::chrono::milliseconds(200));
    EXPECT_EQ(connected.size(), 1u);

    // A signature: the wallet answers once; a replay of that answer and a forged end of the
    // session (wrong key) change nothing.
    std::optional<std::pair<bool, std::string>> signature;
    client->PersonalSign("hello", address,
                         [&](bool ok, const std::string& text) { signature.emplace(ok, text); });
    // Arrives on the wallet's own topic, which shows that the client took `peerId` from the
    // approval.
    auto signRequest = wallet.NextPub();
    ASSERT_TRUE(signRequest);
    auto signMessage =
        WC::ParseRpc(*WC::Decrypt(uri->key, *WC::ParsePayload(signRequest->payload, error), error), error);
    ASSERT_TRUE(signMessage);
    EXPECT_EQ(signMessage->method, "personal_sign");
    // "hello" travels as the hex of its bytes, 68 65 6c 6c 6f. personal_sign puts the message
    // first and the address second.
    EXPECT_EQ(signMessage->params, Json::array({"0x68656c6c6f", address}));
    // "0x1234" is two bytes, while an Ethereum signature has 65: two numbers of 32 bytes and one
    // recovery byte. Id and key are right, so the request ends as failed instead of leaving its
    // caller waiting.
    wallet.Pub(clientId, Encrypted(uri->key, WC::RpcResult(signMessage->id, "0x1234")));  // not 65 bytes
    ASSERT_TRUE(WaitUntil([&] { return signature.has_value(); }));
    EXPECT_FALSE(signature->first);

    // Gives [{"approved":false}], the update by which a wallet ends the session. It is sent twice:
    // under a wrong key next, where it must have no effect, and under the right key at the end of
    // the test.
    const Json end = Json::array({{{"approved", false}}});
    wallet.Pub(clientId, Encrypted(std::string(32, 'x'), WC::RpcRequest(900, "wc_sessionUpdate", end)));
    // Correctly sealed, but the parameter is a string where an object is expected, so the key
    // check cannot be what stops it.
    wallet.Pub(clientId,
               Encrypted(uri->key, WC::RpcRequest(901, "wc_sessionUpdate", Json::array({"nonsense"}))));
    Pump(std::chrono::milliseconds(200));
    EXPECT_TRUE(client->Connected());
    EXPECT_TRUE(disconnected.empty());

    // A new account from the wallet is taken and saved.
    const std::string second = "0x00000000000000000000000000000000000000bb";
    wallet.Pub(
        clientId,
        Encrypted(uri->key, WC::RpcRequest(902, "wc_sessionUpdate",
                                           Json::array({{{"approved", true}, {"accounts", {second}}}}))));
    // A changed account is reported through the same callback as the first connection, hence the
    // count of two.
    ASSERT_TRUE(WaitUntil([&] { return connected.size() == 2; }));
    EXPECT_EQ(client->Accounts(), std::vector<std::string>{second});
    // With nothing saved, the empty default makes the search fail, so a missing session fails this
    // check too.
    EXPECT_NE(store.GetString(Platform::kWalletConnectSessionKey).value_or("").find(second),
              std::string::npos);

    const std::string realEnd = Encrypted(uri->key, WC::RpcRequest(903, "wc_sessionUpdate", end));
    wallet.Pub(clientId, realEnd);
    ASSERT_TRUE(WaitUntil([&] { return !disconnected.empty(); }));
    EXPECT_FALSE(client->Connected());
    // The saved copy has to go as well, or the next start would resume a session that the wallet
    // has ended.
    EXPECT_FALSE(store.HasKey(Platform::kWalletConnectSessionKey));
}

TEST_F(WalletConnectHostile, ACorruptSavedSessionIsDeletedAndTreatedAsNone) {
    WC::SavedSession good;
    good.connected = true;
    good.accounts = {"0x00000000000000000000000000000000000000aa"};
    good.bridge = bridgeUrl;
    good.key = std::string(32, 'k');
    good.clientId = "c";
    good.peerId = "p";
    const std::string text = WC::SerializeSession(good);
    // Four kinds of damage: text that is no JSON, a valid session cut in half, JSON that is no
    // object, and an object that lacks the other fields.
    for (const std::string& corrupt : {std::string("{broken"), text.substr(0, text.size() / 2),
                                       std::string("null"), std::string(R"({"connected":true})")}) {
        store.SetString(Platform::kWalletConnectSessionKey, corrupt);
        auto client = MakeClient();
        // True even for corrupt text: this only tells that something is saved. The damage comes to
        // light when the session is resumed.
        EXPECT_TRUE(client->HasSavedSession());
        client->ResumeSavedSession();
        Pump(std::chrono::milliseconds(30));
        EXPECT_FALSE(client->Connected()) << corrupt;
        EXPECT_FALSE(store.HasKey(Platform::kWalletConnectSessionKey)) << corrupt;
    }
    store.SetInt(Platform::kWalletConnectSessionKey, 5);  // not even text
    // The client is a temporary and the event loop does not run before the next check, so the
    // entry has to be gone by the end of this statement.
    MakeClient()->ResumeSavedSession();
    EXPECT_FALSE(store.HasKey(Platform::kWalletConnectSessionKey));
    EXPECT_TRUE(connected.empty());

    // The uncut text shows that the damage, and not the sample session itself, caused the refusals
    // above.
    store.SetString(Platform::kWalletConnectSessionKey, text);
    auto client = MakeClient();
    client->ResumeSavedSession();
    // Nobody plays the peer "p" here, so a resumed session counts as connected without an answer
    // from the wallet.
    ASSERT_TRUE(WaitUntil([&] { return !connected.empty(); }));
    EXPECT_EQ(connected[0].accounts, good.accounts);
}

TEST_F(WalletConnectHostile, RelayKeepsMessagesForLateSubscribersWithinItsBounds) {
    RawPeer publisher(bridgeUrl);
    // More messages than the relay keeps for one topic, so the oldest are pushed out while nobody
    // is subscribed.
    for (int i = 0; i < 20; ++i) publisher.Pub("late", "message " + std::to_string(i));
    publisher.SendText("{not a frame");
    // A well-formed frame of a type other than "sub" and "pub". Neither this one nor the broken
    // one before it may close the connection, which is still needed below.
    publisher.SendText(WC::SerializeFrame({"late", "ack", "", true}));
    // The relay handles one connection's frames in order: once the publisher's own subscription,
    // sent after all of the above, brings it a message, every one of those frames was handled.
    publisher.Sub("handled");
    // Frames on two connections have no fixed order. If the probe overtakes the subscription, the
    // relay keeps it until the subscription comes, so the wait works either way.
    RawPeer probe(bridgeUrl);
    probe.Pub("handled", "probe");
    auto handled = publisher.NextPub();
    ASSERT_TRUE(handled);
    EXPECT_EQ(handled->payload, "probe");
    // The probe has been delivered, so only "late" still has messages waiting. Of the messages 0
    // to 19, number 4 is the oldest left below, which makes the bound 20 - 4 = 16; another bound
    // would change that number.
    EXPECT_EQ(relay->PendingCount(), Bridge::Limits{}.maxPendingPerTopic);

    RawPeer subscriber(bridgeUrl);
    subscriber.Sub("late");
    ASSERT_TRUE(WaitUntil([&] { return subscriber.received.size() == Bridge::Limits{}.maxPendingPerTopic; }));
    auto first = subscriber.NextPub();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->payload, "message 4");  // the oldest ones went first
    // Delivery empties the backlog, so a later subscriber would not get these messages again.
    EXPECT_EQ(relay->PendingCount(), 0u);

    publisher.Pub("late", "live");
    // NextPub took one message off the queue, leaving 15 of 16. The live one fills it up again, so
    // the same count now means that it has arrived.
    ASSERT_TRUE(WaitUntil([&] { return subscriber.received.size() == Bridge::Limits{}.maxPendingPerTopic; }));
    EXPECT_NE(subscriber.received.back().find("live"), std::string::npos);
}

TEST_F(WalletConnectHostile, RelayClosesAConnectionThatKeepsSendingGarbageAndRefusesHugeFrames) {
    RawPeer noisy(bridgeUrl);
    // Sends just as many bad frames as the limit, so the last of them has to be enough to close
    // the connection.
    for (int i = 0; i < Bridge::Limits{}.maxBadFrames; ++i) noisy.SendText("garbage " + std::to_string(i));
    ASSERT_TRUE(WaitUntil([&] { return noisy.closed; }));

    RawPeer huge(bridgeUrl);
    // The payload alone is 10 bytes over the bound, so the whole frame is too large whatever its
    // other fields add.
    huge.Pub("t", std::string(WC::kMaxFrameBytes + 10, 'x'));
    ASSERT_TRUE(WaitUntil([&] { return huge.closed; }));
    // The oversized message must not be kept for a later subscriber either.
    EXPECT_EQ(relay->PendingCount(), 0u);

    // Others are not affected.
    RawPeer fine(bridgeUrl);
    RawPeer reader(bridgeUrl);
    reader.Sub("ok");
    // Gives the reader's subscription time to reach the relay before another connection publishes.
    Pump(std::chrono::milliseconds(50));
    fine.Pub("ok", "hello");
    auto frame = reader.NextPub();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->payload, "hello");
}

TEST_F(WalletConnectHostile, AnOversizedOrGarbledFrameFromTheBridgeIsDropped) {
    // A bridge of our own that misbehaves: garbage, a frame for a topic not subscribed, and a
    // frame above the bound (which closes the connection; the client then reconnects).
    QWebSocketServer evil(QStringLiteral("evil"), QWebSocketServer::NonSecureMode);
    ASSERT_TRUE(evil.listen(QHostAddress::LocalHost, 0));
    std::vector<QWebSocket*> sockets;
    // The sockets stay in the list after they close, so its size counts the connections made so
    // far.
    QObject::connect(&evil, &QWebSocketServer::newConnection, [&] {
        while (QWebSocket* socket = evil.nextPendingConnection()) sockets.push_back(socket);
    });
    // Has to be set before MakeClient, which copies the address. The fixture's relay plays no part
    // from here on.
    bridgeUrl = "ws://127.0.0.1:" + std::to_string(evil.serverPort());
    auto client = MakeClient();
    client->OpenDeepLink({"id", "MetaMask", ""});
    ASSERT_TRUE(WaitUntil([&] { return !sockets.empty(); }));
    sockets[0]->sendTextMessage(QStringLiteral("\x01\x02 not json"));
    // The frame itself is valid, so the unknown topic is the only reason to drop it.
    sockets[0]->sendTextMessage(QString::fromStdString(WC::SerializeFrame({"not-ours", "pub", "x", false})));
    sockets[0]->sendTextMessage(QString::fromStdString(std::string(WC::kMaxFrameBytes + 100, 'x')));
    ASSERT_TRUE(WaitUntil([&] { return sockets.size() >= 2; }));  // it came back
    EXPECT_FALSE(client->Connected());
    // The handshake is still open after the reconnect, so the wallet could yet answer the same
    // link.
    EXPECT_FALSE(client->PendingUri().empty());
    // Qt makes these sockets children of `evil`, which deletes any that are left when it goes out
    // of scope.
    for (QWebSocket* socket : sockets) socket->deleteLater();
}

TEST_F(WalletConnectHostile, ABridgeThatAcceptsButNeverAnswersIsLeftAndTriedAgain) {
    QTcpServer silent;  // takes the connection, never completes the WebSocket handshake
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    int accepted = 0;
    // The accepted connections are only counted. Nothing reads or answers them, so the client's
    // WebSocket opening can end only by its own timeout.
    QObject::connect(&silent, &QTcpServer::newConnection, [&] {
        while (silent.nextPendingConnection()) ++accepted;
    });
    WC::Client::Options options;
    options.bridge = "ws://127.0.0.1:" + std::to_string(silent.serverPort());
    options.store = [this]() -> Platform::KeyValueStore& { return store; };
    // One attempt takes 200 ms and the first pause 50 ms, so the second attempt starts after about
    // 250 ms, well before the 1500 ms after which the failure is reported. An open timeout close
    // to that total would leave no room for a second attempt.
    options.link.openTimeoutMs = 200;
    options.link.firstRetryMs = 50;
    options.bridgeTimeoutMs = 1500;
    options.openWallet = [this](const Platform::WalletAppEntry&, const std::string& uri) {
        links.push_back(uri);
        return std::string();
    };
    WC::Client client(options);
    std::vector<std::string> failures;
    client.onConnectFailed = [&](const std::string& why) { failures.push_back(why); };
    client.OpenDeepLink({"id", "MetaMask", ""});
    ASSERT_TRUE(WaitUntil([&] { return accepted >= 2; }));
    ASSERT_TRUE(WaitUntil([&] { return !failures.empty(); }));
    EXPECT_NE(failures[0].find("cannot be reached"), std::string::npos) << failures[0];
    // The wallet is opened only once the bridge has been reached; otherwise the user would be sent
    // to an app that could not answer.
    EXPECT_TRUE(links.empty());
}

TEST(WalletConnectBridgeLink, ALinkWithNothingToSaySubscribesAgainSoTheBridgeDoesNotCloseItAsIdle) {
    TestSupport::CoreApp();
    QWebSocketServer bridge(QStringLiteral("recording"), QWebSocketServer::NonSecureMode);
    ASSERT_TRUE(bridge.listen(QHostAddress::LocalHost, 0));
    std::vector<std::string> frames;
    // Declared after the server so that it is destroyed first. The sockets are also the server's
    // children and would be deleted twice if the server went before them.
    std::vector<std::unique_ptr<QWebSocket>> sockets;
    QObject::connect(&bridge, &QWebSocketServer::newConnection, [&] {
        while (QWebSocket* socket = bridge.nextPendingConnection()) {
            sockets.emplace_back(socket);
            QObject::connect(socket, &QWebSocket::textMessageReceived,
                             [&](const QString& text) { frames.push_back(text.toStdString()); });
        }
    });
    WC::BridgeLink::Options options;
    options.keepAliveMs = 100;
    WC::BridgeLink link(options, [](bool, const std::string&) {});
    ASSERT_TRUE(link.SetBridge("ws://127.0.0.1:" + std::to_string(bridge.serverPort())));
    link.Subscribe("topic-a");
    // Subscribe is called once, so the second and third frames come from the keep-alive, after
    // about 100 and 200 ms.
    ASSERT_TRUE(WaitUntil([&] { return frames.size() >= 3; }));  // the subscription, then two more
    for (const std::string& text : frames) {
        std::string error;
        std::optional<WC::BridgeFrame> frame = WC::ParseFrame(text, error);
        ASSERT_TRUE(frame) << error;
        EXPECT_EQ(frame->type, "sub");
        EXPECT_EQ(frame->topic, "topic-a");
    }
    // Rules out that the repeated subscriptions came from reconnecting.
    EXPECT_EQ(sockets.size(), 1u) << "over the one connection";
}

// An HTTP stand-in answering one fixed reply on the next turn of the event loop.
class OneReplyHttp : public Platform::IHttp {
public:
    explicit OneReplyHttp(Platform::HttpResponse reply) : _reply(std::move(reply)) {}
    void Send(Platform::HttpRequest request, Platform::HttpCallback done) override {
        urls.push_back(request.url);
        // The callback runs after Send has returned, as with a real request, so the client cannot
        // come to rely on an immediate answer. The lambda has its own copy of the reply and does
        // not need this object any more.
        QTimer::singleShot(0, [done, reply = _reply] { done(reply); });
    }
    std::vector<std::string> urls;

private:
    Platform::HttpResponse _reply;
};

TEST(WalletConnectRegistry, BuiltInListOrARefreshedOneThatCanBeRead) {
    TestSupport::CoreApp();
    const auto builtIn = WC::BuiltInWallets();
    std::vector<std::string> names;
    for (const auto& [id, entry] : builtIn) names.push_back(entry.name);
    EXPECT_EQ(builtIn.size(), 4u);
    for (const char* name : {"MetaMask", "Trust Wallet", "Crypto.com | DeFi Wallet", "Exodus"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;

    // Only "abc" is usable: "nameless" has no name and "odd" is a number. Bad entries are skipped
    // without losing the good one.
    auto registry = WC::ParseRegistry(
        R"({"listings":{"abc":{"id":"abc","name":"Rainbow","mobile":{"universal":"https://rnbwapp.com"}},
        "nameless":{"id":"x"},"odd":5}})");
    ASSERT_EQ(registry.size(), 1u);
    EXPECT_EQ(registry["abc"].name, "Rainbow");
    // The whole wc: link becomes the value of one query parameter, so its own separators are
    // escaped: ":" as %3A, "@" as %40, "?" as %3F, "=" as %3D and "&" as %26. With a bare "&", the
    // key would be read as a parameter of the outer link.
    EXPECT_EQ(WC::WalletAppLink(registry["abc"], "wc:t@1?bridge=b&key=k"),
              "https://rnbwapp.com/wc?uri=wc%3At%401%3Fbridge%3Db%26key%3Dk");
    EXPECT_TRUE(WC::ParseRegistry("not json").empty());

    // A readable reply replaces the list, leaving one wallet; a server error or a reply without
    // entries keeps the four built in. The first body has no "listings" around its entries, so
    // that form is read as well.
    for (auto [status, body, expected] :
         {std::tuple{200, std::string(R"({"abc":{"id":"abc","name":"Rainbow"}})"), 1u},
          std::tuple{500, std::string(), 4u}, std::tuple{200, std::string("[]"), 4u}}) {
        Platform::HttpResponse reply;
        reply.status = status;
        reply.body = body;
        OneReplyHttp http(reply);
        Platform::SetHttp(&http);
        Platform::MemoryKeyValueStore store;
        WC::Client::Options options;
        options.registryUrl = "https://registry.example/wallets.json";
        options.store = [&store]() -> Platform::KeyValueStore& { return store; };
        WC::Client client(options);
        std::optional<bool> loaded;
        client.LoadWalletRegistry([&](bool ok) { loaded = ok; });
        ASSERT_TRUE(WaitUntil([&] { return loaded.has_value(); }));
        // Loading counts as successful even after the error status, because the built-in list can
        // still be used.
        EXPECT_TRUE(*loaded);
        EXPECT_EQ(client.SupportedWallets().size(), expected) << status << body;
        // Exactly one request per load, so a failed one is not repeated.
        EXPECT_EQ(http.urls, std::vector<std::string>{"https://registry.example/wallets.json"});
        // `http` lives only for this pass of the loop, so the global pointer to it is cleared
        // before it goes.
        Platform::SetHttp(nullptr);
    }
}

}  // namespace
