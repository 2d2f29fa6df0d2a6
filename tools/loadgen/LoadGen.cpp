// chesspuzzle-loadgen: measures wallet "get" and "add" requests per second and latency
// percentiles at N keep-alive connections on loopback, side by side with a bare cpp-httplib
// handler that returns a fixed body, all in one run. Bounded in request count and time;
// it only ever talks to 127.0.0.1.
#include <httplib.h>
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <thread>

#include "platform/sigv4/SigV4.h"
#include "server/PlayerService.h"
#include "server/ReferenceServer.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

struct Figures {
    std::string name;
    int64_t requests = 0;
    int64_t errors = 0;
    double seconds = 0;
    double p50Ms = 0;
    double p99Ms = 0;
    double rate = -1;  // set for medians
    double PerSecond() const {
        if (rate >= 0) return rate;
        return seconds > 0 ? static_cast<double>(requests) / seconds : 0;
    }
};

struct Identity {
    std::string uid;
    Torvan::Aws::Credentials credentials;
};

bool Login(int port, const std::string& uid, Identity& out) {
    httplib::Client http("127.0.0.1", port);
    auto id = http.Post("/", {{"X-Amz-Target", "AWSCognitoIdentityService.GetId"}},
                        json{{"IdentityPoolId", "eu-west-2:00000000-0000-0000-0000-000000000000"}}.dump(),
                        "application/x-amz-json-1.1");
    if (!id || id->status != 200) return false;
    std::string identity = json::parse(id->body)["IdentityId"];
    auto creds = http.Post("/", {{"X-Amz-Target", "AWSCognitoIdentityService.GetCredentialsForIdentity"}},
                           json{{"IdentityId", identity}}.dump(), "application/x-amz-json-1.1");
    if (!creds || creds->status != 200) return false;
    json c = json::parse(creds->body)["Credentials"];
    out.uid = uid;
    out.credentials = {c["AccessKeyId"], c["SecretKey"], c["SessionToken"], 0};
    return true;
}

