// The wallet against the reference backend in this process: the start-up pipeline, the Qt
// transport and signed requests, as the game runs them.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "framework/Account.h"
#include "framework/BackendConfig.h"
#include "framework/FrameworkStartup.h"
#include "framework/Prefs.h"
#include "framework/TorvanCommon.h"
#include "framework/TorvanLoading.h"
#include "framework/support/FrameworkReset.h"
#include "framework/support/LoopbackBackend.h"
#include "platform/KeyValueStore.h"
#include "platform/qt/QtHttp.h"
#include "runtime/Scene.h"
#include "runtime/Ui.h"
#include "screens/Screens.h"
#include "server/domain/PlayerService.h"
#include "server/transport/ReferenceServer.h"
#include "wallet/Event.h"
#include "wallet/WalletScene.h"

using namespace Torvan;
using namespace Torvan::Wallet;

namespace {

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

class WalletBackend : public ::testing::Test {
protected:
    void SetUp() override {
        serverNow->store(NowMs());
        Server::ServerOptions options;
        auto now = serverNow;
        options.clock = [now] { return now->load(); };
        // These wins come from no game: credited without a proof, as for clients from before them.
        options.settingsOverrideJson = R"({"requireWinProof": false})";
        ASSERT_EQ(backend.Start("wallet", options), "");
    }
    void TearDown() override {
        scene.reset();
        TestSupport::ResetAll();
        backend.Stop();
    }

    void Frame() {
        // Qt delivers network replies through its event loop, so events are handled before the
        // tick, for about 5 ms at most. A reply that has arrived can then take effect in the same
        // frame.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        clock.Advance(1.0 / 60);
        scene->Tick();
    }
    // Runs frames until `done` or the wall-clock limit.
    bool RunUntil(const std::function<bool()>& done, double seconds = 20) {
        // The limit is measured in real time because the replies are real, although each frame
        // adds just 1/60 s of game time. The condition is tested after a frame, so at least one
        // frame runs even if it already holds.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            Frame();
            if (done()) return true;
        }
        return false;
    }

    // One start of the game over `store`: loading runs until the wallet has answered.
    void StartGame(std::shared_ptr<Platform::KeyValueStore> store) {
        scene.reset();
        TestSupport::ResetAll();
        LocalStore::Use(store);
        BackendConfig::Current() = BackendConfig{};
        ASSERT_EQ(ConfigureBackend({{"backend", backend.server->BaseUrl()}}).Error(), "");
        scene = std::make_unique<Runtime::Scene>(clock.AsClock());
        AddCloudClient(*scene);
        Runtime::GameObject* canvas = scene->CreateObject("Canvas");
        canvas->AddComponent<Runtime::UiRect>();
        canvas->AddComponent<Runtime::Canvas>();
        parts = AddWallet(*scene, canvas, WalletSceneValues{});
        source = scene->CreateObject("Board", canvas)->AddComponent<Runtime::UiRect>();
        auto* loading = AddLoadingPipeline(*scene);
        ASSERT_TRUE(RunUntil([&] {
            return loading->GetOutcome() != TorvanLoading::Outcome::Running &&
                   TorvanWalletController::GotInitialWallet;
        })) << TorvanLoading::CurrentStatus;
        ASSERT_EQ(loading->GetOutcome(), TorvanLoading::Outcome::Completed);
    }

