// chesspuzzle-loadgen: measures wallet "get" and "add" requests per second and latency
// percentiles at N keep-alive connections on loopback.
//
// By default it runs the reference server in-process (on a throw-away SQLite file, or on the
// store given with --store) side by side with a bare cpp-httplib handler that returns a fixed
// body, in interleaved rounds, and prints the medians and the ratios.
//
// With --spawn N it starts N chesspuzzle-server processes on one store (PostgreSQL for more
// than one) and spreads the connections over them; --targets HOST:PORT,... does the same
// against servers that are already running. Each row then gives every target's figures and the
// total. --kill-after S SIGKILLs the first spawned server S seconds into the "add" row and then
// checks that every acknowledged credit is in the ledger, that every balance equals its
// ledger, and that the other servers kept serving.
//
// --withdrawers N adds a row: wallet "get" measured as before while N other players win and
// withdraw in a loop, paid through --payout-provider (a chesspuzzle-payout started with
// --latency-ms 300, say) or the built-in provider; the ratio to the plain "get" row shows
// whether payouts hold anything other players wait on. In-process server only.
//
// Bounded in request count and time; it only ever talks to loopback addresses.
#include <httplib.h>
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <thread>

#include "platform/sigv4/SigV4.h"
#include "server/domain/wallet/HttpPayout.h"
#include "server/domain/PlayerService.h"
#include "server/transport/ReferenceServer.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Every add credits and any number of identities may be made: the load is not a player.
constexpr const char* kLoadRules =
    R"({"winCooldownMs": 0, "dailyCapBase": 1000000000, "identitiesPerAddressPerMinute": 100000000})";

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

struct Target {
    std::string host = "127.0.0.1";
    int port = 0;
    std::string Name() const { return host + ":" + std::to_string(port); }
};

