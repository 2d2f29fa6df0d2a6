#pragma once
// The operator's view of one server process in the Prometheus text format: requests by route and
// status and their latency, counted here; the store's retries, payouts by state, the last audit
// and the server's health, added by OperatorGauges when the page is written.
// The counters are per process and sharded, so that worker threads counting at once do not
// meet on one cache line.
#include <array>
#include <mutex>
#include <vector>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "server/domain/PlayerService.h"
#include "server/domain/wallet/PayoutAudit.h"
#include "server/store/Store.h"

namespace Torvan::Server {

class Metrics {
public:
    // The routes requests are counted under.
    enum class Route { Cognito, Lambda, Wallet, Feedback, Settings, Geo, Config, Static, Health, Ready, MetricsPage, Other };
    static constexpr size_t kRoutes = 12;

    // The one set of this process.
    static Metrics& Process();

    static Route Classify(std::string_view method, std::string_view path, bool hasAmzTarget);
    static const char* RouteName(Route route);

    void CountRequest(Route route, int status, double seconds);

    // The counters as exposition text (HELP, TYPE and samples, each line ended by "\n").
    std::string Text() const;

    // Latency bucket bounds in seconds (the last bucket is +Inf).
    static constexpr std::array<double, 14> kBuckets = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                                        0.1,    0.25,  0.5,    1,     2.5,   5,     10};
    // Statuses counted by their own label; any other is counted as "other".
    static constexpr std::array<int, 13> kStatuses = {200, 201, 204, 400, 401, 403, 404,
                                                      405, 413, 429, 500, 502, 503};

private:
    static constexpr size_t kShards = 16;
    struct alignas(64) Shard {
        std::array<std::array<std::atomic<uint64_t>, kStatuses.size() + 1>, kRoutes> requests{};
        std::array<std::array<std::atomic<uint64_t>, kBuckets.size() + 1>, kRoutes> buckets{};
        std::array<std::atomic<uint64_t>, kRoutes> microseconds{};
    };
    Shard& Mine();
    std::array<Shard, kShards> _shards{};
};

// The figures of /metrics that come from the store and the server, not from request counters.
class OperatorGauges {
public:
    void Audited(const PlayerService::Audit& audit, int64_t nowMs);
    // Appends them to `page`, the payouts read now (when the store cannot answer: the last
    // figures read).
    void Append(std::string& page, Store& store, bool storeUp, bool draining);

private:
    std::mutex _mutex;
    bool _audited = false;
    PlayerService::Audit _audit;
    int64_t _auditedAtMs = 0;
    std::vector<PayoutCount> _payouts;
    bool _payoutsRead = false;
};

// Appends one sample line: `name{labels} value`.
void AppendSample(std::string& out, std::string_view name, std::string_view labels, double value);
// Appends the HELP and TYPE lines of a metric.
void AppendHeader(std::string& out, std::string_view name, std::string_view type, std::string_view help);
// A label value with backslash, quote and line break escaped.
std::string LabelValue(std::string_view text);

}  // namespace Torvan::Server
