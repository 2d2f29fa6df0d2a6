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
#include "game/levels/LevelService.h"
#include "game/levels/Levels.h"
#include "game/match/BoardEvents.h"
#include "platform/KeyValueStore.h"
#include "platform/qt/QtHttp.h"
#include "runtime/Scene.h"
#include "server/ReferenceServer.h"

namespace {

using namespace Chess::Game;
using namespace Torvan;

size_t ShippedPackSize() {
    std::ifstream in(std::string(CHESSPUZZLE_ASSETS_DIR) + "/levels.json");
    return nlohmann::json::parse(in)["levels"].size();
}

class LevelBackend : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "levels";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) app = new QCoreApplication(argc, argv);
    }
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("chesspuzzle-levels-" + std::to_string(::getpid()) + "-" +
               std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        std::filesystem::create_directories(dir);
        Server::ServerOptions options;
        options.databasePath = (dir / "backend.sqlite").string();
        server = std::make_unique<Server::ReferenceServer>(options);
        ASSERT_EQ(server->Start(), "");
        http = std::make_unique<Platform::QtHttp>();
        Platform::SetHttp(http.get());
    }
    void TearDown() override {
        Platform::SetHttp(nullptr);
        http.reset();
        QCoreApplication::processEvents();
        server->Stop();
        BackendConfig::Current() = BackendConfig{};
        TestSupport::FrameworkState::ResetAll();
        Levels::Reset();
        BoardEvents::Reset();
        std::filesystem::remove_all(dir);
    }

    // One start of the game with the level service among its controllers; `during` runs on
    // the loaded service before the scene goes away.
    TorvanLoading::Outcome RunOnce(std::shared_ptr<Platform::KeyValueStore> store,
                                   const std::function<void(LevelService&)>& during) {
        TestSupport::FrameworkState::ResetAll();
        Levels::Reset();
        BoardEvents::Reset();
        LocalStore::Use(store);
        BackendConfig::Current() = BackendConfig{};
        EXPECT_EQ(ConfigureBackend({{"backend", server->BaseUrl()}}), "");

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

    static inline QCoreApplication* app = nullptr;
    std::filesystem::path dir;
    std::unique_ptr<Server::ReferenceServer> server;
    std::unique_ptr<Platform::QtHttp> http;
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