// Runs `perConnection` requests on each of `connections` keep-alive connections (or stops at
// `maxSeconds`). `send` performs one request and returns whether it got a 200.
Figures Measure(const std::string& name, int port, int connections, int perConnection, double maxSeconds,
                const std::function<bool(httplib::Client&, int connection, int i)>& send) {
    std::vector<std::vector<double>> latencies(connections);
    std::atomic<int64_t> errors{0};
    std::atomic<bool> stop{false};
    auto start = Clock::now();
    auto deadline = start + std::chrono::duration<double>(maxSeconds);
    std::vector<std::thread> threads;
    for (int c = 0; c < connections; ++c) {
        threads.emplace_back([&, c] {
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            client.set_tcp_nodelay(true);
            client.set_read_timeout(30, 0);
            latencies[c].reserve(perConnection);
            for (int i = 0; i < perConnection && !stop; ++i) {
                auto before = Clock::now();
                if (!send(client, c, i)) {
                    ++errors;
                    if (std::getenv("LOADGEN_DEBUG"))
                        std::fprintf(stderr, "%s: error on connection %d request %d\n", name.c_str(), c, i);
                }
                auto after = Clock::now();
                latencies[c].push_back(std::chrono::duration<double, std::milli>(after - before).count());
                if (after > deadline) stop = true;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    Figures figures;
    figures.name = name;
    figures.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<double> all;
    for (auto& list : latencies) all.insert(all.end(), list.begin(), list.end());
    std::sort(all.begin(), all.end());
    figures.requests = static_cast<int64_t>(all.size());
    figures.errors = errors;
    if (!all.empty()) {
        figures.p50Ms = all[all.size() / 2];
        figures.p99Ms = all[std::min(all.size() - 1, all.size() * 99 / 100)];
    }
    return figures;
}

bool SignedWallet(httplib::Client& client, int port, const Identity& identity, const std::string& body) {
    Torvan::Aws::SignableRequest request{
        "POST",
        "/live/wallet",
        {},
        {{"Host", "127.0.0.1:" + std::to_string(port)}, {"Content-Type", "application/json"}},
        body};
    httplib::Headers headers;
    for (const auto& [name, value] : Torvan::Aws::Sign(request, identity.credentials, "eu-west-2",
                                                       "execute-api", Torvan::Aws::FormatAmzDate(NowMs()))) {
        headers.emplace(name, value);
    }
    auto result = client.Post("/live/wallet", headers, body, "application/json");
    if (result && result->status == 200) return true;
    static std::atomic<int> reported{0};
    if (reported++ < 3) {
        std::fprintf(stderr, "wallet request failed: %s\n",
                     result ? (std::to_string(result->status) + " " + result->body).c_str()
                            : httplib::to_string(result.error()).c_str());
    }
    return false;
}

// Median requests per second and median p50/p99 over rounds; errors summed.
Figures Median(std::vector<Figures> runs) {
    auto middle = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    std::vector<double> rates, p50, p99;
    Figures out = runs.front();
    out.errors = 0;
    out.requests = 0;
    for (const Figures& f : runs) {
        rates.push_back(f.PerSecond());
        p50.push_back(f.p50Ms);
        p99.push_back(f.p99Ms);
        out.errors += f.errors;
        out.requests += f.requests;
    }
    out.rate = middle(rates);
    out.p50Ms = middle(p50);
    out.p99Ms = middle(p99);
    return out;
}

void Print(const Figures& f, int connections) {
    std::printf("%-22s %3d conns %8lld req %6lld err %10.0f req/s  p50 %7.3f ms  p99 %7.3f ms\n",
                f.name.c_str(), connections, static_cast<long long>(f.requests),
                static_cast<long long>(f.errors), f.PerSecond(), f.p50Ms, f.p99Ms);
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Load generator for the reference backend (loopback only)"};
    int connections = 64;
    int requests = 32000;
    double maxSeconds = 20;
    int threads = 0;
    int rounds = 3;
    app.add_option("--connections", connections, "Concurrent keep-alive connections")
        ->check(CLI::Range(1, 512));
    app.add_option("--requests", requests, "Requests per measurement (split over the connections)")
        ->check(CLI::Range(1, 10000000));
    app.add_option("--seconds", maxSeconds, "Upper bound of each measurement in seconds")
        ->check(CLI::Range(0.1, 600.0));
    app.add_option("--rounds", rounds, "Interleaved rounds; medians are reported")->check(CLI::Range(1, 50));
    app.add_option("--threads", threads, "Server worker threads (default: connections + 8)");
    CLI11_PARSE(app, argc, argv);
    if (threads <= 0) threads = connections + 8;
    int perConnection = std::max(1, requests / connections);

    // The reference server, in-process, on a throw-away database file.
    std::filesystem::path db =
        std::filesystem::temp_directory_path() / ("loadgen-" + std::to_string(getpid()) + ".db");
    Torvan::Server::ServerOptions options;
    options.databasePath = db.string();
    options.workerThreads = threads;
    options.settingsOverrideJson =
        R"({"winCooldownMs": 0, "dailyCapBase": 1000000000})";  // every add credits
    Torvan::Server::ReferenceServer server(options);
    if (std::string error = server.Start(); !error.empty()) {
        std::cerr << "cannot start the reference server: " << error << "\n";
        return 1;
    }

    // The bare handler: same library, same thread count, fixed body of a typical wallet size.
    std::string fixed =
        R"({"active":true,"currentAmount":120.0,"winConfig":{"winRate":1.0,"amountPerWin":10,)"
        R"("winnableAmount":380,"canPlayFeature":true,"nextWinTime":0},"withdrawMin":100,)"
        R"("nextWin_jackpotWheel":-1,"nextWinTime_jackpotWheel":0,"serverTime":0,)"
        R"("jackpotNotifications":[],"zebedeeSupported":true,"nft":null})";
    httplib::Server bare;
    bare.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
    bare.set_keep_alive_max_count(1000000);
    bare.set_tcp_nodelay(true);
    bare.Post("/live/wallet", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(fixed, "application/json");
    });
    int bareFd = -1;  // the same listen backlog as the reference server
    bare.set_socket_options([&bareFd](socket_t sock) {
        httplib::default_socket_options(sock);
        bareFd = sock;
    });
    int barePort = bare.bind_to_any_port("127.0.0.1");
    if (bareFd >= 0) ::listen(bareFd, SOMAXCONN);
    std::thread bareThread([&] { bare.listen_after_bind(); });

    std::vector<Identity> identities(connections);
    for (int c = 0; c < connections; ++c) {
        if (!Login(server.Port(), "load-player-" + std::to_string(c), identities[c])) {
            std::cerr << "login failed\n";
            return 1;
        }
    }
    auto body = [&](int c, const char* type) {
        return json{{"gameName", "ChessPuzzle"},
                    {"UID", identities[c].uid},
                    {"requestType", type},
                    {"amountToAdd", 10}}
            .dump();
    };
    std::vector<std::string> getBodies, addBodies;
    for (int c = 0; c < connections; ++c) {
        getBodies.push_back(body(c, "get"));
        addBodies.push_back(body(c, "add"));
    }
    int port = server.Port();
    // Warm-up: first contact creates each player.
    Measure("warm-up", port, connections, 4, maxSeconds, [&](httplib::Client& client, int c, int) {
        return SignedWallet(client, port, identities[c], getBodies[c]);
    });

    std::printf(
        "loopback, %d connections, %d server threads, %d rounds of up to %d requests or %.0f s per row\n",
        connections, threads, rounds, perConnection * connections, maxSeconds);
    // Rounds interleave the three rows so that a busy machine slows all of them alike; the
    // medians over the rounds are reported.
    std::vector<Figures> bareRuns, getRuns, addRuns;
    for (int round = 0; round < rounds; ++round) {
        bareRuns.push_back(Measure("bare cpp-httplib", barePort, connections, perConnection, maxSeconds,
                                   [&](httplib::Client& client, int c, int) {
                                       auto result =
                                           client.Post("/live/wallet", getBodies[c], "application/json");
                                       return result && result->status == 200;
                                   }));
        getRuns.push_back(Measure("wallet get", port, connections, perConnection, maxSeconds,
                                  [&](httplib::Client& client, int c, int) {
                                      return SignedWallet(client, port, identities[c], getBodies[c]);
                                  }));
        addRuns.push_back(Measure("wallet add", port, connections, perConnection, maxSeconds,
                                  [&](httplib::Client& client, int c, int) {
                                      return SignedWallet(client, port, identities[c], addBodies[c]);
                                  }));
        std::printf("round %d:\n", round + 1);
        Print(bareRuns.back(), connections);
        Print(getRuns.back(), connections);
        Print(addRuns.back(), connections);
    }
    Figures bareFigures = Median(bareRuns), getFigures = Median(getRuns), addFigures = Median(addRuns);
    std::printf("median of %d rounds:\n", rounds);
    Print(bareFigures, connections);
    Print(getFigures, connections);
    Print(addFigures, connections);
    std::printf("ratio get/bare %.3f   add/bare %.3f (requests per second)\n",
                getFigures.PerSecond() / bareFigures.PerSecond(),
                addFigures.PerSecond() / bareFigures.PerSecond());

    auto audit = server.Players().RunAudit();
    std::printf("audit: %lld players, %lld balances differing from their ledger\n",
                static_cast<long long>(audit.players), static_cast<long long>(audit.mismatched));
    bare.stop();
    bareThread.join();
    server.Stop();
    std::filesystem::remove(db);
    std::filesystem::remove(db.string() + "-wal");
    std::filesystem::remove(db.string() + "-shm");
    return bareFigures.errors + getFigures.errors + addFigures.errors == 0 && audit.mismatched == 0 ? 0 : 1;
}
