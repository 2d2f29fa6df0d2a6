// The level catalogue against the reference backend in this process: the shipped pack
// arrives whole through the loading pipeline, and the level reached on this device goes back
// to the backend at the next start.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "framework/BackendConfig.h"
#include "framework/FrameworkStartup.h"
#include "framework/Prefs.h"
#include "framework/support/FrameworkReset.h"
#include "framework/support/LoopbackBackend.h"
#include "game/levels/LevelService.h"
#include "game/levels/Levels.h"
#include "game/match/BoardEvents.h"
#include "platform/KeyValueStore.h"
#include "platform/qt/QtHttp.h"
#include "runtime/Scene.h"
#include "server/transport/ReferenceServer.h"

namespace {

using namespace Chess::Game;
using namespace Torvan;

size_t ShippedPackSize() {
    std::ifstream in(std::string(CHESSPUZZLE_ASSETS_DIR) + "/levels.json");
    return nlohmann::json::parse(in)["levels"].size();
}

class LevelBackend : public ::testing::Test {
protected:
    void SetUp() override {
        Server::ServerOptions options;
        // The level a device reports is believed only while win proofs are off (for clients
        // from before them); with proofs only proven wins open levels.
        options.settingsOverrideJson = R"({"requireWinProof": false})";
        ASSERT_EQ(backend.Start("levels", options), "");
    }
    void TearDown() override {
        backend.Stop();
        TestSupport::ResetAll();
    }

    // One start of the game with the level service among its controllers; `during` runs on
    // the loaded service before the scene goes away.
    TorvanLoading::Outcome RunOnce(std::shared_ptr<Platform::KeyValueStore> store,
                                   const std::function<void(LevelService&)>& during) {
        TestSupport::ResetAll();
        LocalStore::Use(store);
        BackendConfig::Current() = BackendConfig{};
        EXPECT_EQ(ConfigureBackend({{"backend", backend.server->BaseUrl()}}).Error(), "");

        Runtime::ManualClock clock;
        Runtime::Scene scene(clock.AsClock());
        scene.MakeCurrent();
        AddCloudClient(scene);
        auto* service = scene.CreateObject("LevelService")->AddComponent<LevelService>();
        auto* loading = AddLoadingPipeline(scene);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline && loading->GetOutcome() == TorvanLoading::Outcome::Running) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            clock.Advance(1.0 / 60);
            scene.Tick();
        }
        EXPECT_EQ(service->Status(), ControllerStatus::Initialized);
        if (service->HasLevels()) during(*service);
        return loading->GetOutcome();
    }

    TestSupport::LoopbackBackend backend;
};

TEST_F(LevelBackend, ShippedPackArrivesWholeAndTheReachedLevelIsReportedNextStart) {
    auto store = std::make_shared<Platform::MemoryKeyValueStore>();
    const size_t packSize = ShippedPackSize();
    ASSERT_GT(packSize, 2u);
    ASSERT_EQ(RunOnce(store,
                      [&](LevelService& service) {
                          // Every shipped position loads: none is dropped.
                          EXPECT_EQ(service.LevelList().size(), packSize);
                          EXPECT_EQ(service.CurrentLevelIndex(), 1);
                          EXPECT_EQ(service.LevelList().back().Index, static_cast<int32_t>(packSize));
                          EXPECT_EQ(service.LevelList()[1].State, LevelState::Locked);
                          // Two wins on this device.
                          Levels::GetNextLevel();
                          EXPECT_EQ(Levels::GetNextLevel.Ask()->Index, 3);
                      }),
              TorvanLoading::Outcome::Completed)
        << TorvanLoading::CurrentStatus;
    EXPECT_EQ(store->GetInt("maxLevel").value_or(0), 3);

    int32_t reached = 0;
    ASSERT_EQ(RunOnce(store, [&](LevelService& service) { reached = service.CurrentLevelIndex(); }),
              TorvanLoading::Outcome::Completed)
        << TorvanLoading::CurrentStatus;
    EXPECT_EQ(reached, 3);
}

}  // namespace