    struct Win {
        // An empty error means success, so "unset" marks a credit that has not been answered yet.
        std::string error = "unset";
        bool done = false;
        double replySeconds = 0;  // wall clock, request to answer
        double seconds = 0;       // game time, answer to the end of the coin flight
    };
    // Wins one level as the reward controller does, and waits for the done callback.
    Win WinLevel() {
        auto win = std::make_shared<Win>();
        auto started = std::chrono::steady_clock::now();
        Event::SetWalletJuiceStartPosition(source, -1);
        Event::TryAddNextWinToWallet(
            [win](const std::string& error, const OptResponse&) { win->error = error; },
            [win] { win->done = true; });
        EXPECT_TRUE(RunUntil([&] { return win->error != "unset"; })) << "the credit was never answered";
        win->replySeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        double gameStart = scene->GetTime().TimeSinceStart();
        EXPECT_TRUE(RunUntil([&] { return win->done; })) << "the done callback never ran";
        win->seconds = scene->GetTime().TimeSinceStart() - gameStart;
        return *win;
    }
    float Shown() const { return Event::GetWalletAmount.AskOr(-1.0f); }
    // Lets the game clock and the server clock pass the win cooldown.
    void PassCooldown() {
        serverNow->fetch_add(31'000);
        // The game signs with the wall clock, to the second, and the backend accepts a signed
        // request that changes money once: a real player's next win is half a minute later, so
        // the two adds are never the same signed bytes. Here they would be within one second.
        const auto second = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
        std::this_thread::sleep_until(second + std::chrono::seconds(1));
        // In steps: the game clock caps a single frame's time.
        for (int i = 0; i < 31 * 4; ++i) {
            clock.Advance(0.25);
            scene->Tick();
        }
    }

    TestSupport::LoopbackBackend backend;
    std::shared_ptr<std::atomic<int64_t>> serverNow = std::make_shared<std::atomic<int64_t>>(0);
    // Declared before the scene, which takes its time from it, so it is destroyed after the scene.
    Runtime::ManualClock clock;
    std::unique_ptr<Runtime::Scene> scene;
    WalletSceneParts parts;
    Runtime::UiRect* source = nullptr;
    TestSupport::FrameworkState state;
};

TEST_F(WalletBackend, TwoWinsReachTheServersBalanceWithCoinsAndTheLedgerMatches) {
    auto store = std::make_shared<Platform::MemoryKeyValueStore>();
    StartGame(store);
    ASSERT_TRUE(TorvanWalletController::WalletEnabled);
    const std::string uid = Account::UID();
    ASSERT_FALSE(uid.empty());
    EXPECT_FLOAT_EQ(Shown(), static_cast<float>(backend.server->Players().Balance(uid)));
    const float start = Shown();

    Win first = WinLevel();
    EXPECT_EQ(first.error, "");
    EXPECT_FLOAT_EQ(Shown(), start + 10);
    EXPECT_FLOAT_EQ(Shown(), static_cast<float>(backend.server->Players().Balance(uid)));
    // One flight of ten coins matches the credit of 10; after the second win the total created is
    // 20.
    EXPECT_EQ(parts.spawner->Flights(), (std::vector<int>{10}));
    std::cout << "[ wallet ] first win: answered after " << first.replySeconds * 1000 << " ms, coins landed "
              << first.seconds << " s of game time later\n";

    PassCooldown();
    Win second = WinLevel();
    EXPECT_EQ(second.error, "");
    EXPECT_FLOAT_EQ(Shown(), start + 20);
    EXPECT_FLOAT_EQ(Shown(), static_cast<float>(backend.server->Players().Balance(uid)));
    EXPECT_EQ(parts.spawner->CoinsCreated(), 20);

    auto audit = backend.server->Players().RunAudit();
    EXPECT_EQ(audit.mismatched, 0);

    // A restart shows the same balance.
    StartGame(store);
    // The player is the same because the store is the same, and the server keeps the balance under
    // that id.
    EXPECT_EQ(Account::UID(), uid);
    EXPECT_FLOAT_EQ(Shown(), start + 20);
}

TEST_F(WalletBackend, AWinInsideTheCooldownIsNotReadyButStillLetsThePlayerGoOn) {
    StartGame(std::make_shared<Platform::MemoryKeyValueStore>());
    const std::string uid = Account::UID();
    Win first = WinLevel();
    ASSERT_EQ(first.error, "");
    const float afterFirst = Shown();
    // The server clock has not moved since the first win, however long the coins flew, since only
    // PassCooldown advances it. The credit is refused, yet the done callback must still run or the
    // player would be stuck on the level.
    Win early = WinLevel();
    EXPECT_EQ(early.error, "Win Not Ready");
    EXPECT_TRUE(early.done);
    EXPECT_FLOAT_EQ(Shown(), afterFirst);
    EXPECT_FLOAT_EQ(Shown(), static_cast<float>(backend.server->Players().Balance(uid)));
}

}  // namespace
