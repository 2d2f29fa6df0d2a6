// The start-up pipeline end to end: the reference backend in this process on a loopback port,
// the Qt transport, two starts of the game against the same local store.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "framework/BackendConfig.h"
#include "framework/FrameworkStartup.h"
#include "framework/Prefs.h"
#include "framework/TorvanAWSController.h"
#include "framework/TorvanCommon.h"
#include "framework/TorvanEvents.h"
#include "framework/TorvanLoading.h"
#include "framework/support/FrameworkReset.h"
#include "framework/support/LoopbackBackend.h"
#include "platform/KeyValueStore.h"
#include "platform/qt/QtHttp.h"
#include "runtime/Scene.h"
#include "server/transport/ReferenceServer.h"

using namespace Torvan;

namespace {

// Reads the backend's database file directly through a read-only connection of its own. A file
// that cannot be opened or a query that fails gives an empty list, so the polling loop below
// simply tries again on its next pass.
std::vector<std::string> StoredDescriptions(const std::string& dbPath) {
    std::vector<std::string> out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite usually hands out a connection even when opening fails, and it has to be closed
        // too; closing a null one does nothing.
        sqlite3_close(db);
        return out;
    }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT description FROM events ORDER BY id", -1, &stmt, nullptr) == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            auto* text = sqlite3_column_text(stmt, 0);
            out.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
        }
    }
    // The statement must be finalized before the connection is closed, or the close is refused and
    // the connection leaks. After a failed prepare the pointer is null, which finalize accepts.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return out;
}

int Count(const std::vector<std::string>& list, const std::string& value) {
    return static_cast<int>(std::count(list.begin(), list.end(), value));
}

class Startup : public ::testing::Test {
protected:
    void SetUp() override {
        Server::ServerOptions options;
        // Start returns an error text, empty on success. A fatal failure in SetUp keeps the test
        // body from running without a server.
        ASSERT_EQ(backend.Start("startup", options), "");
    }
    void TearDown() override {
        backend.Stop();
    }

    // One start of the game: a fresh process state over the same local store. It runs until
    // loading has ended, the database id (asked for last) is stored, every controller has
    // finished and the backend holds the analytics records `arrived` waits for (the last sends
    // are on their way after loading), or 20 s have passed.
    TorvanLoading::Outcome RunOnce(std::shared_ptr<Platform::KeyValueStore> store, double* seconds,
                                   const std::function<bool(const std::vector<std::string>&)>& arrived) {
        // The reset puts an empty memory store in place, so the shared store has to be installed
        // after it; the other way round, the second start would lose what the first one saved. The
        // backend is not restarted between runs.
        TestSupport::ResetAll();
        LocalStore::Use(store);
        BackendConfig::Current() = BackendConfig{};
        EXPECT_EQ(ConfigureBackend({{"backend", backend.server->BaseUrl()}}).Error(), "");

        auto started = std::chrono::steady_clock::now();
        // Game time moves by 1/60 s per pass of the loop, whatever the real time is. The deadline
        // and the measured seconds use the steady clock instead.
        Runtime::ManualClock clock;
        Runtime::Scene scene(clock.AsClock());
        auto* awsController = AddCloudClient(scene);
        // One extra controller for set-up and one for after loading, so the run also shows that
        // both phases are reached.
        auto* setup = scene.CreateObject("SetupController")
                          ->AddComponent<TorvanPackageController>(InitializationTime::OnSetup);
        auto* late = scene.CreateObject("LateController")
                         ->AddComponent<TorvanPackageController>(InitializationTime::OnLoadComplete);
        auto* loading = AddLoadingPipeline(scene);

        // An error counts as finished, so a failed controller ends the wait early and shows up in
        // the status checks instead of using up the 20 s.
        auto finished = [](ControllerStatus status) {
            return status == ControllerStatus::Initialized || status == ControllerStatus::Error;
        };
        const std::string database = (backend.dir / "backend.sqlite").string();
        auto deadline = started + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            // Network replies are delivered through Qt's event loop, so without this call no
            // request would ever be answered. The 5 ms limit keeps the scene ticking under a
            // steady flow of events.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            clock.Advance(1.0 / 60);
            scene.Tick();
            // Only the first pass that sees loading completed stores the time, which is why
            // callers must pass in a value of 0. A null pointer skips the measurement.
            if (loading->GetOutcome() == TorvanLoading::Outcome::Completed && seconds && *seconds == 0) {
                *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            }
            // The database query stands last, so the file is only opened once all the cheaper
            // conditions hold.
            if (loading->GetOutcome() != TorvanLoading::Outcome::Running && !Prefs::GetString("DBID").empty() &&
                finished(awsController->Status()) && finished(setup->Status()) && finished(late->Status()) &&
                arrived(StoredDescriptions(database)))
                break;
        }
        // Copied into members because the scene and its controllers end with this call.
        awsStatus = awsController->Status();
        otherStatuses = {setup->Status(), late->Status()};
        // A timeout is not reported separately: loading that never ended returns Running, and
        // events that never arrived show up in the test's counts.
        return loading->GetOutcome();
    }
    ControllerStatus awsStatus = ControllerStatus::Pending;
    std::vector<ControllerStatus> otherStatuses;

    TestSupport::LoopbackBackend backend;
};