struct Figures {
    std::string name;
    int connections = 0;  // of this row (a target's share, or all)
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

Figures Summarise(const std::string& name, std::vector<double> all, int64_t errors, double seconds) {
    Figures figures;
    figures.name = name;
    figures.seconds = seconds;
    std::sort(all.begin(), all.end());
    figures.requests = static_cast<int64_t>(all.size());
    figures.errors = errors;
    if (!all.empty()) {
        figures.p50Ms = all[all.size() / 2];
        figures.p99Ms = all[std::min(all.size() - 1, all.size() * 99 / 100)];
    }
    return figures;
}

struct Identity {
    std::string uid;
    Torvan::Aws::Credentials credentials;
    int target = 0;            // index into the targets
    int64_t acknowledged = 0;  // the highest balance a reply has confirmed
    // Signed headers by request body, with the time they were signed: only the thread that
    // owns the identity touches them.
    std::map<std::string, std::pair<httplib::Headers, int64_t>> signedBodies;
};

// A real client signs on its own device; signing every request here, on the machine that also
// runs the server, would charge the signing to the signed rows and not to the bare one. So a
// request's signature is made once and sent again while it is fresh (a signature is valid for 15
// minutes), unless --sign-each-request asks for the old behaviour.
bool gSignEachRequest = false;
constexpr int64_t kResignAfterMs = 60 * 1000;

bool Login(const Target& target, const std::string& uid, Identity& out) {
    httplib::Client http(target.host, target.port);
    auto id = http.Post("/", {{"X-Amz-Target", "AWSCognitoIdentityService.GetId"}},
                        json{{"IdentityPoolId", "eu-west-2:00000000-0000-0000-0000-000000000000"}}.dump(),
                        "application/x-amz-json-1.1");
    if (!id || id->status != 200) {
        std::fprintf(stderr, "GetId failed: %s\n",
                     id ? id->body.c_str() : httplib::to_string(id.error()).c_str());
        return false;
    }
    std::string identity = json::parse(id->body)["IdentityId"];
    auto creds = http.Post("/", {{"X-Amz-Target", "AWSCognitoIdentityService.GetCredentialsForIdentity"}},
                           json{{"IdentityId", identity}}.dump(), "application/x-amz-json-1.1");
    if (!creds || creds->status != 200) return false;
    json c = json::parse(creds->body)["Credentials"];
    out.uid = uid;
    out.credentials = {c["AccessKeyId"], c["SecretKey"], c["SessionToken"], 0};
    return true;
}

// One signed wallet request; the balance it reports, or -1 when it failed.
double SignedWallet(httplib::Client& client, const Target& target, Identity& identity,
                    const std::string& body) {
    int64_t now = NowMs();
    auto& [headers, signedAt] = identity.signedBodies[body];
    if (gSignEachRequest || headers.empty() || now - signedAt > kResignAfterMs) {
        Torvan::Aws::SignableRequest request{"POST",
                                             "/live/wallet",
                                             {},
                                             {{"Host", target.Name()}, {"Content-Type", "application/json"}},
                                             body};
        headers.clear();
        for (const auto& [name, value] : Torvan::Aws::Sign(request, identity.credentials, "eu-west-2",
                                                           "execute-api", Torvan::Aws::FormatAmzDate(now))) {
            headers.emplace(name, value);
        }
        signedAt = now;
    }
    auto result = client.Post("/live/wallet", headers, body, "application/json");
    if (result && result->status == 200) {
        json reply = json::parse(result->body, nullptr, false);
        return reply.is_object() ? reply.value("currentAmount", 0.0) : 0.0;
    }
    static std::atomic<int> reported{0};
    if (reported++ < 3) {
        std::fprintf(stderr, "wallet request to %s failed: %s\n", target.Name().c_str(),
                     result ? (std::to_string(result->status) + " " + result->body).c_str()
                            : httplib::to_string(result.error()).c_str());
    }
    return -1;
}

// Runs `perConnection` requests on each connection (or stops at `maxSeconds`); connection c
// talks to target `targetOf(c)`. `send` performs one request and returns whether it got a 200.
// Returns the total first and then one row per target.
std::vector<Figures> Measure(const std::string& name, const std::vector<Target>& targets, int connections,
                             int perConnection, double maxSeconds, const std::function<int(int)>& targetOf,
                             const std::function<bool(httplib::Client&, int connection, int i)>& send,
                             const std::function<void(double elapsed)>& tick = nullptr) {
    std::vector<std::vector<double>> latencies(static_cast<size_t>(connections));
    std::vector<int64_t> errors(static_cast<size_t>(connections), 0);
    std::atomic<bool> stop{false};
    auto start = Clock::now();
    auto deadline = start + std::chrono::duration<double>(maxSeconds);
    std::vector<std::thread> threads;
    for (int c = 0; c < connections; ++c) {
        threads.emplace_back([&, c] {
            const Target& target = targets[static_cast<size_t>(targetOf(c))];
            httplib::Client client(target.host, target.port);
            client.set_keep_alive(true);
            client.set_tcp_nodelay(true);
            client.set_read_timeout(30, 0);
            client.set_connection_timeout(5, 0);
            auto& mine = latencies[static_cast<size_t>(c)];
            mine.reserve(static_cast<size_t>(perConnection));
            int failuresInARow = 0;
            for (int i = 0; i < perConnection && !stop; ++i) {
                auto before = Clock::now();
                bool ok = send(client, c, i);
                auto after = Clock::now();
                if (ok) {
                    failuresInARow = 0;
                    mine.push_back(std::chrono::duration<double, std::milli>(after - before).count());
                } else {
                    ++errors[static_cast<size_t>(c)];
                    // A server that is gone stays gone: its connections give up.
                    if (++failuresInARow >= 20) break;
                }
                if (after > deadline) stop = true;
            }
        });
    }
    std::thread ticker;
    std::atomic<bool> done{false};
    if (tick) {
        ticker = std::thread([&] {
            while (!done) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                tick(std::chrono::duration<double>(Clock::now() - start).count());
            }
        });
    }
    for (auto& thread : threads) thread.join();
    done = true;
    if (ticker.joinable()) ticker.join();
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<Figures> rows;
    std::vector<double> all;
    int64_t allErrors = 0;
    for (int c = 0; c < connections; ++c) {
        all.insert(all.end(), latencies[static_cast<size_t>(c)].begin(),
                   latencies[static_cast<size_t>(c)].end());
        allErrors += errors[static_cast<size_t>(c)];
    }
    rows.push_back(Summarise(name, std::move(all), allErrors, seconds));
    if (targets.size() > 1) {
        for (size_t t = 0; t < targets.size(); ++t) {
            std::vector<double> some;
            int64_t someErrors = 0;
            for (int c = 0; c < connections; ++c) {
                if (static_cast<size_t>(targetOf(c)) != t) continue;
                some.insert(some.end(), latencies[static_cast<size_t>(c)].begin(),
                            latencies[static_cast<size_t>(c)].end());
                someErrors += errors[static_cast<size_t>(c)];
            }
            rows.push_back(Summarise("  " + targets[t].Name(), std::move(some), someErrors, seconds));
            for (int c = 0; c < connections; ++c)
                rows.back().connections += targetOf(c) == static_cast<int>(t);
        }
    }
    return rows;
}

