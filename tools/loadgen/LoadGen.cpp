// chesspuzzle-loadgen: measures wallet "get" and "add" requests per second and latency
// percentiles at N keep-alive connections.
//
// By default it runs the reference server in-process (on a throw-away SQLite file, or on the
// store given with --store) side by side with a bare cpp-httplib handler that returns a fixed
// body, in interleaved rounds, and prints the medians and the ratios.
//
// With --spawn N it starts N chesspuzzle-server processes on one store (PostgreSQL for more
// than one) and spreads the connections over them; --targets HOST:PORT,... does the same
// against servers that are already running (or a load balancer in front of them), and --bare
// HOST:PORT loads a bare handler started elsewhere with --serve-bare (on the servers' cores).
// Each row then gives every target's figures and the total. --kill-after S SIGKILLs the first
// spawned server S seconds into the "add" row; --at S --do COMMAND runs a command then instead
// (scripts/cluster kill ..., say). Afterwards every player's balance is read back and checked:
// no acknowledged credit lost, none applied twice, and (with a store to open) every balance
// equal to its ledger.
//
// --withdrawers N adds a row: wallet "get" measured as before while N other players win and
// withdraw in a loop, paid through --payout-provider (a chesspuzzle-payout started with
// --latency-ms 300, say) or the built-in provider; the ratio to the plain "get" row shows
// whether payouts hold anything other players wait on.
//
// Bounded in request count and time. It talks to loopback addresses only, or, when it runs in
// a network namespace of its own (a host of scripts/cluster), to the addresses of that
// namespace's own networks.
#include <httplib.h>
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/sigv4/SigV4.h"
#include "server/domain/PlayerService.h"
#include "server/domain/wallet/HttpPayout.h"
#include "server/store/postgres/PgStore.h"
#include "server/transport/ReferenceServer.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Every add credits and any number of identities may be made: the load is not a player.
constexpr const char* kLoadRules =
    R"({"winCooldownMs": 0, "dailyCapBase": 1000000000, "identitiesPerAddressPerMinute": 100000000,
        "identitiesPerNetworkPerMinute": 100000000, "requireWinProof": false, "levelsToCashOut": 0,
        "payoutHold": {"identitiesPerAccount": 0, "burstIdentities": 0},
        "rateLimits": {"credentialsPerHour": {"identity": 0, "address": 0}}})";

// Wall-clock milliseconds since the epoch. Signing needs a calendar date, so this reads
// system_clock, while durations and deadlines use the steady Clock, which does not jump when the
// system time is set.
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

// One printed row. A total row leaves connections at 0, and Print then shows the full connection
// count instead.
struct Figures {
    std::string name;
    int connections = 0;  // of this row (a target's share, or all)
    int64_t requests = 0;
    int64_t errors = 0;
    double seconds = 0;
    double p50Ms = 0;
    double p99Ms = 0;
    // The sentinel is negative because a median of 0 requests per second is a possible result and
    // must still count as set.
    double rate = -1;  // set for medians
    // A median row sums its requests over the rounds but keeps the seconds of the first one, so
    // dividing them would overstate the speed; a rate that has been set therefore wins over the
    // division.
    double PerSecond() const {
        if (rate >= 0) return rate;
        return seconds > 0 ? static_cast<double>(requests) / seconds : 0;
    }
};

// Takes the latencies by value because it sorts them. Only successful requests have a latency, so
// requests counts successes and the failures are reported beside it, not within it. An empty list
// leaves both percentiles at 0.
Figures Summarise(const std::string& name, std::vector<double> all, int64_t errors, double seconds) {
    Figures figures;
    figures.name = name;
    figures.seconds = seconds;
    std::sort(all.begin(), all.end());
    figures.requests = static_cast<int64_t>(all.size());
    figures.errors = errors;
    if (!all.empty()) {
        figures.p50Ms = all[all.size() / 2];
        // The product is divided last, in whole numbers: 1000 samples give index 990, and 50
        // samples give 49, the slowest one. Up to 100 samples p99 is therefore simply the maximum.
        figures.p99Ms = all[std::min(all.size() - 1, all.size() * 99 / 100)];
    }
    return figures;
}

struct Identity {
    std::string uid;
    Torvan::Aws::Credentials credentials;
    int target = 0;            // index into the targets
    int64_t acknowledged = 0;  // the highest balance a reply has confirmed
    int64_t addsAnswered = 0;  // adds answered 200: each credited once
    int64_t addsFailed = 0;    // adds that failed: each credited once or not at all
    // Signed headers by request body, with the time they were signed: only the thread that
    // owns the identity touches them.
    std::map<std::string, std::pair<httplib::Headers, int64_t>> signedBodies;
    int64_t sent = 0;  // requests that change money, each with its own number
};

