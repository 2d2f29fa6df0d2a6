/*
 * Drives the wallet controller one step at a time, with both the backend's answers and the clock
 * in the test's hands. SetUp installs the fake server, builds the scene and the wallet in it and
 * ticks once; Start then initializes the controllers, hands over the settings and answers the
 * first request. Each request is kept with its callback, and no callback runs until the test calls
 * Reply, Fail or Answer, which go to the oldest waiting request. The clock moves only through Tick
 * and Run, so timed behaviour comes out the same on every run.
 */
#pragma once
// A scene with the wallet controller and its badge, over a scripted wallet backend: requests
// are recorded and answered by the test.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "framework/TorvanCommon.h"
#include "framework/TorvanEvents.h"
#include "framework/support/FrameworkReset.h"
#include "runtime/Scene.h"
#include "runtime/Ui.h"
#include "screens/Screens.h"
#include "wallet/Event.h"
#include "wallet/Juice.h"
#include "wallet/TorvanWalletController.h"
#include "wallet/WalletScene.h"

namespace WalletTest {

class FakeWalletServer final : public Torvan::IServerFunctions {
public:
    struct Request {
        std::string endpoint;
        nlohmann::json body;
        Torvan::Qualifier qualifier;
        std::function<void(const Torvan::ServerReply&)> done;
    };
    Torvan::ServerRequestType ServerFunctionType() const override { return Torvan::ServerRequestType::HTTP; }
    void Dispatch(const std::string& endpoint, const std::string&, const std::string& body,
                  std::function<void(const Torvan::ServerReply&)> done,
                  const Torvan::Qualifier& qualifier) override {
        // The body must be JSON, since parse throws on anything else; the second string argument
        // is dropped.
        requests.push_back(Request{endpoint, nlohmann::json::parse(body), qualifier, std::move(done)});
        // The queue holds indexes rather than pointers, because `requests` may move its elements
        // as it grows.
        pending.push_back(requests.size() - 1);
    }
    // Answers the oldest unanswered request.
    void Reply(const std::string& text) { Answer(Torvan::ServerReply{false, "", text}); }
    void Fail(const std::string& error) { Answer(Torvan::ServerReply{true, error, ""}); }
    void Answer(const Torvan::ServerReply& reply) {
        // A fatal assertion leaves only this function, so the calling test runs on after the
        // failure.
        ASSERT_FALSE(pending.empty()) << "no request is waiting";
        auto index = pending.front();
        pending.pop_front();
        if (requests[index].done) requests[index].done(reply);
    }
    // Looks at the newest request, answered or not, and gives an empty string when there is none
    // or it has no "requestType".
    std::string LastType() const {
        return requests.empty() ? "" : requests.back().body.value("requestType", "");
    }

    std::vector<Request> requests;
    std::deque<size_t> pending;

protected:
    bool ErrorCallbackOnSuccess() const override { return false; }
};

// A wallet reply with the given balance; the next win is possible at `nextWinTime`.
inline std::string WalletReply(double amount, int64_t serverTime = 1'000'000, int64_t nextWinTime = 0,
                               int amountPerWin = 10, const std::string& extra = "") {
    // `extra` is pasted in after the server time, so it must start with a comma, as in
    // `,"zebedeeSupported":true`. std::to_string writes 50 as 50.000000, which JSON reads as the
    // same number.
    return "{\"active\":true,\"currentAmount\":" + std::to_string(amount) +
           ",\"winConfig\":{\"amountPerWin\":" + std::to_string(amountPerWin) +
           ",\"nextWinTime\":" + std::to_string(nextWinTime) +
           "},\"withdrawMin\":100,\"serverTime\":" + std::to_string(serverTime) + extra + "}";
}

class WalletScene : public ::testing::Test {
protected:
    void SetUp() override {
        TestSupport::ResetAll();
        server = std::make_shared<FakeWalletServer>();
        Torvan::TorvanCommon::SetServerInterface(server);
        scene = std::make_unique<Runtime::Scene>(clock.AsClock());
        canvas = scene->CreateObject("Canvas");
        canvas->AddComponent<Runtime::UiRect>();
        canvas->AddComponent<Runtime::Canvas>();
        // `sceneValues` and `withOverride` are read here, so a test that changes them must do so
        // before SetUp.
        parts = Torvan::Wallet::AddWallet(*scene, canvas, sceneValues, withOverride);
        controller = parts.controller;
        source = scene->CreateObject("Source", canvas)->AddComponent<Runtime::UiRect>();
        source->SetAnchoredPosition({0, -400});
        Tick();
    }
    void TearDown() override {
        // The scene is destroyed before the framework is reset, so its components go while the
        // state they were built on still stands.
        scene.reset();
        TestSupport::ResetAll();
    }

    void Tick(double seconds = 1.0 / 60) {
        clock.Advance(seconds);
        scene->Tick();
    }
    // Steps in whole frames and may overshoot: 0.04 s is 2.4 frames, so three ticks run.
    void Run(double seconds) {
        for (double t = 0; t < seconds; t += 1.0 / 60) Tick();
    }
    // Starts the controller and answers the start-up "get" with `reply`.
    void Start(const std::string& reply = WalletReply(50)) {
        parts.screensWrapper->InitializeController();
        controller->InitializeController();
        // `settings` is read only here; a test may set it at any time between SetUp and Start.
        Torvan::TorvanCommon::SetGameSettings(settings);
        ASSERT_EQ(server->LastType(), "get");
        server->Reply(reply);
        Tick();
    }
    // A result of -1 means that nothing answered the question, which keeps it apart from a balance
    // of 0.
    float Shown() const { return Torvan::Wallet::Event::GetWalletAmount.AskOr(-1.0f); }
    // A fresh start showing 50, then a win asked to be credited (coins from `source`): `calls`
    // hears "record" or "none" for the reply, then "done".
    void RestartAndAskForAWin(std::vector<std::string>& calls) {
        TearDown();
        SetUp();
        Start(WalletReply(50));
        Torvan::Wallet::Event::SetWalletJuiceStartPosition(source, -1);
        // The request is left waiting for the test to answer. Both callbacks hold `calls` by
        // reference, so the vector must outlive them.
        Torvan::Wallet::Event::TryAddNextWinToWallet(
            [&calls](const std::string&, const Torvan::Wallet::OptResponse& r) {
                calls.push_back(r ? "record" : "none");
            },
            [&calls] { calls.push_back("done"); });
    }

    TestSupport::FrameworkState state;
    // Declared before the scene, which is built on this clock, so that the clock is destroyed
    // after it.
    Runtime::ManualClock clock;
    std::shared_ptr<FakeWalletServer> server;
    std::unique_ptr<Runtime::Scene> scene;
    Runtime::GameObject* canvas = nullptr;
    // These parts, like the raw pointers around them, belong to the current scene and must be read
    // again after a restart.
    Torvan::Wallet::WalletSceneParts parts;
    Torvan::Wallet::TorvanWalletController* controller = nullptr;
    Runtime::UiRect* source = nullptr;
    std::string settings = "{}";
    bool withOverride = false;
    Torvan::Wallet::WalletSceneValues sceneValues;  // what the wallet is built with
};

}  // namespace WalletTest