// Median requests per second and median p50/p99 over rounds; errors summed.
Figures Median(const std::vector<Figures>& runs) {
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

void Print(const Figures& f, int allConnections) {
    int connections = f.connections > 0 ? f.connections : allConnections;
    std::printf("%-24s %3d conns %8lld req %6lld err %10.0f req/s  p50 %7.3f ms  p99 %7.3f ms\n",
                f.name.c_str(), connections, static_cast<long long>(f.requests),
                static_cast<long long>(f.errors), f.PerSecond(), f.p50Ms, f.p99Ms);
}

bool IsLoopbackHost(const std::string& host) {
    return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

// A chesspuzzle-server child; the port is read from its "PORT n" line.
struct Child {
    pid_t pid = -1;
    int port = 0;
    bool Start(const std::string& exe, const std::string& store, int threads, int pool) {
        int out[2];
        if (pipe(out) != 0) return false;
        pid = fork();
        if (pid == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            std::string threadText = std::to_string(threads);
            std::string poolText = std::to_string(pool);
            execl(exe.c_str(), exe.c_str(), "--port", "0", "--store", store.c_str(), "--threads",
                  threadText.c_str(), "--store-connections", poolText.c_str(),
                  "--max-connections-per-address", "100000", "--settings", kLoadRules,
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        FILE* lines = fdopen(out[0], "r");
        char line[512];
        while (fgets(line, sizeof line, lines)) {
            if (std::sscanf(line, "PORT %d", &port) == 1) break;
        }
        // The rest of its output (one line per request) is read and dropped, so it never blocks.
        std::thread([lines] {
            char rest[4096];
            while (fgets(rest, sizeof rest, lines)) {
            }
            fclose(lines);
        }).detach();
        return port > 0;
    }
    void Stop(int signal) {
        if (pid <= 0) return;
        kill(pid, signal);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
};

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Load generator for the reference backend (loopback only)"};
    int connections = 64;
    int requests = 32000;
    double maxSeconds = 20;
    int threads = 0;
    int rounds = 3;
    std::string store;
    std::string targetList;
    int spawn = 0;
    std::string serverExe = (fs::path(argv[0]).parent_path() / "chesspuzzle-server").string();
    double killAfter = 0;
    int withdrawers = 0;
    int storeConnections = 0;
    std::string payoutProvider;
    app.add_option("--connections", connections, "Concurrent keep-alive connections")
        ->check(CLI::Range(1, 512));
    app.add_option("--requests", requests, "Requests per measurement (split over the connections)")
        ->check(CLI::Range(1, 10000000));
    app.add_option("--seconds", maxSeconds, "Upper bound of each measurement in seconds")
        ->check(CLI::Range(0.1, 600.0));
    app.add_option("--rounds", rounds, "Interleaved rounds; medians are reported")->check(CLI::Range(1, 50));
    app.add_option("--threads", threads, "Server worker threads (default: connections + 8)");
    app.add_flag("--sign-each-request", gSignEachRequest,
                 "Sign every wallet request anew (default: each request's signature is reused while fresh)");
    app.add_option(
           "--store-connections", storeConnections,
           "Connections in each in-process or spawned server's store pool (default: threads, at most 64)")
        ->check(CLI::Range(1, 512));
    app.add_option("--store", store,
                   "Store of the in-process or spawned servers: sqlite:FILE or postgresql://... "
                   "(default: a throw-away SQLite file)");
    app.add_option("--targets", targetList,
                   "Running servers to load instead, HOST:PORT,... on loopback (start them with "
                   "--max-connections-per-address and --settings that allow the load)");
    app.add_option("--spawn", spawn, "Start this many chesspuzzle-server processes on --store and load them")
        ->check(CLI::Range(1, 16));
    app.add_option("--server-exe", serverExe, "The chesspuzzle-server to spawn");
    app.add_option("--kill-after", killAfter,
                   "With --spawn: SIGKILL the first server this many seconds into the add row, then check "
                   "the ledger and that the others kept serving");
    app.add_option("--withdrawers", withdrawers,
                   "Also measure get while this many other players withdraw in a loop (in-process only)")
        ->check(CLI::Range(0, 256));
    app.add_option("--payout-provider", payoutProvider,
                   "Payment service the withdrawals are paid through, http://HOST:PORT (default: built-in)");
    CLI11_PARSE(app, argc, argv);
    if (threads <= 0) threads = connections + 8 + withdrawers;
    if (storeConnections <= 0) storeConnections = std::min(64, threads);
    if (withdrawers > 0 && (spawn > 0 || !targetList.empty())) {
        std::cerr << "--withdrawers runs against the in-process server only\n";
        return 2;
    }
    if (!payoutProvider.empty()) {
        std::string error;
        if (!Torvan::Server::HttpPayoutProvider::Create(payoutProvider, 10000, error)) {
            std::cerr << "--payout-provider: " << error << "\n";
            return 2;
        }
        if (!IsLoopbackHost(payoutProvider.substr(7, payoutProvider.rfind(':') - 7))) {
            std::cerr << "--payout-provider must be on loopback\n";
            return 2;
        }
    }
    int perConnection = std::max(1, requests / connections);
    if (killAfter > 0 && spawn < 2) {
        std::cerr << "--kill-after needs --spawn 2 or more\n";
        return 2;
    }

    fs::path tempDb = fs::temp_directory_path() / ("loadgen-" + std::to_string(getpid()) + ".db");
    if (store.empty()) store = "sqlite:" + tempDb.string();
    if (spawn > 1 && store.rfind("postgres", 0) != 0) {
        std::cerr << "several servers share a PostgreSQL store: give --store postgresql://...\n";
        return 2;
    }

    std::vector<Target> targets;
    std::vector<Child> children;
    std::unique_ptr<Torvan::Server::ReferenceServer> inProcess;
    if (!targetList.empty()) {
        std::stringstream list(targetList);
        std::string item;
        while (std::getline(list, item, ',')) {
            size_t colon = item.rfind(':');
            Target target;
            target.host = colon == std::string::npos ? item : item.substr(0, colon);
            target.port = colon == std::string::npos ? 0 : std::atoi(item.c_str() + colon + 1);
            if (!IsLoopbackHost(target.host) || target.port <= 0) {
                std::cerr << "targets must be loopback HOST:PORT: " << item << "\n";
                return 2;
            }
            targets.push_back(target);
        }
    } else if (spawn > 0) {
        children.resize(static_cast<size_t>(spawn));
        for (Child& child : children) {
            if (!child.Start(serverExe, store, threads, storeConnections)) {
                std::cerr << "cannot start " << serverExe << "\n";
                for (Child& started : children) started.Stop(SIGTERM);
                return 1;
            }
            targets.push_back(Target{"127.0.0.1", child.port});
        }
    } else {
        Torvan::Server::ServerOptions options;
        options.store = store;
        options.workerThreads = threads;
        options.storeConnections = storeConnections;
        options.maxConnectionsPerAddress = 100000;
        options.settingsOverrideJson = kLoadRules;
        if (withdrawers > 0) {
            // Every withdrawal of a won amount is paid.
            json rules = json::parse(kLoadRules);
            rules["withdrawMin"] = 10;
            rules["withdrawDailyLimit"] = 0;
            rules["zebedeeSupported"] = true;
            options.settingsOverrideJson = rules.dump();
        }
        if (!payoutProvider.empty()) {
            options.payoutProvider = [payoutProvider] {
                std::string unused;
                return std::unique_ptr<Torvan::Server::PayoutProvider>(
                    Torvan::Server::HttpPayoutProvider::Create(payoutProvider, 10000, unused));
            };
        }
        inProcess = std::make_unique<Torvan::Server::ReferenceServer>(options);
        if (std::string error = inProcess->Start(); !error.empty()) {
            std::cerr << "cannot start the reference server: " << error << "\n";
            return 1;
        }
        targets.push_back(Target{"127.0.0.1", inProcess->Port()});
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
    std::vector<Target> bareTarget{Target{"127.0.0.1", barePort}};

    // One identity and UID per connection, spread over the targets; UIDs are new every run, so
    // a store that outlives the run can be loaded again.
    auto targetOf = [&](int c) { return c % static_cast<int>(targets.size()); };
    std::vector<Identity> identities(static_cast<size_t>(connections));
    std::string run = std::to_string(getpid()) + "-" + std::to_string(NowMs() % 100000000);
    for (int c = 0; c < connections; ++c) {
        Identity& identity = identities[static_cast<size_t>(c)];
        identity.target = targetOf(c);
        if (!Login(targets[static_cast<size_t>(identity.target)], "load-" + run + "-" + std::to_string(c),
                   identity)) {
            std::cerr << "login failed\n";
            for (Child& child : children) child.Stop(SIGTERM);
            return 1;
        }
    }
    auto body = [&](int c, const char* type) {
        return json{{"gameName", "ChessPuzzle"},
                    {"UID", identities[static_cast<size_t>(c)].uid},
                    {"requestType", type},
                    {"amountToAdd", 10}}
            .dump();
    };
    std::vector<std::string> getBodies, addBodies;
    for (int c = 0; c < connections; ++c) {
        getBodies.push_back(body(c, "get"));
        addBodies.push_back(body(c, "add"));
    }
    auto wallet = [&](std::vector<std::string>& bodies, bool track) {
        return [&, track](httplib::Client& client, int c, int) {
            Identity& identity = identities[static_cast<size_t>(c)];
            double balance = SignedWallet(client, targets[static_cast<size_t>(identity.target)], identity,
                                          bodies[static_cast<size_t>(c)]);
            if (balance < 0) return false;
            if (track) identity.acknowledged = std::max(identity.acknowledged, static_cast<int64_t>(balance));
            return true;
        };
    };
    // The withdrawing players: each wins 10 and withdraws it, again and again, while a row runs.
    std::vector<Identity> withdrawing(static_cast<size_t>(withdrawers));
    for (int w = 0; w < withdrawers; ++w) {
        if (!Login(targets[0], "withdraw-" + run + "-" + std::to_string(w),
                   withdrawing[static_cast<size_t>(w)])) {
            std::cerr << "login failed\n";
            return 1;
        }
    }
    struct WithdrawLoad {
        std::atomic<bool> stop{false};
        std::atomic<int64_t> paid{0}, failed{0};
        std::vector<std::thread> threads;
    };
    auto startWithdrawals = [&](WithdrawLoad& load) {
        for (int w = 0; w < withdrawers; ++w) {
            load.threads.emplace_back([&, w] {
                Identity& identity = withdrawing[static_cast<size_t>(w)];
                httplib::Client client(targets[0].host, targets[0].port);
                client.set_keep_alive(true);
                client.set_read_timeout(30, 0);
                const std::string add = json{
                    {"gameName", "ChessPuzzle"},
                    {"UID", identity.uid},
                    {"requestType", "add"},
                    {"amountToAdd", 10}}.dump();
                const std::string withdraw = json{
                    {"gameName", "ChessPuzzle"},
                    {"UID", identity.uid},
                    {"requestType", "withdraw"},
                    {"amount", 10},
                    {"gamertag", "load_player"}}.dump();
                while (!load.stop) {
                    bool ok = SignedWallet(client, targets[0], identity, add) >= 0 &&
                              SignedWallet(client, targets[0], identity, withdraw) >= 0;
                    ++(ok ? load.paid : load.failed);
                }
            });
        }
    };
    auto stopWithdrawals = [](WithdrawLoad& load) {
        load.stop = true;
        for (auto& thread : load.threads) thread.join();
    };
    int64_t withdrawalsPaid = 0, withdrawalsFailed = 0;

    // Warm-up: first contact creates each player.
    Measure("warm-up", targets, connections, 4, maxSeconds, targetOf, wallet(getBodies, false));

    std::printf(
        "loopback, %d connections, %d server threads, %zu target(s), store %s, %d rounds of up to %d "
        "requests or %.0f s per row\n",
        connections, threads, targets.size(),
        targetList.empty() ? store.substr(0, store.find(':')).c_str() : "of the targets", rounds,
        perConnection * connections, maxSeconds);
    // Rounds interleave the rows so that a busy machine slows all of them alike; the medians
    // over the rounds are reported.
    std::vector<Figures> bareRuns, getRuns, addRuns, getWithdrawingRuns;
    std::vector<std::vector<Figures>> getTargetRuns(targets.size()), addTargetRuns(targets.size());
    bool killed = false;
    int64_t survivorErrorsAfterKill = 0, survivorRequestsAfterKill = 0;
    for (int round = 0; round < rounds; ++round) {
        bareRuns.push_back(
            Measure(
                "bare cpp-httplib", bareTarget, connections, perConnection, maxSeconds, [](int) { return 0; },
                [&](httplib::Client& client, int c, int) {
                    auto result =
                        client.Post("/live/wallet", getBodies[static_cast<size_t>(c)], "application/json");
                    return result && result->status == 200;
                })
                .front());
        auto get = Measure("wallet get", targets, connections, perConnection, maxSeconds, targetOf,
                           wallet(getBodies, false));
        if (withdrawers > 0) {
            WithdrawLoad load;
            startWithdrawals(load);
            // Let the first withdrawals reach the provider before measuring.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            auto during = Measure("wallet get, withdrawing", targets, connections, perConnection, maxSeconds,
                                  targetOf, wallet(getBodies, false));
            stopWithdrawals(load);
            withdrawalsPaid += load.paid;
            withdrawalsFailed += load.failed;
            getWithdrawingRuns.push_back(during.front());
            std::printf("round %d: %lld withdrawals paid by %d players meanwhile, %lld failed\n", round + 1,
                        static_cast<long long>(load.paid.load()), withdrawers,
                        static_cast<long long>(load.failed.load()));
            Print(during.front(), connections);
        }
        bool killRound = killAfter > 0 && round == rounds - 1;
        auto add = Measure("wallet add", targets, connections, perConnection, maxSeconds, targetOf,
                           wallet(addBodies, true),
                           killRound ? std::function<void(double)>([&](double elapsed) {
                               if (!killed && elapsed >= killAfter) {
                                   kill(children[0].pid, SIGKILL);
                                   killed = true;
                               }
                           })
                                     : nullptr);
        getRuns.push_back(get.front());
        addRuns.push_back(add.front());
        for (size_t t = 0; t + 1 < get.size(); ++t) {
            getTargetRuns[t].push_back(get[t + 1]);
            addTargetRuns[t].push_back(add[t + 1]);
        }
        std::printf("round %d:\n", round + 1);
        Print(bareRuns.back(), connections);
        for (const Figures& f : get) Print(f, connections);
        for (const Figures& f : add) Print(f, connections);
        if (killRound && add.size() > 2) {
            for (size_t t = 2; t < add.size(); ++t) {
                survivorErrorsAfterKill += add[t].errors;
                survivorRequestsAfterKill += add[t].requests;
            }
        }
    }
    Figures bareFigures = Median(bareRuns), getFigures = Median(getRuns), addFigures = Median(addRuns);
    std::printf("median of %d rounds:\n", rounds);
    Print(bareFigures, connections);
    Print(getFigures, connections);
    for (auto& runs : getTargetRuns)
        if (!runs.empty()) Print(Median(runs), connections);
    Print(addFigures, connections);
    for (auto& runs : addTargetRuns)
        if (!runs.empty()) Print(Median(runs), connections);
    std::printf("ratio get/bare %.3f   add/bare %.3f (requests per second)\n",
                getFigures.PerSecond() / bareFigures.PerSecond(),
                addFigures.PerSecond() / bareFigures.PerSecond());
    if (withdrawers > 0) {
        Figures during = Median(getWithdrawingRuns);
        Print(during, connections);
        std::printf(
            "ratio get while %d players withdraw / get alone %.3f (%lld withdrawals paid, %lld failed)\n",
            withdrawers, during.PerSecond() / getFigures.PerSecond(), static_cast<long long>(withdrawalsPaid),
            static_cast<long long>(withdrawalsFailed));
    }
    bare.stop();
    bareThread.join();

    // The ledger, read from the store itself after the servers are gone.
    bool consistent = true;
    if (targetList.empty()) {
        for (Child& child : children) child.Stop(SIGTERM);
        if (inProcess) inProcess->Stop();
        Torvan::Server::DataPack pack;
        std::string error = Torvan::Server::LoadDataPack("", kLoadRules, pack);
        Torvan::Server::PlayerService players(pack, nullptr);
        if (error.empty()) error = players.Open(store, 4);
        if (!error.empty()) {
            std::fprintf(stderr, "cannot open the store for the audit: %s\n", error.c_str());
            consistent = false;
        } else {
            auto audit = players.RunAudit();
            int64_t lost = 0, extra = 0;
            for (const Identity& identity : identities) {
                int64_t balance = players.Balance(identity.uid);
                if (balance < identity.acknowledged) ++lost;
                if (balance > identity.acknowledged + 10) ++extra;  // one request may be in flight
            }
            std::printf(
                "audit: %lld players, %lld balances differing from their ledger, %lld players missing an "
                "acknowledged credit, %lld with more than one unacknowledged credit\n",
                static_cast<long long>(audit.players), static_cast<long long>(audit.mismatched),
                static_cast<long long>(lost), static_cast<long long>(extra));
            consistent = audit.mismatched == 0 && lost == 0 && extra == 0;
        }
        if (killed) {
            std::printf(
                "kill: the first server was SIGKILLed %.1f s into the last add row; the others answered %lld "
                "requests in that row with %lld errors\n",
                killAfter, static_cast<long long>(survivorRequestsAfterKill),
                static_cast<long long>(survivorErrorsAfterKill));
            consistent = consistent && survivorErrorsAfterKill == 0 && survivorRequestsAfterKill > 0;
        }
    }
    if (store == "sqlite:" + tempDb.string()) {
        for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(tempDb.string() + suffix);
    }
    // Errors of the killed server's connections are expected; everything else counts.
    int64_t errors =
        bareFigures.errors + getFigures.errors + (killed ? 0 : addFigures.errors) + withdrawalsFailed;
    return errors == 0 && consistent ? 0 : 1;
}