// A real client signs on its own device; signing every request here, on the machine that also
// runs the server, would charge the signing to the signed rows and not to the bare one. So a
// "get"'s signature is made once and sent again while it is fresh (a signature is valid for 15
// minutes), unless --sign-each-request asks for the old behaviour; requests that change money
// are accepted once and signed each time.
bool gSignEachRequest = false;
// How a connection meets failures: it gives up after this many in a row, pausing after each.
int gGiveUpAfter = 20;
int gPauseAfterFailureMs = 0;
// A signature exactly this old is still sent again; one millisecond more and SignedWallet makes a
// new one.
constexpr int64_t kResignAfterMs = 60 * 1000;

// Gets temporary credentials in two unsigned calls: GetId yields an identity, which
// GetCredentialsForIdentity turns into keys and a session token. The identity is filled in only
// after both have answered 200, and its target index is left to the caller.
bool Login(const Target& target, const std::string& uid, Identity& out) {
    httplib::Client http(target.host, target.port);
    auto id = http.Post("/", {{"X-Amz-Target", "AWSCognitoIdentityService.GetId"}},
                        json{{"IdentityPoolId", "eu-west-2:00000000-0000-0000-0000-000000000000"}}.dump(),
                        "application/x-amz-json-1.1");
    // A transport failure leaves the result empty, so it has to be tested before the status is
    // read; the message below makes the same distinction between a reply body and a transport
    // error.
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

// One signed wallet request; the balance it reports, or -1 when it failed. The server accepts
// a signed request that changes money once, so only a "get" reuses its signature; any other
// request is signed anew and carries a number of its own ("loadRequest", which the server
// ignores), as two of them may leave within one second of the signature's clock.
double SignedWallet(httplib::Client& client, const Target& target, Identity& identity,
                    const std::string& body) {
    int64_t now = NowMs();
    const bool reusable = body.find(R"("requestType":"get")") != std::string::npos;
    std::string sent = body;
    if (!reusable && !sent.empty() && sent.back() == '}') {
        sent.insert(sent.size() - 1, R"(,"loadRequest":)" + std::to_string(++identity.sent));
    }
    auto& [headers, signedAt] = identity.signedBodies[reusable ? body : std::string()];
    if (!reusable || gSignEachRequest || headers.empty() || now - signedAt > kResignAfterMs) {
        Torvan::Aws::SignableRequest request{"POST",
                                             "/live/wallet",
                                             {},
                                             {{"Host", target.Name()}, {"Content-Type", "application/json"}},
                                             sent};
        headers.clear();
        for (const auto& [name, value] : Torvan::Aws::Sign(request, identity.credentials, "eu-west-2",
                                                           "execute-api", Torvan::Aws::FormatAmzDate(now))) {
            headers.emplace(name, value);
        }
        signedAt = now;
    }
    auto result = client.Post("/live/wallet", headers, sent, "application/json");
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
// `longestGap`, when given, receives the longest time in which no request succeeded (from the
// start, between two successes, or to the end): the outage a failover caused.
std::vector<Figures> Measure(const std::string& name, const std::vector<Target>& targets, int connections,
                             int perConnection, double maxSeconds, const std::function<int(int)>& targetOf,
                             const std::function<bool(httplib::Client&, int connection, int i)>& send,
                             const std::function<void(double elapsed)>& tick = nullptr,
                             double* longestGap = nullptr) {
    std::vector<std::vector<double>> latencies(static_cast<size_t>(connections));
    std::vector<std::vector<double>> succeededAt(static_cast<size_t>(connections));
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
                    succeededAt[static_cast<size_t>(c)].push_back(std::chrono::duration<double>(after - start).count());
                } else {
                    ++errors[static_cast<size_t>(c)];
                    // A server that is gone stays gone: its connections give up (behind a balancer
                    // they go on, a little later, to whichever server is left).
                    if (++failuresInARow >= gGiveUpAfter) break;
                    if (gPauseAfterFailureMs > 0)
                        std::this_thread::sleep_for(std::chrono::milliseconds(gPauseAfterFailureMs));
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
    if (longestGap) {
        std::vector<double> times;
        for (const auto& mine : succeededAt) times.insert(times.end(), mine.begin(), mine.end());
        std::sort(times.begin(), times.end());
        double previous = 0;
        *longestGap = 0;
        for (double t : times) {
            *longestGap = std::max(*longestGap, t - previous);
            previous = t;
        }
        *longestGap = std::max(*longestGap, seconds - previous);
    }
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
    // Picks the upper of the two middle values when the count is even: 100, 300, 200 gives 200,
    // and 100, 200 also gives 200. The list must not be empty.
    auto middle = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    std::vector<double> rates, p50, p99;
    // Starts from the first run to keep its name and connection count, so there must be at least
    // one run.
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
    // The three medians are taken independently, so the rate, p50 and p99 of one printed row may
    // come from different rounds.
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

// Judges the text alone and looks up no name. Searching backwards from position 0 can match only
// at the start, which makes it a prefix test.
bool IsLoopbackHost(const std::string& host) {
    return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

// Whether this process runs in a network namespace made with `ip netns add` (a test host),
// not in the machine's own.
bool InOwnNetworkNamespace() {
    struct stat mine{};
    if (::stat("/proc/self/ns/net", &mine) != 0) return false;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/run/netns", error)) {
        struct stat named{};
        if (::stat(entry.path().c_str(), &named) == 0 && named.st_ino == mine.st_ino && named.st_dev == mine.st_dev)
            return true;
    }
    return false;
}

// Loopback, or in a namespace of its own an IPv4 address on one of that namespace's networks:
// the load never leaves this machine's test hosts.
bool AllowedHost(const std::string& host) {
    if (IsLoopbackHost(host)) return true;
    in_addr wanted{};
    if (::inet_pton(AF_INET, host.c_str(), &wanted) != 1 || !InOwnNetworkNamespace()) return false;
    ifaddrs* interfaces = nullptr;
    if (::getifaddrs(&interfaces) != 0) return false;
    bool found = false;
    for (ifaddrs* i = interfaces; i && !found; i = i->ifa_next) {
        if (!i->ifa_addr || !i->ifa_netmask || i->ifa_addr->sa_family != AF_INET) continue;
        const uint32_t address = reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr;
        const uint32_t mask = reinterpret_cast<sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr;
        found = (address & mask) == (wanted.s_addr & mask);
    }
    ::freeifaddrs(interfaces);
    return found;
}

bool ParseTarget(const std::string& item, Target& target) {
    size_t colon = item.rfind(':');
    target.host = colon == std::string::npos ? item : item.substr(0, colon);
    target.port = colon == std::string::npos ? 0 : std::atoi(item.c_str() + colon + 1);
    return AllowedHost(target.host) && target.port > 0;
}

// A chesspuzzle-server child; the port is read from its "PORT n" line.
struct Child {
    pid_t pid = -1;
    int port = 0;
    // Forks and executes the server with its standard output on a pipe, then blocks until a PORT
    // line arrives or the output ends. False can still leave a process behind in pid, so the
    // caller has to Stop a child that failed to start.
    bool Start(const std::string& exe, const std::string& store, int threads, int pool) {
        int out[2];
        if (pipe(out) != 0) return false;
        pid = fork();
        if (pid == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            // These strings are named so that the pointers handed to execl stay valid through the
            // call.
            std::string threadText = std::to_string(threads);
            std::string poolText = std::to_string(pool);
            // Port 0 lets the system choose a free port, so several servers can start side by
            // side; the parent learns the number from the output.
            execl(exe.c_str(), exe.c_str(), "--port", "0", "--store", store.c_str(), "--threads",
                  threadText.c_str(), "--store-connections", poolText.c_str(),
                  "--max-connections-per-address", "100000", "--settings", kLoadRules,
                  static_cast<char*>(nullptr));
            // Reached only when execl failed. _exit skips the exit handlers and the buffered
            // output copied from the parent, which would otherwise run or be written twice.
            _exit(127);
        }
        // The parent has to give up its write end, or the loop below would never see the end of
        // the output of a child that died early. With the end closed, a failed exec ends the loop
        // with port still 0.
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
            // The detached thread owns the stream from here on and closes it once the child's end
            // of the pipe is gone.
            fclose(lines);
        }).detach();
        return port > 0;
    }
    // May be called repeatedly and on a child that never started. The guard matters because kill
    // with pid -1 would signal every process the user may signal.
    void Stop(int signal) {
        if (pid <= 0) return;
        kill(pid, signal);
        // Waiting also means the process has really ended on return, so it can no longer write to
        // the store when the audit opens it.
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
};

struct Options {
    int connections = 64;
    int requests = 32000;
    double maxSeconds = 20;
    int threads = 0;
    int rounds = 3;
    std::string store;
    std::string targetList;
    std::string bareTarget;  // a bare handler started elsewhere with --serve-bare
    std::string serveBare;   // this run only serves the bare handler here
    std::string rows = "bare,get,add";
    int spawn = 0;
    std::string serverExe;
    double killAfter = 0;
    double at = 0;
    std::string doCommand;
    int withdrawers = 0;
    int storeConnections = 0;
    std::string payoutProvider;
    bool Row(const char* name) const { return ("," + rows + ",").find(std::string(",") + name + ",") != std::string::npos; }
};

// Parses the command line into `o`; nullopt to go on, else the exit code.
std::optional<int> ParseOptions(int argc, char** argv, Options& o) {
    CLI::App app{"Load generator for the reference backend (loopback or its own test hosts only)"};
    o.serverExe = (fs::path(argv[0]).parent_path() / "chesspuzzle-server").string();
    app.add_option("--connections", o.connections, "Concurrent keep-alive connections")->check(CLI::Range(1, 512));
    app.add_option("--requests", o.requests, "Requests per measurement (split over the connections)")
        ->check(CLI::Range(1, 10000000));
    app.add_option("--seconds", o.maxSeconds, "Upper bound of each measurement in seconds")
        ->check(CLI::Range(0.1, 600.0));
    app.add_option("--rounds", o.rounds, "Interleaved rounds; medians are reported")->check(CLI::Range(1, 50));
    app.add_option("--rows", o.rows, "Rows to measure, of bare,get,add (default all three)");
    app.add_option("--threads", o.threads, "Server worker threads (default: connections + 8)");
    app.add_flag("--sign-each-request", gSignEachRequest,
                 "Sign every wallet request anew (default: each request's signature is reused while fresh)");
    app.add_option("--store-connections", o.storeConnections,
                   "Connections in each in-process or spawned server's store pool (default: threads, at most 64)")
        ->check(CLI::Range(1, 512));
    app.add_option("--store", o.store,
                   "Store of the in-process or spawned servers, or of --targets for the ledger check: sqlite:FILE "
                   "or postgresql://... (default: a throw-away SQLite file)");
    app.add_option("--targets", o.targetList,
                   "Running servers (or a balancer) to load instead, HOST:PORT,... (start them with "
                   "--max-connections-per-address and --settings that allow the load)");
    app.add_option("--bare", o.bareTarget, "A bare handler started with --serve-bare, HOST:PORT (default: one here)");
    app.add_option("--serve-bare", o.serveBare, "Only serve the bare handler on HOST:PORT until SIGTERM");
    app.add_option("--spawn", o.spawn, "Start this many chesspuzzle-server processes on --store and load them")
        ->check(CLI::Range(1, 16));
    app.add_option("--server-exe", o.serverExe, "The chesspuzzle-server to spawn");
    app.add_option("--kill-after", o.killAfter,
                   "With --spawn: SIGKILL the first server this many seconds into the add row, then check "
                   "the ledger and that the others kept serving");
    app.add_option("--at", o.at, "With --do: seconds into the last add row");
    app.add_option("--do", o.doCommand,
                   "A shell command run --at seconds into the last add row (a failover: scripts/cluster kill ...)");
    app.add_option("--withdrawers", o.withdrawers, "Also measure get while this many other players withdraw in a loop")
        ->check(CLI::Range(0, 256));
    app.add_option("--payout-provider", o.payoutProvider,
                   "Payment service the withdrawals are paid through, http://HOST:PORT (default: built-in)");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    }
    if (o.threads <= 0) o.threads = o.connections + 8 + o.withdrawers;
    if (o.storeConnections <= 0) o.storeConnections = std::min(64, o.threads);
    auto refuse = [](const char* why) {
        std::cerr << why << "\n";
        return std::optional<int>(2);
    };
    if (!o.payoutProvider.empty()) {
        if (auto provider = Torvan::Server::HttpPayoutProvider::Create(o.payoutProvider, 10000); !provider)
            return refuse(("--payout-provider: " + provider.Error()).c_str());
        if (!AllowedHost(o.payoutProvider.substr(7, o.payoutProvider.rfind(':') - 7)))
            return refuse("--payout-provider must be on loopback or a test host");
    }
    if (o.killAfter > 0 && o.spawn < 2) return refuse("--kill-after needs --spawn 2 or more");
    if (!o.doCommand.empty() && o.at <= 0) return refuse("--do needs --at SECONDS");
    if (o.spawn > 1 && !o.store.empty() && o.store.rfind("postgres", 0) != 0)
        return refuse("several servers share a PostgreSQL store: give --store postgresql://...");
    if (o.spawn > 1 && o.store.empty()) return refuse("several servers share a PostgreSQL store: give --store");
    return std::nullopt;
}

// A bare cpp-httplib handler with a fixed body of a typical wallet size: what the transport
// alone costs, on the same cores as the servers it is compared with.
class BareHandler {
public:
    bool Start(const std::string& host, int port, int threads) {
        _server.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
        _server.set_keep_alive_max_count(1000000);
        _server.set_tcp_nodelay(true);
        _server.Post("/live/wallet", [](const httplib::Request&, httplib::Response& res) {
            static const std::string fixed =
                R"({"active":true,"currentAmount":120.0,"winConfig":{"winRate":1.0,"amountPerWin":10,)"
                R"("winnableAmount":380,"canPlayFeature":true,"nextWinTime":0},"withdrawMin":100,)"
                R"("nextWin_jackpotWheel":-1,"nextWinTime_jackpotWheel":0,"serverTime":0,)"
                R"("jackpotNotifications":[],"zebedeeSupported":true,"nft":null})";
            res.set_content(fixed, "application/json");
        });
        int fd = -1;  // the same listen backlog as the reference server
        _server.set_socket_options([&fd](socket_t sock) {
            httplib::default_socket_options(sock);
            fd = sock;
        });
        _port = port == 0 ? _server.bind_to_any_port(host) : (_server.bind_to_port(host, port) ? port : -1);
        if (_port <= 0) return false;
        if (fd >= 0) ::listen(fd, SOMAXCONN);
        _thread = std::thread([this] { _server.listen_after_bind(); });
        return true;
    }
    void Stop() {
        _server.stop();
        if (_thread.joinable()) _thread.join();
    }
    int Port() const { return _port; }

private:
    httplib::Server _server;
    std::thread _thread;
    int _port = 0;
};

int ServeBare(const Options& o) {
    Target where;
    if (!ParseTarget(o.serveBare, where)) {
        std::cerr << "--serve-bare must be a loopback or test host address HOST:PORT\n";
        return 2;
    }
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    BareHandler bare;
    if (!bare.Start(where.host, where.port, o.threads)) {
        std::cerr << "cannot bind " << o.serveBare << "\n";
        return 1;
    }
    std::cout << "PORT " << bare.Port() << std::endl;
    int received = 0;
    sigwait(&signals, &received);
    bare.Stop();
    return 0;
}

// The servers under load: given, spawned or in-process.
struct Servers {
    std::vector<Target> targets;
    std::vector<Child> children;
    std::unique_ptr<Torvan::Server::ReferenceServer> inProcess;
    void Stop() {
        for (Child& child : children) child.Stop(SIGTERM);
        if (inProcess) inProcess->Stop();
    }
};

std::string ServerRules(const Options& o) {
    json rules = json::parse(kLoadRules);
    if (o.withdrawers > 0) {
        // Every withdrawal of a won amount is paid.
        rules["withdrawMin"] = 10;
        rules["withdrawDailyLimit"] = 0;
        rules["zebedeeSupported"] = true;
    }
    return rules.dump();
}

bool StartServers(const Options& o, Servers& s) {
    if (!o.targetList.empty()) {
        std::stringstream list(o.targetList);
        std::string item;
        while (std::getline(list, item, ',')) {
            Target target;
            if (!ParseTarget(item, target)) {
                std::cerr << "targets must be HOST:PORT on loopback or a test host: " << item << "\n";
                return false;
            }
            s.targets.push_back(target);
        }
        return !s.targets.empty();
    }
    if (o.spawn > 0) {
        s.children.resize(static_cast<size_t>(o.spawn));
        for (Child& child : s.children) {
            if (!child.Start(o.serverExe, o.store, o.threads, o.storeConnections)) {
                std::cerr << "cannot start " << o.serverExe << "\n";
                s.Stop();
                return false;
            }
            s.targets.push_back(Target{"127.0.0.1", child.port});
        }
        return true;
    }
    Torvan::Server::ServerOptions options;
    options.store = o.store;
    options.workerThreads = o.threads;
    options.storeConnections = o.storeConnections;
    options.maxConnectionsPerAddress = 100000;
    options.settingsOverrideJson = ServerRules(o);
    options.auditIntervalMs = 0;
    if (!o.payoutProvider.empty()) {
        options.payoutProvider = [provider = o.payoutProvider] {
            // The address was checked at start.
            return std::unique_ptr<Torvan::Server::PayoutProvider>(
                *Torvan::Server::HttpPayoutProvider::Create(provider, 10000));
        };
    }
    s.inProcess = std::make_unique<Torvan::Server::ReferenceServer>(options);
    if (auto started = s.inProcess->Start(); !started) {
        std::cerr << "cannot start the reference server: " << started.Error() << "\n";
        return false;
    }
    s.targets.push_back(Target{"127.0.0.1", s.inProcess->Port()});
    return true;
}

// The withdrawing players: each wins 10 and withdraws it, again and again, while a row runs.
struct WithdrawLoad {
    std::atomic<bool> stop{false};
    std::atomic<int64_t> paid{0}, failed{0};
    std::vector<std::thread> threads;
};

void StartWithdrawals(const Target& target, std::vector<Identity>& players, WithdrawLoad& load) {
    for (Identity& identity : players) {
        load.threads.emplace_back([&target, &identity, &load] {
            httplib::Client client(target.host, target.port);
            client.set_keep_alive(true);
            client.set_read_timeout(30, 0);
            const std::string add =
                json{{"gameName", "ChessPuzzle"}, {"UID", identity.uid}, {"requestType", "add"}, {"amountToAdd", 10}}
                    .dump();
            const std::string withdraw = json{{"gameName", "ChessPuzzle"},
                                              {"UID", identity.uid},
                                              {"requestType", "withdraw"},
                                              {"amount", 10},
                                              {"gamertag", "load_player"}}
                                             .dump();
            while (!load.stop) {
                bool ok = SignedWallet(client, target, identity, add) >= 0 &&
                          SignedWallet(client, target, identity, withdraw) >= 0;
                ++(ok ? load.paid : load.failed);
                if (!ok) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
    }
}

void StopWithdrawals(WithdrawLoad& load) {
    load.stop = true;
    for (auto& thread : load.threads) thread.join();
}

// The load's players: one identity and UID per connection, spread over the targets. UIDs are
// new every run, so a store that outlives the run can be loaded again.
bool LoginAll(const std::vector<Target>& targets, const std::string& prefix, int count, bool spread,
              std::vector<Identity>& out) {
    out.resize(static_cast<size_t>(count));
    for (int c = 0; c < count; ++c) {
        Identity& identity = out[static_cast<size_t>(c)];
        identity.target = spread ? c % static_cast<int>(targets.size()) : 0;
        if (!Login(targets[static_cast<size_t>(identity.target)], prefix + std::to_string(c), identity)) return false;
    }
    return true;
}

struct Results {
    std::vector<Figures> bareRuns, getRuns, addRuns, getWithdrawingRuns;
    std::vector<std::vector<Figures>> getTargetRuns, addTargetRuns;
    int64_t withdrawalsPaid = 0, withdrawalsFailed = 0;
    bool killed = false;
    double eventAt = -1;          // when the kill or the command ran, into the last add row
    double longestAddGap = 0;     // of the last add row
    int64_t survivorErrorsAfterKill = 0, survivorRequestsAfterKill = 0;
};

// Runs the rounds: each measures the rows in turn, so that a busy machine slows all alike.
void RunRounds(const Options& o, Servers& servers, std::vector<Identity>& identities,
               std::vector<Identity>& withdrawing, const Target& bareTarget, Results& r) {
    const auto& targets = servers.targets;
    const int perConnection = std::max(1, o.requests / o.connections);
    auto targetOf = [&](int c) { return c % static_cast<int>(targets.size()); };
    auto body = [&](int c, const char* type) {
        return json{{"gameName", "ChessPuzzle"},
                    {"UID", identities[static_cast<size_t>(c)].uid},
                    {"requestType", type},
                    {"amountToAdd", 10}}
            .dump();
    };
    std::vector<std::string> getBodies, addBodies;
    for (int c = 0; c < o.connections; ++c) {
        getBodies.push_back(body(c, "get"));
        addBodies.push_back(body(c, "add"));
    }
    auto wallet = [&](std::vector<std::string>& bodies, bool adding) {
        return [&, adding](httplib::Client& client, int c, int) {
            Identity& identity = identities[static_cast<size_t>(c)];
            double balance = SignedWallet(client, targets[static_cast<size_t>(identity.target)], identity,
                                          bodies[static_cast<size_t>(c)]);
            if (adding) ++(balance < 0 ? identity.addsFailed : identity.addsAnswered);
            if (balance < 0) return false;
            if (adding) identity.acknowledged = std::max(identity.acknowledged, static_cast<int64_t>(balance));
            return true;
        };
    };
    // Warm-up: first contact creates each player.
    Measure("warm-up", targets, o.connections, 4, o.maxSeconds, targetOf, wallet(getBodies, false));
    r.getTargetRuns.resize(targets.size());
    r.addTargetRuns.resize(targets.size());
    std::thread command;
    for (int round = 0; round < o.rounds; ++round) {
        std::printf("round %d:\n", round + 1);
        if (o.Row("bare")) {
            r.bareRuns.push_back(Measure(
                                     "bare cpp-httplib", {bareTarget}, o.connections, perConnection, o.maxSeconds,
                                     [](int) { return 0; },
                                     [&](httplib::Client& client, int c, int) {
                                         auto result = client.Post("/live/wallet", getBodies[static_cast<size_t>(c)],
                                                                   "application/json");
                                         return result && result->status == 200;
                                     })
                                     .front());
            Print(r.bareRuns.back(), o.connections);
        }
        if (o.Row("get")) {
            auto get = Measure("wallet get", targets, o.connections, perConnection, o.maxSeconds, targetOf,
                               wallet(getBodies, false));
            r.getRuns.push_back(get.front());
            for (size_t t = 0; t + 1 < get.size(); ++t) r.getTargetRuns[t].push_back(get[t + 1]);
            for (const Figures& f : get) Print(f, o.connections);
        }
        const bool eventRound = (o.killAfter > 0 || !o.doCommand.empty()) && round == o.rounds - 1;
        if (o.withdrawers > 0 && o.Row("get")) {
            WithdrawLoad load;
            StartWithdrawals(targets[0], withdrawing, load);
            // Let the first withdrawals reach the provider before measuring.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            auto during = Measure("wallet get, withdrawing", targets, o.connections, perConnection, o.maxSeconds,
                                  targetOf, wallet(getBodies, false));
            StopWithdrawals(load);
            r.withdrawalsPaid += load.paid;
            r.withdrawalsFailed += load.failed;
            r.getWithdrawingRuns.push_back(during.front());
            std::printf("round %d: %lld withdrawals paid by %d players meanwhile, %lld failed\n", round + 1,
                        static_cast<long long>(load.paid.load()), o.withdrawers,
                        static_cast<long long>(load.failed.load()));
            Print(during.front(), o.connections);
        }
        if (!o.Row("add")) continue;
        // The players withdraw through the event too: their money is audited afterwards.
        WithdrawLoad duringEvent;
        if (eventRound && o.withdrawers > 0) StartWithdrawals(targets[0], withdrawing, duringEvent);
        const double eventAt = o.killAfter > 0 ? o.killAfter : o.at;
        std::function<void(double)> tick;
        if (eventRound) {
            tick = [&](double elapsed) {
                if (r.eventAt >= 0 || elapsed < eventAt) return;
                r.eventAt = elapsed;
                if (o.killAfter > 0) {
                    kill(servers.children[0].pid, SIGKILL);
                    r.killed = true;
                } else {
                    command = std::thread([cmd = o.doCommand] {
                        int status = std::system(cmd.c_str());
                        std::printf("--do exited with %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
                    });
                }
            };
        }
        auto add = Measure("wallet add", targets, o.connections, perConnection, o.maxSeconds, targetOf,
                           wallet(addBodies, true), tick, eventRound ? &r.longestAddGap : nullptr);
        if (!duringEvent.threads.empty()) {
            StopWithdrawals(duringEvent);
            std::printf("%lld withdrawals paid by %d players through the event, %lld failed\n",
                        static_cast<long long>(duringEvent.paid.load()), o.withdrawers,
                        static_cast<long long>(duringEvent.failed.load()));
        }
        r.addRuns.push_back(add.front());
        for (size_t t = 0; t + 1 < add.size(); ++t) r.addTargetRuns[t].push_back(add[t + 1]);
        for (const Figures& f : add) Print(f, o.connections);
        if (r.killed && add.size() > 2) {
            for (size_t t = 2; t < add.size(); ++t) {
                r.survivorErrorsAfterKill += add[t].errors;
                r.survivorRequestsAfterKill += add[t].requests;
            }
        }
    }
    if (command.joinable()) command.join();
}

void PrintMedians(const Options& o, const Results& r) {
    std::printf("median of %d rounds:\n", o.rounds);
    auto rate = [](const std::vector<Figures>& runs) { return runs.empty() ? 0 : Median(runs).PerSecond(); };
    if (!r.bareRuns.empty()) Print(Median(r.bareRuns), o.connections);
    if (!r.getRuns.empty()) Print(Median(r.getRuns), o.connections);
    for (const auto& runs : r.getTargetRuns)
        if (!runs.empty()) Print(Median(runs), o.connections);
    if (!r.addRuns.empty()) Print(Median(r.addRuns), o.connections);
    for (const auto& runs : r.addTargetRuns)
        if (!runs.empty()) Print(Median(runs), o.connections);
    if (!r.bareRuns.empty()) {
        std::printf("ratio get/bare %.3f   add/bare %.3f (requests per second)\n", rate(r.getRuns) / rate(r.bareRuns),
                    rate(r.addRuns) / rate(r.bareRuns));
    }
    if (o.withdrawers > 0 && !r.getWithdrawingRuns.empty()) {
        Figures during = Median(r.getWithdrawingRuns);
        Print(during, o.connections);
        std::printf("ratio get while %d players withdraw / get alone %.3f (%lld withdrawals paid, %lld failed)\n",
                    o.withdrawers, during.PerSecond() / std::max(1e-9, rate(r.getRuns)),
                    static_cast<long long>(r.withdrawalsPaid), static_cast<long long>(r.withdrawalsFailed));
    }
    if (r.eventAt >= 0) {
        std::printf("failover: the event ran %.1f s into the last add row; adds stopped succeeding for at most %.2f s\n",
                    r.eventAt, r.longestAddGap);
    }
}

// Every player's balance read back: each acknowledged credit is there, and no add was credited
// twice (every add credits 10, so a balance may hold each failed add at most once). Read
// through the servers, or from the store when it can be opened here.
bool CheckCredits(const Options& o, const Servers& servers, std::vector<Identity>& identities) {
    std::unique_ptr<Torvan::Server::PlayerService> players;
    Torvan::Server::DataPack pack;
    if (servers.targets.empty() || o.targetList.empty() || !o.store.empty()) {
        auto loaded = Torvan::Server::LoadDataPack("", kLoadRules);
        std::string error = loaded.Error();
        if (loaded) {
            pack = std::move(*loaded);
            players = std::make_unique<Torvan::Server::PlayerService>(pack, nullptr);
            if (auto opened = players->Open(o.store, 4); !opened) error = opened.Error();
        }
        if (!error.empty()) {
            std::fprintf(stderr, "cannot open the store for the audit: %s\n", error.c_str());
            return false;
        }
    }
    int64_t lost = 0, twice = 0, unread = 0;
    for (Identity& identity : identities) {
        int64_t balance = -1;
        if (players) {
            balance = players->Balance(identity.uid);
        } else {
            const Target& target = servers.targets[static_cast<size_t>(identity.target)];
            httplib::Client client(target.host, target.port);
            client.set_read_timeout(30, 0);
            const std::string get =
                json{{"gameName", "ChessPuzzle"}, {"UID", identity.uid}, {"requestType", "get"}}.dump();
            for (int attempt = 0; attempt < 20 && balance < 0; ++attempt) {
                double read = SignedWallet(client, target, identity, get);
                if (read >= 0) {
                    balance = static_cast<int64_t>(read);
                } else {
                    std::this_thread::sleep_for(std::chrono::milliseconds(500));
                }
            }
        }
        if (balance < 0) {
            ++unread;
            continue;
        }
        if (balance < identity.acknowledged || balance < 10 * identity.addsAnswered) ++lost;
        if (balance > 10 * (identity.addsAnswered + identity.addsFailed)) ++twice;
    }
    std::printf("credits: %zu players, %lld missing an acknowledged credit, %lld credited more than once, %lld unread\n",
                identities.size(), static_cast<long long>(lost), static_cast<long long>(twice),
                static_cast<long long>(unread));
    bool consistent = lost == 0 && twice == 0 && unread == 0;
    if (players) {
        auto audit = players->RunAudit();
        std::printf("audit: %lld players, %lld balances differing from their ledger\n",
                    static_cast<long long>(audit.players), static_cast<long long>(audit.mismatched));
        consistent = consistent && audit.mismatched == 0;
    }
    return consistent;
}

}  // namespace

int main(int argc, char** argv) {
    Torvan::Server::AddPostgresStore();
    Options o;
    if (auto code = ParseOptions(argc, argv, o)) return *code;
    if (!o.serveBare.empty()) return ServeBare(o);

    fs::path tempDb = fs::temp_directory_path() / ("loadgen-" + std::to_string(getpid()) + ".db");
    if (o.store.empty() && o.targetList.empty()) o.store = "sqlite:" + tempDb.string();
    Servers servers;
    if (!StartServers(o, servers)) return 1;
    // Behind a balancer a connection whose server died goes on with the next one.
    if (!o.targetList.empty()) {
        gGiveUpAfter = 100000;
        gPauseAfterFailureMs = 20;
    }

    BareHandler localBare;
    Target bareTarget;
    if (!o.bareTarget.empty()) {
        if (!ParseTarget(o.bareTarget, bareTarget)) {
            std::cerr << "--bare must be HOST:PORT on loopback or a test host\n";
            return 2;
        }
    } else if (o.Row("bare")) {
        if (!localBare.Start("127.0.0.1", 0, o.threads)) {
            std::cerr << "cannot start the bare handler\n";
            return 1;
        }
        bareTarget = Target{"127.0.0.1", localBare.Port()};
    }

    std::string run = std::to_string(getpid()) + "-" + std::to_string(NowMs() % 100000000);
    std::vector<Identity> identities, withdrawing;
    if (!LoginAll(servers.targets, "load-" + run + "-", o.connections, true, identities) ||
        !LoginAll(servers.targets, "withdraw-" + run + "-", o.withdrawers, false, withdrawing)) {
        std::cerr << "login failed\n";
        servers.Stop();
        return 1;
    }
    std::printf("%d connections, %d server threads, %zu target(s), store %s, %d rounds of up to %d requests or %.0f s per row\n",
                o.connections, o.threads, servers.targets.size(),
                o.store.empty() ? "of the targets" : o.store.substr(0, o.store.find(':')).c_str(), o.rounds,
                std::max(1, o.requests / o.connections) * o.connections, o.maxSeconds);
    Results results;
    RunRounds(o, servers, identities, withdrawing, bareTarget, results);
    PrintMedians(o, results);
    localBare.Stop();
    rusage used{};
    ::getrusage(RUSAGE_SELF, &used);
    std::printf("load generator: %.1f CPU seconds\n",
                static_cast<double>(used.ru_utime.tv_sec + used.ru_stime.tv_sec) +
                    static_cast<double>(used.ru_utime.tv_usec + used.ru_stime.tv_usec) / 1e6);

    // The ledger, read after the servers are gone (or through the running targets).
    if (o.targetList.empty()) servers.Stop();
    bool consistent = o.Row("add") ? CheckCredits(o, servers, identities) : true;
    if (results.killed) {
        std::printf("kill: the first server was SIGKILLed %.1f s into the last add row; the others answered %lld "
                    "requests in that row with %lld errors\n",
                    o.killAfter, static_cast<long long>(results.survivorRequestsAfterKill),
                    static_cast<long long>(results.survivorErrorsAfterKill));
        consistent = consistent && results.survivorErrorsAfterKill == 0 && results.survivorRequestsAfterKill > 0;
    }
    if (o.store == "sqlite:" + tempDb.string()) {
        for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(tempDb.string() + suffix);
    }
    // Errors of requests in flight at a kill or a failover are expected; everything else counts.
    auto errors = [](const std::vector<Figures>& runs) {
        int64_t n = 0;
        for (const Figures& f : runs) n += f.errors;
        return n;
    };
    const bool eventRow = results.killed || results.eventAt >= 0;
    int64_t unexpected = errors(results.bareRuns) + errors(results.getRuns) + results.withdrawalsFailed +
                         (eventRow ? errors(std::vector<Figures>(results.addRuns.begin(), results.addRuns.end() - 1))
                                   : errors(results.addRuns));
    return unexpected == 0 && consistent ? 0 : 1;
}
