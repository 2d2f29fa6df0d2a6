// The start-up pipeline against a backend that answers badly, one fault at a time: the game
// stays up, ends its loading with a clear state instead of waiting forever, keeps what it had
// stored from an earlier good start, and starts normally once the backend answers well again.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "framework/BackendConfig.h"
#include "framework/FrameworkStartup.h"
#include "framework/Prefs.h"
#include "framework/TorvanAWSController.h"
#include "framework/TorvanLoading.h"
#include "framework/support/FrameworkReset.h"
#include "framework/support/LoopbackBackend.h"
#include "hostile/HostileBackend.h"
#include "platform/KeyValueStore.h"
#include "platform/qt/QtHttp.h"
#include "runtime/Scene.h"
#include "server/transport/ReferenceServer.h"

using namespace Torvan;
using Hostile::Fault;
using Hostile::FaultKind;

namespace {

// Short enough that a stalled or trickling reply is abandoned quickly; long enough for the
// loopback backend.
constexpr int kStallMs = 700;
constexpr int kTransferMs = 2000;

class HostileStartup : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(loopback.Start("hostile", {},
                                 std::make_unique<Platform::QtHttp>(kStallMs, 8ll << 20, kTransferMs)),
                  "");
        backend = std::make_unique<Hostile::HostileBackend>(loopback.server->BaseUrl());
        ASSERT_EQ(backend->Start(), "");
    }
    void TearDown() override {
        loopback.StopClient();
        if (backend) backend->Stop();
        loopback.Stop();
        TestSupport::ResetAll();
    }

    // One start of the game over the store; frames until loading has ended or `seconds` passed.
    // With healWhenSettled the backend is healed once the fault has had its effect (the error
    // is shown, or loading went on and the faulty reply has been dealt with), and the run goes
    // on a little longer, so a start that is stuck on the fault shows that it stays put.
    TorvanLoading::Outcome RunOnce(std::shared_ptr<Platform::KeyValueStore> store, double seconds = 6,
                                   bool healWhenSettled = false) {
        using Clock = std::chrono::steady_clock;
        TestSupport::ResetAll();
        LocalStore::Use(store);
        BackendConfig::Current() = BackendConfig{};
        EXPECT_EQ(ConfigureBackend({{"backend", backend->BaseUrl()}}).Error(), "");
        Runtime::ManualClock clock;
        Runtime::Scene scene(clock.AsClock());
        AddCloudClient(scene);
        auto* loading = AddLoadingPipeline(scene);
        const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        std::optional<Clock::time_point> healAt, healedAt;
        while (Clock::now() < deadline) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            clock.Advance(1.0 / 60);
            scene.Tick();
            if (loading->GetOutcome() != TorvanLoading::Outcome::Running && !Prefs::GetString("DBID").empty())
                break;
            if (!healWhenSettled) continue;
            const auto now = Clock::now();
            if (!healAt) {
                if (TorvanLoading::Locked) {
                    healAt = now + std::chrono::milliseconds(300);
                } else if (loading->GetOutcome() != TorvanLoading::Outcome::Running &&
                           backend->FaultsServed() > 0) {
                    // The faulty reply may still be on its way in: give it the transport's limits.
                    healAt = now + std::chrono::milliseconds(kTransferMs + 300);
                }
            }
            if (healAt && !healedAt && now >= *healAt) {
                healedAt = now;
                statusAtHeal = TorvanLoading::CurrentStatus;
                backend->Heal();
            }
            if (healedAt && now - *healedAt > std::chrono::milliseconds(500)) break;
        }
        status = TorvanLoading::CurrentStatus;
        return loading->GetOutcome();
    }

    TestSupport::LoopbackBackend loopback;
    std::unique_ptr<Hostile::HostileBackend> backend;
    std::string status;
    std::string statusAtHeal;
};

