// A hostile client against the transport and the input checks: deep documents, bodies that
// grow when decoded or come in chunks, floods of headers, slow clients, forwarded headers
// from peers that are not proxies, look-alike UIDs, huge amounts, storage errors, and a stop
// while clients hold idle connections.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

#include "server/contract/Backend.h"
#include "server/support/ServerFixture.h"

using namespace ServerTest;

namespace {

// A plain TCP connection from a chosen loopback address (all of 127/8 is loopback), for
// requests that no HTTP client library would send.
class RawConnection {
public:
    RawConnection(int port, const char* from = "127.0.0.1") {
        _fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, from, &local.sin_addr);
        ::bind(_fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
        connected = ::connect(_fd, reinterpret_cast<sockaddr*>(&server), sizeof server) == 0;
        timeval wait{20, 0};  // a bound on every test's wait, never reached when the server is right
        ::setsockopt(_fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    }
    ~RawConnection() { ::close(_fd); }

    // True only when the system took the whole text in one call. MSG_NOSIGNAL turns a write to a
    // connection the server has already closed into a false result; without it SIGPIPE would end
    // the test process.
    bool Send(const std::string& data) {
        return ::send(_fd, data.data(), data.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(data.size());
    }
    // Everything until the server closes the connection (or the bound above).
    std::string ReadToClose() {
        std::string out;
        char buffer[4096];
        for (;;) {
            ssize_t n = ::recv(_fd, buffer, sizeof buffer, 0);
            // Zero is an orderly close, a negative result an error such as a reset or the receive
            // timeout. Either way the bytes that came before it are returned, so a reply followed
            // by a reset is still seen.
            if (n <= 0) return out;
            out.append(buffer, static_cast<size_t>(n));
        }
    }
    // Status code of one reply to a request sent with "Connection: close".
    int Status() {
        // A reply that is empty or starts with anything else gives 0, which the tests read as
        // "closed without an answer". The prefix is 9 characters, so "HTTP/1.1 413 ..." is read
        // from the 4 and gives 413.
        std::string reply = ReadToClose();
        return reply.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(reply.c_str() + 9) : 0;
    }

    bool connected = false;

private:
    int _fd = -1;
};

// `extraHeaders` is spliced in as it is, so each line in it must end in CRLF. The "Connection:
// close" is needed by ReadToClose(): on a connection kept alive it would sit until the server's
// idle limit or its own timeout.
std::string Request(const std::string& path, const std::string& body, const std::string& extraHeaders = "") {
    return "POST " + path +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Type: application/json\r\n" +
           extraHeaders + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

class ServerHardening : public ServerFixture {};

}  // namespace

TEST_F(ServerHardening, DeepDocumentsAreRefusedBeforeParsing) {
    auto client = NewClient();
    // The brackets balance, so this is well-formed JSON of depth 30000 and a 400 for it is about
    // depth, not syntax.
    std::string deep = std::string(30000, '[') + std::string(30000, ']');
    std::string deepObject;
    // The same with objects: 2000 times `{"a":`, then the value 1, then 2000 closing braces.
    for (int i = 0; i < 2000; ++i) deepObject += R"({"a":)";
    deepObject += "1" + std::string(2000, '}');
    // Quoted brackets are text, not nesting.
    std::string flatWithBrackets = json{{"UID", "p1"}, {"eventDescription", std::string(100, '[')}}.dump();
    EXPECT_EQ(client->Post("/live/geo", deep).status, 400);
    EXPECT_EQ(client->Post("/live/GameSettings", deepObject).status, 400);
    EXPECT_EQ(client->Invoke("Framework-RecordEventBatch", R"({"events":[)" + deep + "]}").status, 400);
    // Inside an event that is stored as it came: it would be written back out recursively.
    EXPECT_EQ(client->Invoke("Framework-RecordEventBatch", R"({"eventDescription":"x","extra":)" + deep + "}")
                  .status,
              400);
    EXPECT_EQ(client->Invoke("Framework-RecordEventBatch", flatWithBrackets).status, 200);
    // One row, from the flat event alone: the two refused batches left nothing behind.
    EXPECT_EQ(Players().CountRows("events"), 1);
    EXPECT_EQ(client->Post("/live/geo", "{}").status, 200) << "the server still serves";

    struct Case {
        std::string text;
        int depth;
    };
    // In the second text the outer object is 1, its array 2, the object inside 3 and the empty
    // array 4. In the third the brackets stand within strings, one of them after an escaped quote
    // that must not end its string, so only the outer array counts.
    Case cases[] = {{"{}", 1}, {R"({"a":[1,{"b":[]}]})", 4}, {R"(["[[[", "\"[["])", 1}, {"", 0}};
    for (const Case& c : cases) EXPECT_EQ(Torvan::Server::JsonDepth(c.text, 32), c.depth) << c.text;
}

TEST_F(ServerHardening, CompressedAndChunkedBodiesAreBoundedAfterDecoding) {
    // 2 MiB of a JSON string, a few KiB once compressed.
    std::string huge = "{\"a\":\"" + std::string(2 * 1024 * 1024, 'x') + "\"}";
    // This client compresses what it posts, so the size on the wire stays small and the 413 can
    // only come from counting the decoded bytes.
    httplib::Client compressing("127.0.0.1", server->Port());
    compressing.set_compress(true);
    auto bomb = compressing.Post("/live/geo", huge, "application/json");
    ASSERT_TRUE(bomb);
    EXPECT_EQ(bomb->status, 413);
    auto small = compressing.Post("/live/geo", "{}", "application/json");
    ASSERT_TRUE(small);
    EXPECT_EQ(small->status, 200) << "a small compressed body is read as before";

    httplib::Client chunking("127.0.0.1", server->Port());
    size_t sent = 0;
    auto chunked = chunking.Post(
        "/live/geo",
        [&](size_t, httplib::DataSink& sink) {
            std::string piece(16 * 1024, ' ');
            // A body sent by a provider without a length goes out in chunks, so the server has no
            // total to refuse up front and must count as it reads. done() ends the body once 4 MiB
            // have been handed over.
            if (sent >= 4 * 1024 * 1024) {
                sink.done();
                return true;
            }
            sent += piece.size();
            return sink.write(piece.data(), piece.size());
        },
        "application/json");
    // There may be no reply to look at: the server can close while this client is still writing,
    // which the library reports as a failed request. The check on `sent` below holds in both
    // cases.
    if (chunked) {
        EXPECT_EQ(chunked->status, 413);
    }
    // 4 MiB is exactly 256 pieces of 16 KiB, so a server that took them all would leave `sent`
    // equal to the bound and fail here.
    EXPECT_LT(sent, size_t{4 * 1024 * 1024}) << "the server stopped reading long before the end";
    EXPECT_EQ(NewClient(false)->Post("/live/geo", "{}").status, 200);
}

TEST_F(ServerHardening, FloodsOfHeadersAreRefused) {
    std::string many;
    for (int i = 0; i < 20000; ++i) many += "X-H" + std::to_string(i) + ": v\r\n";
    RawConnection flood(server->Port());
    ASSERT_TRUE(flood.connected);
    flood.Send(Request("/live/geo", "{}", many));
    int status = flood.Status();
    // Status 0 is accepted because closing a socket with unread input can reset the connection,
    // and the reset may discard a reply already on its way.
    EXPECT_TRUE(status == 0 || status == 400 || status == 431) << status;
    // The other shape of flood: one line of 64 KiB instead of 20000 short ones, so a limit on the
    // number of headers alone would not catch it.
    std::string longLine = "X-Long: " + std::string(64 * 1024, 'a') + "\r\n";
    RawConnection longHeader(server->Port());
    longHeader.Send(Request("/live/geo", "{}", longLine));
    status = longHeader.Status();
    EXPECT_TRUE(status == 0 || status == 400 || status == 431) << status;

    // The control: the same request with two small extra headers goes through, so the refusals
    // above come from the amount of headers.
    RawConnection fine(server->Port());
    fine.Send(Request("/live/geo", "{}", "X-A: 1\r\nX-B: 2\r\n"));
    EXPECT_EQ(fine.Status(), 200);
}

// Not a ServerFixture, because each test here starts a server of its own with limits the other
// tests could not live with.
class ServerSlowClients : public ::testing::Test {};

TEST_F(ServerSlowClients, SlowClientsHoldOnlyTheirOwnAddressesShareAndAreCutOff) {
    Torvan::Server::ServerOptions options;
    // Twice the connections one address may hold, so even if each slow client ties up a worker,
    // three are left for the other address.
    options.workerThreads = 6;
    options.maxConnectionsPerAddress = 3;
    options.requestTimeoutMs = 300;  // a whole request within 0.3 s
    Torvan::Server::ReferenceServer guarded(options);
    ASSERT_EQ(guarded.Start().Error(), "");
    // Three connections from one address that never finish their request head.
    std::vector<std::unique_ptr<RawConnection>> slow;
    // The vector keeps the three sockets open for the rest of the test, as a RawConnection closes
    // its socket when destroyed. What they send lacks the blank line that ends a request head, so
    // the server is left waiting for more.
    for (int i = 0; i < 3; ++i) {
        slow.push_back(std::make_unique<RawConnection>(guarded.Port(), "127.0.0.3"));
        ASSERT_TRUE(slow.back()->connected);
        slow.back()->Send("POST /live/geo HTTP/1.1\r\nHost: x\r\n");
    }
    // A fourth from the same address is turned away at once...
    RawConnection fourth(guarded.Port(), "127.0.0.3");
    // The system can complete the TCP handshake before the server looks at the peer, so the
    // refusal shows as a close without a reply and not as a failed connect.
    fourth.Send(Request("/live/geo", "{}"));
    EXPECT_EQ(fourth.Status(), 0) << "closed without an answer";
    // ...while another address is served.
    RawConnection other(guarded.Port(), "127.0.0.4");
    other.Send(Request("/live/geo", "{}"));
    EXPECT_EQ(other.Status(), 200);
    // The slow ones are cut off when their request time is up.
    for (auto& connection : slow) {
        // Returns once the server closes. An error reply or none at all will do, as long as the
        // unfinished request was not served.
        std::string reply = connection->ReadToClose();
        EXPECT_EQ(reply.find("200 OK"), std::string::npos) << reply;
    }
    // Must come after the loop above, which has seen the server close each slow connection. The
    // client ends are still open in `slow`, so it is the server's own close that frees the
    // address's share.
    RawConnection again(guarded.Port(), "127.0.0.3");
    again.Send(Request("/live/geo", "{}"));
    EXPECT_EQ(again.Status(), 200) << "the address may connect again once its connections are gone";
}

TEST_F(ServerSlowClients, StopDoesNotWaitForIdleConnections) {
    Torvan::Server::ServerOptions options;
    options.keepAliveTimeoutMs = 600000;  // were Stop() to wait for it, the test would time out
    Torvan::Server::ReferenceServer idle(options);
    ASSERT_EQ(idle.Start().Error(), "");
    TestClient holder(idle.Port());
    ASSERT_EQ(holder.Post("/live/geo", "{}").status, 200);  // the keep-alive connection stays open
    idle.Stop();
    EXPECT_FALSE(idle.Running());
    EXPECT_NE(holder.Post("/live/geo", "{}").status, 200) << "nothing listens any more";
}

class ServerBehindProxy : public ::testing::Test {
protected:
    void SetUp() override {
        Torvan::Server::ServerOptions options;
        options.trustedProxies = {"::ffff:127.0.0.5"};  // the mapped form names the same proxy
        proxied = std::make_unique<Torvan::Server::ReferenceServer>(options);
        ASSERT_EQ(proxied->Start().Error(), "");
    }
    std::unique_ptr<Torvan::Server::ReferenceServer> proxied;
};

TEST_F(ServerBehindProxy, CountryHeaderIsBelievedOnlyFromTheConfiguredProxy) {
    auto countryFrom = [&](const char* from) {
        RawConnection connection(proxied->Port(), from);
        connection.Send(Request("/live/geo", "{}", "CloudFront-Viewer-Country: FR\r\n"));
        std::string reply = connection.ReadToClose();
        // The body starts four characters after the start of the blank line that ends the head.
        return json::parse(reply.substr(reply.find("\r\n\r\n") + 4), nullptr, false).value("country", "");
    };
    EXPECT_EQ(countryFrom("127.0.0.5"), "FR");
    EXPECT_EQ(countryFrom("127.0.0.1"), "GB") << "any other peer gets the default";
    // The neighbouring address shows that the proxy is matched exactly, not by its network.
    EXPECT_EQ(countryFrom("127.0.0.6"), "GB");

    struct Case {
        const char* address;
        const char* normal;
        bool loopback;
    };
    Case cases[] = {{"::ffff:127.0.0.1", "127.0.0.1", true}, {"::FFFF:127.9.9.9", "127.9.9.9", true},
                    {"::ffff:10.0.0.1", "10.0.0.1", false},  {"::1", "::1", true},
                    {"10.0.0.1", "10.0.0.1", false},         {"::ffff:1:2", "::ffff:1:2", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(Torvan::Server::NormalAddress(c.address), c.normal) << c.address;
        EXPECT_EQ(Torvan::Server::IsLoopback(c.address), c.loopback) << c.address;
    }
}

TEST_F(ServerHardening, LookAlikeUidsAndHugeAmountsAreRefused) {
    auto client = NewClient();
    struct Case {
        json body;
        const char* mentions;
    };
    // The explicit length 3 keeps the NUL inside the string; without it the UID would be plain
    // "p1" and valid. 9.3e18 lies just above the largest signed 64-bit integer, about 9.22e18, so
    // it catches a check that refuses only absurd sizes.
    Case cases[] = {
        {Payload(std::string("p1\0", 3), {{"requestType", "get"}}), "UID"},
        {Payload("p1\n", {{"requestType", "get"}}), "UID"},
        {Payload("p\x1b[1m", {{"requestType", "get"}}), "UID"},
        {Payload("p1", {{"requestType", "add"}, {"amountToAdd", 1e300}}), "amountToAdd"},
        {Payload("p1", {{"requestType", "add"}, {"amountToAdd", 9.3e18}}), "amountToAdd"},
        {Payload("p1", {{"requestType", "withdraw"}, {"amount", 1e30}, {"gamertag", "fan"}}), "amount"},
    };
    for (const Case& c : cases) {
        Reply reply = client->Wallet(c.body);
        EXPECT_EQ(reply.status, 400) << c.body.dump();
        // The message must name the offending field, which shows that the 400 came from the
        // intended check.
        EXPECT_NE(reply.Json().value("message", "").find(c.mentions), std::string::npos) << reply.body;
    }
    // Refusal comes before any player row is created, even for the cases whose UID is the valid
    // "p1".
    EXPECT_EQ(Players().CountRows("players"), 0);
    // Below the input check, an ask beyond any integer is still the rules' amount.
    Torvan::Server::Outcome added = Players().Wallet().Add("p1", client->identityId, 1e300, now.load());
    ASSERT_TRUE(added.ok()) << added.error;
    // 1e300 is asked and 10 is credited. Converting such a double to an integer is undefined in
    // C++, so it has to be bounded while it is still a double.
    EXPECT_EQ(added.body["currentAmount"], 10.0);
}

// The store is a file here, so that the test can open the same database through a second handle
// and break it under the running server.
class ServerStorageFailure : public ServerFixture {
protected:
    std::string Store() const override { return "sqlite:" + path.string(); }
    void TearDown() override {
        // The fixture is torn down first, so the files are removed after it has finished with the
        // database. "-wal" and "-shm" are the side files SQLite keeps in write-ahead mode;
        // removing one that does not exist is no error.
        ServerFixture::TearDown();
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path.string() + suffix);
    }
    // The process id keeps test processes running at the same time off each other's file.
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("server-failure-" + std::to_string(getpid()) + ".db");
};

TEST_F(ServerStorageFailure, StorageErrorsAreLoggedNotShown) {
    auto client = NewClient();
    // Proves that the store works before it is broken, so the 500 below is due to the missing
    // table.
    ASSERT_EQ(client->Wallet(Payload("p1", {{"requestType", "get"}})).status, 200);
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
    // Waits up to 5 s for a lock the server may hold, instead of failing at once with SQLITE_BUSY.
    sqlite3_busy_timeout(raw, 5000);
    ASSERT_EQ(sqlite3_exec(raw, "DROP TABLE ledger", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
    Reply failed = client->Wallet(Payload("p1", {{"requestType", "add"}, {"amountToAdd", 10}}));
    EXPECT_EQ(failed.status, 500);
    EXPECT_EQ(failed.Json().value("message", ""), "Internal error") << failed.body;
    // SQLite's own error for this would name the missing table, so the word in the reply would
    // mean that the storage error had leaked out.
    EXPECT_EQ(failed.body.find("ledger"), std::string::npos);
    EXPECT_EQ(Players().Balance("p1"), 0) << "nothing half-written";
}

TEST_F(ServerHardening, AWrongSessionTokenIsRefusedEvenWithTheRightSecret) {
    auto client = NewClient();
    Torvan::Aws::Credentials otherToken = client->credentials;
    // Same length as the real token, so a check of the length alone would let it through.
    otherToken.sessionToken = std::string(otherToken.sessionToken.size(), 'A');
    json get = Payload("p1", {{"requestType", "get"}});
    EXPECT_EQ(client->Signed("/live/wallet", {}, get.dump(), "execute-api", &otherToken).status, 403);
    // The real token with one character more, which a comparison by prefix would accept.
    otherToken.sessionToken = client->credentials.sessionToken + "A";
    EXPECT_EQ(client->Signed("/live/wallet", {}, get.dump(), "execute-api", &otherToken).status, 403);
    // The same body with the untouched credentials passes, so the token alone caused the two
    // refusals.
    EXPECT_EQ(client->Wallet(get).status, 200);
}

TEST_F(ServerHardening, RoutesMatchOnlyTheirShapes) {
    auto client = NewClient();
    struct Case {
        const char* what;
        Reply reply;
        int status;
    };
    // The requests are sent while this array is being built, in the order written; the loop below
    // only compares. The rows with 200 are the controls for their neighbours. A bad qualifier
    // gives 404 on the wallet's path but 400 on a function's, where the route matches and the
    // qualifier itself is refused.
    Case cases[] = {
        {"config object", client->Get("/bucket-1/config1.0.0.json"), 200},
        {"bucket starting with a dash", client->Get("/-bucket/config1.0.0.json"), 404},
        {"object below a folder", client->Get("/bucket/config/x.json"), 404},
        {"object not named config", client->Get("/bucket/settings.json"), 404},
        {"one-letter bucket", client->Get("/b/config.json"), 404},
        {"wallet under a dotted qualifier",
         client->Wallet(Payload("p1", {{"requestType", "get"}}).dump(), "a.b"), 404},
        {"wallet under a long qualifier",
         client->Wallet(Payload("p1", {{"requestType", "get"}}).dump(), std::string(65, 'q')), 404},
        {"wallet", client->Wallet(Payload("p1", {{"requestType", "get"}}).dump(), "live"), 200},
        {"function below a folder",
         client->Signed("/2015-03-31/functions/a/b/invocations", {}, "{}", "lambda"), 404},
        {"no function name", client->Signed("/2015-03-31/functions//invocations", {}, "{}", "lambda"), 404},
        {"bad qualifier", client->Invoke("GameSettings", Payload("p1").dump(), "bad!"), 400},
        {"function", client->Invoke("GameSettings", Payload("p1").dump(), "live"), 200},
    };
    for (const Case& c : cases) EXPECT_EQ(c.reply.status, c.status) << c.what << ": " << c.reply.body;
}