TEST_F(Startup, TwoStartsAgainstTheReferenceBackend) {
    // Passed to both runs, this stands for the device's local storage, which outlives the process.
    auto store = std::make_shared<Platform::MemoryKeyValueStore>();
    double firstSeconds = 0;
    // Waits for at least one of each, while the checks after the run ask for exactly one. A
    // duplicate therefore ends the wait but fails the test.
    auto firstStartRecorded = [](const std::vector<std::string>& stored) {
        return Count(stored, "Loading_Completed") >= 1 && Count(stored, "Lobby_Ready") >= 1;
    };
    ASSERT_EQ(RunOnce(store, &firstSeconds, firstStartRecorded), TorvanLoading::Outcome::Completed)
        << TorvanLoading::CurrentStatus;
    EXPECT_FALSE(TorvanLoading::Locked) << TorvanLoading::CurrentStatus;
    EXPECT_FLOAT_EQ(TorvanLoading::CurrentProgress(), 1.0f);
    EXPECT_EQ(awsStatus, ControllerStatus::Initialized);
    EXPECT_EQ(otherStatuses, (std::vector<ControllerStatus>{ControllerStatus::Initialized, ControllerStatus::Initialized}));
    const std::string country = store->GetString("Country").value_or("");
    const std::string dbid = store->GetString("DBID").value_or("");
    EXPECT_FALSE(country.empty());
    EXPECT_FALSE(dbid.empty());
    // The fallback of 1 makes a missing key fail here.
    EXPECT_EQ(store->GetInt("FirstLaunch").value_or(1), 0);
    auto events = StoredDescriptions((backend.dir / "backend.sqlite").string());
    EXPECT_EQ(Count(events, "Loading_Completed"), 1);
    EXPECT_EQ(Count(events, "Lobby_Ready"), 1);

    // An event batched at the end of the run stays in the store for the next start.
    TorvanEvents::RecordEvent(std::string("Lobby"), std::string("Left_Unsent"));
    // The first run's scene is gone, so no tick can send this event. If it were not in the store,
    // the second run would have nothing to deliver.
    ASSERT_TRUE(store->GetString("BatchedEvents").has_value());

    double secondSeconds = 0;
    auto secondStartRecorded = [](const std::vector<std::string>& stored) {
        // The database is kept between runs, so the counts add up: two completed loadings are one
        // from each start.
        return Count(stored, "Left_Unsent") >= 1 && Count(stored, "Loading_Completed") >= 2;
    };
    ASSERT_EQ(RunOnce(store, &secondSeconds, secondStartRecorded), TorvanLoading::Outcome::Completed)
        << TorvanLoading::CurrentStatus;
    // The second start must keep the identity stored by the first and not be given a new one.
    EXPECT_EQ(store->GetString("Country").value_or(""), country);
    EXPECT_EQ(store->GetString("DBID").value_or(""), dbid);
    events = StoredDescriptions((backend.dir / "backend.sqlite").string());
    // Exactly one, so the event left in the store was delivered and not sent twice.
    EXPECT_EQ(Count(events, "Left_Unsent"), 1);
    EXPECT_EQ(Count(events, "Loading_Completed"), 2);
    // The times are only printed; no check depends on how fast the machine is.
    std::printf("start-up to loading complete: first %.3f s, second %.3f s\n", firstSeconds, secondSeconds);
}

}  // namespace