struct FaultCase {
    const char* name;
    Fault fault;
    // The fault sits on a request that a start with stored values skips, so it runs on an
    // empty store: nothing the fault carries may be stored.
    bool freshStore = false;
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

class HostileStartupFault : public HostileStartup, public ::testing::WithParamInterface<FaultCase> {};

const FaultCase kFaults[] = {
    {"ConfigNotJson", {"config1.0.0.json", FaultKind::Body, 200, "{\"isLive\": tru"}},
    {"ConfigNotAnObject", {"config1.0.0.json", FaultKind::Body, 200, "[1,2,3]"}},
    {"ConfigWrongTypes",
     {"config1.0.0.json", FaultKind::Body, 200, R"({"isLive":"yes","mustUpdate":[],"updateLink":7})"}},
    {"Config500NoBody", {"config1.0.0.json", FaultKind::EmptyStatus, 500, ""}},
    {"ConfigTenMegabytes", {"config1.0.0.json", FaultKind::Huge, 200, ""}},
    {"ConfigNeverEnds", {"config1.0.0.json", FaultKind::Endless, 200, ""}},
    {"ConfigStalls", {"config1.0.0.json", FaultKind::Stall, 200, ""}},
    {"ConfigTrickles", {"config1.0.0.json", FaultKind::Trickle, 200, ""}},
    {"SettingsNotJson", {"/live/GameSettings", FaultKind::Body, 200, "<html>"}},
    {"SettingsStall", {"/live/GameSettings", FaultKind::Stall, 200, ""}},
    {"GeoWrongTypes", {"/live/geo", FaultKind::Body, 200, R"({"country":42})"}, true},
    {"GeoErrorMessage",
     {"/live/geo", FaultKind::Body, 200, R"({"errorMessage":"geo is down","country":"XX"})"},
     true},
    {"Geo500NoBody", {"/live/geo", FaultKind::EmptyStatus, 500, ""}, true},
    {"LambdaErrorMessageNested",
     {"GetDBIDForUser", FaultKind::Body, 200, R"({"DBID":"junk","data":{"errorMessage":"nested"}})"},
     true},
    {"LambdaErrorMessageNotText",
     {"GetDBIDForUser", FaultKind::Body, 200, R"({"errorMessage":42,"DBID":"junk"})"},
     true},
    {"LambdaErrorMessageAsString", {"GetDBIDForUser", FaultKind::Body, 200, R"("errorMessage")"}, true},
    {"LambdaDbidWrongType", {"GetDBIDForUser", FaultKind::Body, 200, R"({"DBID":{"a":1}})"}, true},
    {"Lambda500NoBody", {"GetDBIDForUser", FaultKind::EmptyStatus, 500, ""}, true},
    {"LambdaStalls", {"GetDBIDForUser", FaultKind::Stall, 200, ""}, true},
    {"LambdaTrickles", {"GetDBIDForUser", FaultKind::Trickle, 200, ""}, true},
};

// A good start stores the player's country and database id; a start against the faulty backend
// ends (no endless loading), keeps both, and the next good start completes as usual.
TEST_P(HostileStartupFault, EndsKeepsStoredStateAndRecovers) {
    const FaultCase& c = GetParam();
    auto store = std::make_shared<Platform::MemoryKeyValueStore>();
    std::string country, dbid;
    if (!c.freshStore) {
        ASSERT_EQ(RunOnce(store), TorvanLoading::Outcome::Completed) << status;
        country = store->GetString("Country").value_or("");
        dbid = store->GetString("DBID").value_or("");
        ASSERT_FALSE(country.empty());
        ASSERT_FALSE(dbid.empty());
    }

    backend->Arm(c.fault);
    const auto outcome = RunOnce(store, 8, true);
    EXPECT_GT(backend->FaultsServed(), 0) << "the fault was never hit";
    if (outcome != TorvanLoading::Outcome::Completed) {
        // Ended or held on the fault: the player is told why instead of watching a bar that
        // never moves. An error holds the loading screen (Locked) with its text.
        EXPECT_FALSE(status.empty()) << "loading stopped without telling the player why";
        if (outcome == TorvanLoading::Outcome::Running) {
            EXPECT_TRUE(TorvanLoading::Locked) << status;
            EXPECT_EQ(statusAtHeal, status) << "the error shown changed while held";
            EXPECT_EQ(status.rfind("Fetching", 0), std::string::npos) << "a normal step is shown: " << status;
        }
    }
    if (c.freshStore) {
        EXPECT_NE(store->GetString("DBID").value_or(""), "junk");
        EXPECT_NE(store->GetString("Country").value_or(""), "42");
    } else {
        EXPECT_EQ(store->GetString("Country").value_or(""), country);
        EXPECT_EQ(store->GetString("DBID").value_or(""), dbid);
    }

    backend->Heal();
    EXPECT_EQ(RunOnce(store), TorvanLoading::Outcome::Completed) << status;
    if (!c.freshStore) {
        EXPECT_EQ(store->GetString("DBID").value_or(""), dbid);
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, HostileStartupFault, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
