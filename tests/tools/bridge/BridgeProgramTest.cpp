// The chesspuzzle-bridge program against clients that would wear it down: a reader that never
// reads while others publish, many connections from one address, connections that send
// nothing, and web pages of other sites. Each only loses its own connection; everyone else is
// still served. Clients are plain sockets (support/RawWebSocket.h), so the tests choose their
// address, their Origin and how much they read.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/support/ChildProcess.h"
#include "platform/walletconnect/Protocol.h"
#include "tools/bridge/support/RawWebSocket.h"

namespace WC = Platform::WalletConnect;
using TestSupport::ChildProcess;
using TestSupport::RawWebSocket;

namespace {

constexpr int kTryAgainLater = 1013;

// The bridge program on a free port, with `args`.
class BridgeProgram {
public:
    explicit BridgeProgram(std::vector<std::string> args) {
        args.insert(args.begin(), {"--port", "0"});
        _process = std::make_unique<ChildProcess>(
            std::string(CHESSPUZZLE_BUILD_DIR) + "/src/app/chesspuzzle-bridge", args);
        const std::string prefix = "chesspuzzle-bridge listening on ws://127.0.0.1:";
        std::optional<std::string> line = _process->ReadLine(std::chrono::seconds(20));
        if (line && line->rfind(prefix, 0) == 0) port = std::stoi(line->substr(prefix.size()));
    }
    // Whether its log holds `text`, waiting up to `limit` for it.
    bool Logged(const std::string& text, std::chrono::seconds limit = std::chrono::seconds(20)) const {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (_process->Err().find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    std::string Log() const { return _process->Err(); }

    int port = 0;

private:
    std::unique_ptr<ChildProcess> _process;
};

std::string Sub(const std::string& topic) {
    return WC::SerializeFrame({topic, "sub", "", true});
}
std::string Pub(const std::string& topic, const std::string& payload) {
    return WC::SerializeFrame({topic, "pub", payload, true});
}

// The payload of the next message relayed to `socket`, if one comes.
std::optional<std::string> NextPayload(RawWebSocket& socket) {
    while (std::optional<RawWebSocket::Frame> frame = socket.Read()) {
        if (frame->opcode != 1) continue;
        std::string error;
        std::optional<WC::BridgeFrame> parsed = WC::ParseFrame(frame->payload, error);
        if (parsed) return parsed->payload;
    }
    return std::nullopt;
}

// Served: a message it publishes to a topic of its own comes back to it.
bool Served(RawWebSocket& socket, const std::string& topic) {
    return socket.Open() && socket.SendText(Sub(topic)) && socket.SendText(Pub(topic, "echo")) &&
           NextPayload(socket) == "echo";
}

std::unique_ptr<RawWebSocket> Connect(int port, const std::string& from = "127.0.0.1",
                                      const std::string& origin = "") {
    RawWebSocket::Options options;
    options.from = from;
    options.origin = origin;
    return std::make_unique<RawWebSocket>(port, options);
}

TEST(BridgeProgram, AReaderThatFallsBehindIsDroppedWhileTheOthersAreStillServed) {
    BridgeProgram bridge({});
    ASSERT_NE(bridge.port, 0) << bridge.Log();
    RawWebSocket::Options tiny;
    tiny.receiveBuffer = 4096;
    RawWebSocket silent(bridge.port, tiny);  // subscribes and never reads
    ASSERT_TRUE(silent.Open());
    silent.SendText(Sub("busy"));
    auto reader = Connect(bridge.port);
    ASSERT_TRUE(Served(*reader, "reader-own"));
    reader->SendText(Sub("busy"));
    std::atomic<int> received{0};
    std::atomic<bool> sawLast{false};
    std::thread reading([&] {
        while (std::optional<std::string> payload = NextPayload(*reader)) {
            ++received;
            if (*payload == "last") {
                sawLast = true;
                return;
            }
        }
    });

    // Four publishers, each within the bridge's rate of frames, until the silent reader is
    // dropped (well before a minute: what it leaves unread is capped at a few MiB).
    std::vector<std::unique_ptr<RawWebSocket>> publishers;
    for (int i = 0; i < 4; ++i) publishers.push_back(Connect(bridge.port));
    const std::string payload(16 * 1024, 'x');
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int sent = 0;
    while (bridge.Log().find("bytes unread") == std::string::npos && std::chrono::steady_clock::now() < end) {
        for (auto& publisher : publishers) sent += publisher->SendText(Pub("busy", payload)) ? 1 : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ASSERT_TRUE(bridge.Logged("bytes unread", std::chrono::seconds(1))) << "after " << sent << " messages\n"
                                                                        << bridge.Log();
    publishers[0]->SendText(Pub("busy", "last"));
    reading.join();
    EXPECT_TRUE(sawLast) << received << " of " << sent + 1;
    EXPECT_EQ(silent.CloseCode(), 0) << "the silent reader's connection is gone";
    EXPECT_TRUE(Served(*publishers[1], "still-there"));
}

TEST(BridgeProgram, ConnectionsAreCappedPerAddressAndInAllAndRefusedWithTryAgainLater) {
    BridgeProgram bridge({"--max-connections", "6", "--max-connections-per-address", "4"});
    ASSERT_NE(bridge.port, 0) << bridge.Log();
    struct Case {
        const char* from;
        bool served;  // else closed with 1013
    };
    const Case cases[] = {
        {"127.0.0.1", true}, {"127.0.0.1", true},  {"127.0.0.1", true},
        {"127.0.0.1", true}, {"127.0.0.1", false},                        // the address's share is taken
        {"127.0.0.2", true}, {"127.0.0.2", true},  {"127.0.0.3", false},  // the bridge is full
    };
    std::vector<std::unique_ptr<RawWebSocket>> open;
    int n = 0;
    for (const Case& c : cases) {
        auto socket = Connect(bridge.port, c.from);
        const std::string what = std::string(c.from) + " #" + std::to_string(++n);
        if (c.served) {
            EXPECT_TRUE(Served(*socket, "topic-" + std::to_string(n))) << what;
            open.push_back(std::move(socket));
        } else {
            EXPECT_EQ(socket->CloseCode(), kTryAgainLater) << what;
        }
    }
    // A connection that ends gives its place back.
    open.front()->Close();
    bool servedAgain = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!servedAgain && std::chrono::steady_clock::now() < end) {
        auto again = Connect(bridge.port);
        servedAgain = Served(*again, "again");
        if (servedAgain) open.push_back(std::move(again));
    }
    EXPECT_TRUE(servedAgain);
}

TEST(BridgeProgram, AConnectionThatSendsNothingIsClosed) {
    BridgeProgram bridge({"--idle-timeout", "0.5"});
    ASSERT_NE(bridge.port, 0) << bridge.Log();
    auto idle = Connect(bridge.port);
    ASSERT_TRUE(idle->Open());
    EXPECT_EQ(idle->CloseCode(), 1000);
    EXPECT_TRUE(bridge.Logged("nothing came for 500 ms"));
}

TEST(BridgeProgram, WebPagesConnectOnlyFromAllowedOriginsAndOtherClientsAlways) {
    struct Case {
        std::vector<std::string> args;
        std::string origin;
        int status;
    };
    const std::vector<std::string> allowing = {"--allow-origin", "https://wallet.example"};
    const Case cases[] = {
        {allowing, "", 101},
        {allowing, "https://wallet.example", 101},
        {allowing, "https://evil.example", 403},
        {allowing, "null", 403},  // a sandboxed page or a local file
        {{}, "https://wallet.example", 403},
        {{}, "", 101},
    };
    for (const Case& c : cases) {
        BridgeProgram bridge(c.args);
        ASSERT_NE(bridge.port, 0) << bridge.Log();
        auto socket = Connect(bridge.port, "127.0.0.1", c.origin);
        EXPECT_EQ(socket->status, c.status)
            << "origin \"" << c.origin << "\", " << c.args.size() << " arguments";
        if (c.status == 101) {
            EXPECT_TRUE(Served(*socket, "page")) << c.origin;
        } else {
            EXPECT_TRUE(bridge.Logged("refused a connection from the web page " + c.origin)) << bridge.Log();
        }
    }
}

}  // namespace
