/*
 * Counts wins, cash-outs and watched ads from fired analytics events and answers statistic queries
 * for the message rules. A fired event is mapped to a statistic name, and Increase then raises the
 * lifetime total in local storage and its per-run twin in g_session. Each raise is announced with
 * the old and the new value, which is how the rules notice a crossed threshold.
 */
#include "messaging/PlayerStats.h"

#include <map>
#include <vector>

#include "framework/Prefs.h"
#include "framework/TorvanCommon.h"
#include "framework/TorvanEvents.h"

namespace Torvan::Messaging {

namespace {

bool g_started = false;
std::map<std::string, float> g_session;  // per-run values, by full name
std::vector<Runtime::Connection> g_connections;

// True when the name starts with the prefix: rfind from position 0 can match nowhere else.
bool IsSession(const std::string& prop) {
    return prop.rfind(PlayerStats::SessionPrefix, 0) == 0;
}

// The statistic each analytics description counts.
const char* CountedBy(const std::string& description) {
    if (description == "Sat_Collected") return "levelsWon";
    if (description == "Sat_Redemption") return "withdrawals";
    if (description == "RV_Watched" || description == "Inter_Watched") return "adsWatched";
    return nullptr;
}

void Raise(const std::string& prop, float from, float to) {
    TorvanCommon::OnStatValueIncreased.Invoke(prop, from, to);
}

}  // namespace

float PlayerStats::Value(const std::string& prop) {
    if (IsSession(prop)) {
        auto it = g_session.find(prop);
        return it == g_session.end() ? 0.0f : it->second;
    }
    return Prefs::GetFloat("stat_" + prop, 0.0f);
}

void PlayerStats::Increase(const std::string& prop, float by) {
    // Zero and negative amounts are dropped, so nothing is announced for them and a total never
    // falls here.
    if (by <= 0) return;
    float from = Value(prop);
    if (IsSession(prop)) {
        g_session[prop] = from + by;
    } else {
        Prefs::SetFloat("stat_" + prop, from + by);
    }
    Raise(prop, from, from + by);
}

void PlayerStats::Start() {
    if (g_started || !TorvanCommon::StatsEnabled()) return;
    g_started = true;
    g_connections.push_back(
        TorvanCommon::StatValue.Connect([](const std::string& prop) { return Value(prop); }));
    g_connections.push_back(TorvanCommon::StatsSessionPrefix.Connect([] { return SessionPrefix; }));
    g_connections.push_back(TorvanEvents::OnEventFired.Connect([](const EventData& event) {
        if (!event.eventDescription) return;
        if (const char* prop = CountedBy(*event.eventDescription)) {
            // With 4 wins stored, the first win of a run announces levelsWon 4 to 5, then
            // session_levelsWon 0 to 1.
            Increase(prop);
            Increase(SessionPrefix + prop);
        }
    }));
    // Set after the queries are connected, since a listener woken by OnStatsSet may read values at
    // once.
    TorvanCommon::GotStats = true;
    TorvanCommon::OnStatsSet.Invoke();
}

void PlayerStats::ResetForTests() {
    g_started = false;
    g_session.clear();
    g_connections.clear();
}

namespace {
const Runtime::StaticStateReset g_reset{&PlayerStats::ResetForTests};
}  // namespace

}  // namespace Torvan::Messaging
