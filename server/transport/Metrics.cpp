/*
 * Counts requests per route, status and latency, and writes those counts and the operator's gauges
 * as Prometheus text. Counting adds to atomics in a shard chosen by thread; nothing is summed
 * until Text() walks the shards, so the cost falls on the reader of the page. OperatorGauges keeps
 * the last audit and the last payout figures under one mutex and appends them to a page the caller
 * has already begun. Both build their output from the same header and sample helpers.
 */
#include "server/transport/Metrics.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <thread>

namespace Torvan::Server {

// The function-local static is built on the first call, and the language makes that safe when
// several threads arrive at once.
Metrics& Metrics::Process() {
    static Metrics metrics;
    return metrics;
}

// The first match wins, so the order of the tests matters: GET "/static/a.json" counts as Static,
// not Config, and a path under the functions prefix that ends in "/wallet" counts as Lambda. Raw
// paths never become labels, which keeps the number of series fixed whatever clients ask for.
Metrics::Route Metrics::Classify(std::string_view method, std::string_view path, bool hasAmzTarget) {
    if (path == "/" && hasAmzTarget) return Route::Cognito;
    if (path.starts_with("/2015-03-31/functions/")) return Route::Lambda;
    if (path == "/health") return Route::Health;
    if (path == "/ready") return Route::Ready;
    if (path == "/metrics") return Route::MetricsPage;
    if (path == "/live/GameSettings") return Route::Settings;
    if (path == "/live/geo") return Route::Geo;
    if (path.starts_with("/static/")) return Route::Static;
    if (path.ends_with("/wallet")) return Route::Wallet;
    if (path.ends_with("/feedback")) return Route::Feedback;
    if (method == "GET" && path.ends_with(".json")) return Route::Config;
    return Route::Other;
}

const char* Metrics::RouteName(Route route) {
    // Indexed by the enum's value, so the names must stay in the order of Route, and a new route
    // needs a name here and a larger kRoutes.
    static const char* const kNames[kRoutes] = {"cognito", "lambda", "wallet", "feedback", "settings", "geo",
                                                "config",  "static", "health", "ready",    "metrics",  "other"};
    return kNames[static_cast<size_t>(route)];
}

Metrics::Shard& Metrics::Mine() {
    // Hashed once per thread and then reused. Two threads may land on the same shard, so the
    // counters in it still have to be atomic.
    static thread_local size_t shard = std::hash<std::thread::id>{}(std::this_thread::get_id()) % kShards;
    return _shards[shard];
}

void Metrics::CountRequest(Route route, int status, double seconds) {
    Shard& shard = Mine();
    const size_t r = static_cast<size_t>(route);
    // A status not in the list leaves s at kStatuses.size(), the extra last slot: 418 goes to
    // index 13, shown as "other".
    size_t s = 0;
    while (s < kStatuses.size() && kStatuses[s] != status) ++s;
    shard.requests[r][s].fetch_add(1, std::memory_order_relaxed);
    // Finds the first bound not below the duration: 0.003 s passes 0.0005, 0.001 and 0.0025 and
    // stops at index 3 (0.005). A duration equal to a bound belongs to it, as "le" requires; above
    // 10 s the index is 14, the +Inf slot.
    size_t b = 0;
    while (b < kBuckets.size() && seconds > kBuckets[b]) ++b;
    shard.buckets[r][b].fetch_add(1, std::memory_order_relaxed);
    // Whole microseconds let the sum be an integer atomic: 0.0031 s adds 3100. A negative duration
    // counts as 0, since the cast to unsigned would otherwise turn it into a huge number.
    shard.microseconds[r].fetch_add(static_cast<uint64_t>(std::llround(std::max(0.0, seconds) * 1e6)),
                                    std::memory_order_relaxed);
}

std::string LabelValue(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\\' || c == '"') {
            out.push_back('\\');
            out.push_back(c);
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// `labels` goes in as it is, so callers must have quoted and escaped the values; when empty, the
// braces are left out.
void AppendSample(std::string& out, std::string_view name, std::string_view labels, double value) {
    out.append(name);
    if (!labels.empty()) out.append("{").append(labels).append("}");
    char number[64];
    // Whole numbers are printed in full because %.9g would round them: 12345678901 would come out
    // as 1.23456789e+10.
    if (value == std::floor(value) && std::fabs(value) < 1e15) {
        std::snprintf(number, sizeof number, " %.0f\n", value);
    } else {
        std::snprintf(number, sizeof number, " %.9g\n", value);
    }
    out.append(number);
}

void AppendHeader(std::string& out, std::string_view name, std::string_view type, std::string_view help) {
    out.append("# HELP ").append(name).append(" ").append(help).append("\n");
    out.append("# TYPE ").append(name).append(" ").append(type).append("\n");
}

std::string Metrics::Text() const {
    std::string out;
    out.reserve(16 * 1024);
    // Adds one counter over all shards. Threads keep counting meanwhile, so the page is not a
    // snapshot of a single instant.
    auto sum = [&](auto pick) {
        uint64_t total = 0;
        for (const Shard& shard : _shards) total += pick(shard).load(std::memory_order_relaxed);
        return static_cast<double>(total);
    };
    AppendHeader(out, "chesspuzzle_requests_total", "counter", "Requests answered, by route and status.");
    for (size_t r = 0; r < kRoutes; ++r) {
        for (size_t s = 0; s <= kStatuses.size(); ++s) {
            double count = sum([&](const Shard& shard) -> const std::atomic<uint64_t>& { return shard.requests[r][s]; });
            if (count == 0) continue;
            std::string code = s < kStatuses.size() ? std::to_string(kStatuses[s]) : "other";
            AppendSample(out, "chesspuzzle_requests_total",
                         std::string("route=\"") + RouteName(static_cast<Route>(r)) + "\",code=\"" + code + "\"",
                         count);
        }
    }
    AppendHeader(out, "chesspuzzle_request_duration_seconds", "histogram",
                 "Time from a request's arrival to its answer, by route.");
    for (size_t r = 0; r < kRoutes; ++r) {
        const std::string route = std::string("route=\"") + RouteName(static_cast<Route>(r)) + "\"";
        // Stored buckets are disjoint but the format wants running totals: one request in the
        // 0.005 bucket and two in 0.025 print as 1, 1 (for 0.01) and 3.
        double cumulative = 0;
        for (size_t b = 0; b <= kBuckets.size(); ++b) {
            cumulative += sum([&](const Shard& shard) -> const std::atomic<uint64_t>& { return shard.buckets[r][b]; });
            char bound[32];
            if (b < kBuckets.size()) {
                std::snprintf(bound, sizeof bound, "%g", kBuckets[b]);
            } else {
                std::snprintf(bound, sizeof bound, "+Inf");
            }
            // The total never falls, so only the empty buckets before the first hit are dropped;
            // +Inf is printed even at 0.
            if (cumulative == 0 && b < kBuckets.size()) continue;  // routes never asked stay short
            AppendSample(out, "chesspuzzle_request_duration_seconds_bucket", route + ",le=\"" + bound + "\"",
                         cumulative);
        }
        double micros = sum([&](const Shard& shard) -> const std::atomic<uint64_t>& { return shard.microseconds[r]; });
        AppendSample(out, "chesspuzzle_request_duration_seconds_sum", route, micros / 1e6);
        // Reusing the running total keeps the count equal to the +Inf bucket even while requests
        // are being counted.
        AppendSample(out, "chesspuzzle_request_duration_seconds_count", route, cumulative);
    }
    return out;
}

// The fields change together under the lock, so a page never pairs one audit's figures with
// another's time.
void OperatorGauges::Audited(const PlayerService::Audit& audit, int64_t nowMs) {
    std::lock_guard lock(_mutex);
    _audited = true;
    _audit = audit;
    _auditedAtMs = nowMs;
}

void OperatorGauges::Append(std::string& page, Store& store, bool storeUp, bool draining) {
    std::lock_guard lock(_mutex);
    try {
        // If the count throws, neither this assignment nor the flag below takes effect, so earlier
        // figures survive.
        _payouts = CountPayouts(store);
        _payoutsRead = true;
    } catch (const SqlError&) {
        // The store is away: the last figures stay, the up gauge says why they are old.
    }
    // Until one read has succeeded the payout metrics are left out, rather than shown as a
    // misleading 0.
    const bool payoutsKnown = _payoutsRead;
    const Store::Counters retries = store.Retries();
    AppendHeader(page, "chesspuzzle_store_retries_total", "counter",
                 "Store transactions run again: lost a race (conflict) or lost the database (connection).");
    AppendSample(page, "chesspuzzle_store_retries_total", "reason=\"conflict\"", static_cast<double>(retries.conflictRetries));
    AppendSample(page, "chesspuzzle_store_retries_total", "reason=\"connection\"",
                 static_cast<double>(retries.connectionRetries));
    AppendHeader(page, "chesspuzzle_store_commit_checks_total", "counter",
                 "Writes whose commit was cut off by a lost connection, looked up before running them again.");
    AppendSample(page, "chesspuzzle_store_commit_checks_total", "found=\"committed\"",
                 static_cast<double>(retries.foundCommitted));
    AppendSample(page, "chesspuzzle_store_commit_checks_total", "found=\"not_committed\"",
                 static_cast<double>(retries.foundNotCommitted));
    AppendHeader(page, "chesspuzzle_store_up", "gauge", "1 when the store can take writes.");
    AppendSample(page, "chesspuzzle_store_up", "", storeUp ? 1 : 0);
    AppendHeader(page, "chesspuzzle_draining", "gauge", "1 once the server has been told to stop taking requests.");
    AppendSample(page, "chesspuzzle_draining", "", draining ? 1 : 0);
    if (payoutsKnown) {
        AppendHeader(page, "chesspuzzle_payouts", "gauge", "Payouts in the store by state (held: waiting for review).");
        for (const PayoutCount& c : _payouts)
            AppendSample(page, "chesspuzzle_payouts", "state=\"" + LabelValue(c.state) + "\"", static_cast<double>(c.count));
        AppendHeader(page, "chesspuzzle_payouts_amount", "gauge", "What the payouts of each state pay, in whole units.");
        for (const PayoutCount& c : _payouts)
            AppendSample(page, "chesspuzzle_payouts_amount", "state=\"" + LabelValue(c.state) + "\"",
                         static_cast<double>(c.amount));
        // Stays 0 when no payout is in that state, so this gauge is present even without a
        // matching row.
        int64_t held = 0;
        for (const PayoutCount& c : _payouts)
            if (c.state == "held") held = c.count;
        AppendHeader(page, "chesspuzzle_payouts_held", "gauge", "Payouts held for an operator's review.");
        AppendSample(page, "chesspuzzle_payouts_held", "", static_cast<double>(held));
    }
    if (_audited) {
        AppendHeader(page, "chesspuzzle_audit_ok", "gauge",
                     "1 when the last audit found every balance equal to its ledger.");
        // A result of -1, an audit that could not run, also gives 0 here.
        AppendSample(page, "chesspuzzle_audit_ok", "", _audit.mismatched == 0 ? 1 : 0);
        AppendHeader(page, "chesspuzzle_audit_mismatched", "gauge",
                     "Balances that differed from their ledger at the last audit (-1: it could not run).");
        AppendSample(page, "chesspuzzle_audit_mismatched", "", static_cast<double>(_audit.mismatched));
        AppendHeader(page, "chesspuzzle_audit_players", "gauge", "Players the last audit counted.");
        AppendSample(page, "chesspuzzle_audit_players", "", static_cast<double>(_audit.players));
        AppendHeader(page, "chesspuzzle_audit_timestamp_seconds", "gauge", "When the last audit ran.");
        // Integer division drops the milliseconds: 12999 becomes 12.
        AppendSample(page, "chesspuzzle_audit_timestamp_seconds", "", static_cast<double>(_auditedAtMs / 1000));
    }
}

}  // namespace Torvan::Server
