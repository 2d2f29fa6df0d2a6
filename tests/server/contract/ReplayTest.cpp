// A signed request that changes money is accepted once, through the real server process: the
// very bytes of a request that was served, sent again on a new connection while the signature
// is still valid, are refused and change nothing. Requests that change no money may come again.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/support/ChildProcess.h"
#include "server/support/TestClient.h"

namespace {

using namespace ServerTest;
namespace fs = std::filesystem;

class ServerProcess {
public:
    explicit ServerProcess(const std::string& settings) {
        _process = std::make_unique<TestSupport::ChildProcess>(
            CHESSPUZZLE_SERVER_EXE, std::vector<std::string>{"--port", "0", "--db", "", "--settings", settings});
        while (auto line = _process->ReadLine()) {
            if (std::sscanf(line->c_str(), "PORT %d", &port) == 1) break;
        }
    }
    int port = 0;

private:
    std::unique_ptr<TestSupport::ChildProcess> _process;
};

// Sends `bytes` on a new connection and returns the reply's status and body (bounded: the read
// gives up after 20 s).
std::pair<int, std::string> Send(int port, const std::string& bytes) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
    std::string out;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server) == 0 &&
        ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size())) {
        timeval wait{20, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        char buffer[4096];
        for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) out.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    const size_t body = out.find("\r\n\r\n");
    const int status = out.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(out.c_str() + 9) : 0;
    return {status, body == std::string::npos ? std::string() : out.substr(body + 4)};
}

// The bytes of one signed request, as the game's client sends it (closing the connection after).
std::string SignedBytes(int port, const Torvan::Aws::Credentials& credentials, const std::string& path,
                        const std::string& service, const std::string& body) {
    const std::string host = "127.0.0.1:" + std::to_string(port);
    Torvan::Aws::SignableRequest request{
        "POST", path, {}, {{"Host", host}, {"Content-Type", "application/json"}}, body};
    std::string bytes = "POST " + path + " HTTP/1.1\r\nHost: " + host +
                        "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                        std::to_string(body.size()) + "\r\n";
    for (const auto& [name, value] :
         Torvan::Aws::Sign(request, credentials, "eu-west-2", service, Torvan::Aws::FormatAmzDate(SystemNowMs())))
        bytes += name + ": " + value + "\r\n";
    return bytes + "\r\n" + body;
}

json Wallet(const std::string& uid, const std::string& type, json extra = json::object()) {
    json body = Payload(uid, {{"deviceInfo", "{}"}, {"walletAddress", ""}, {"nftID", ""}, {"requestType", type}});
    for (auto& [key, value] : extra.items()) body[key] = value;
    return body;
}

}  // namespace

TEST(ServerReplay, ASignedRequestThatChangesMoneyIsAcceptedOnce) {
    // Adds without proofs, as for clients from before them: the request itself is all there is.
    ServerProcess server(R"({"requireWinProof": false, "levelsToCashOut": 0, "winCooldownMs": 0,
                             "withdrawMin": 10, "zebedeeSupported": true})");
    ASSERT_NE(server.port, 0);
    TestClient client(server.port);
    ASSERT_TRUE(client.Login());
    auto balance = [&] {
        return client.Wallet(Wallet("p", "get")).Json().value("currentAmount", -1.0);
    };
    ASSERT_EQ(balance(), 0.0);

    struct Case {
        const char* what;
        std::string path, service;
        json body;
        double change;  // what the request does to the balance
    } cases[] = {
        {"a win", "/live/wallet", "execute-api", Wallet("p", "add", {{"amountToAdd", 10}}), 10},
        {"a jackpot", "/live/wallet", "execute-api", Wallet("p", "claimJackpot"), -1},
        {"a message's reward", "/2015-03-31/functions/Framework-ClaimInstantReward/invocations", "lambda",
         Payload("p", {{"messageGuid", "welcome-bonus"}}), 20},
        {"a withdrawal", "/live/wallet", "execute-api", Wallet("p", "withdraw", {{"amount", 10}, {"gamertag", "fan_p"}}),
         -10},
    };
    for (const Case& c : cases) {
        const std::string bytes = SignedBytes(server.port, client.credentials, c.path, c.service, c.body.dump());
        const double before = balance();
        auto [status, reply] = Send(server.port, bytes);
        ASSERT_EQ(status, 200) << c.what << ": " << reply;
        const double after = balance();
        // A jackpot's amount is drawn: it changes the balance by an amount not known here.
        if (c.change != -1) {
            EXPECT_EQ(after - before, c.change) << c.what;
        }
        EXPECT_NE(after, before) << c.what;
        auto [again, refusal] = Send(server.port, bytes);
        EXPECT_EQ(again, 403) << c.what << ": the same bytes again: " << refusal;
        EXPECT_NE(refusal.find("already received"), std::string::npos) << c.what << ": " << refusal;
        EXPECT_EQ(balance(), after) << c.what << ": nothing changed by the replay";
    }

    // A request that changes no money may come again.
    const std::string get = SignedBytes(server.port, client.credentials, "/live/wallet", "execute-api",
                                        Wallet("p", "get").dump());
    EXPECT_EQ(Send(server.port, get).first, 200);
    EXPECT_EQ(Send(server.port, get).first, 200);
}
