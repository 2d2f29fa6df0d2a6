// The start-up pipeline over a scripted transport: documents, gates, country, controller
// groups, counting, the error lock and the database id.
#include <gtest/gtest.h>

#include <stdexcept>

#include "framework/BackendConfig.h"
#include "framework/Prefs.h"
#include "framework/TorvanCommon.h"
#include "framework/TorvanEvents.h"
#include "framework/TorvanLoading.h"
#include "framework/support/FakeHttp.h"
#include "framework/support/FrameworkReset.h"
#include "runtime/Scene.h"

using namespace Torvan;
using TestSupport::FakeHttp;

namespace {

// A controller that completes when told (or at once), and can fail.
class Probe : public TorvanPackageController {
public:
    // The order vector is borrowed, so it must be alive whenever the controller starts.
    Probe(Torvan::InitializationTime time, std::vector<std::string>* order, bool completeAtOnce = true,
          bool throws = false)
        : TorvanPackageController(time), _order(order), _completeAtOnce(completeAtOnce), _throws(throws) {}
    void Finish() { CompleteInitialization(); }

protected:
    void Init() override {
        // The name is recorded before the throw or the completion, so the list shows which
        // controllers were started, even those that fail or stay unfinished.
        _order->push_back(Object().Name());
        if (_throws) throw std::runtime_error("boom");
        if (_completeAtOnce) CompleteInitialization();
    }

private:
    std::vector<std::string>* _order;
    bool _completeAtOnce;
    bool _throws;
};

// Drives the real pipeline frame by frame on a hand-moved clock, with HTTP answers made up by the
// responder. Tests add their controllers, start the pipeline, call Run and then look at the static
// loading state, the prefs and the recorded requests.
class Loading : public ::testing::Test {
protected:
    void SetUp() override {
        // The backend configuration is shared by the whole process, so it is put back to its
        // defaults both before and after each test.
        BackendConfig::Current() = BackendConfig{};
        BackendConfig::Current().PointAllAt("http://backend.test");
        config = R"({"isLive":true,"mustUpdate":false,"httpQualifier":"live"})";
        // The responder reads config when a request arrives, so a test may change the text after
        // SetUp. The routes under /live/ match only when the httpQualifier from the configuration
        // has made its way into the URL; other addresses get a 404.
        http.SetResponder([this](const Platform::HttpRequest& r) {
            if (r.url.find("/config") != std::string::npos) return FakeHttp::Reply(200, config);
            if (r.url.find("/live/GameSettings") != std::string::npos) return FakeHttp::Reply(200, R"({"a":1})");
            if (r.url.find("/live/geo") != std::string::npos) return FakeHttp::Reply(200, R"({"country":"NO"})");
            return FakeHttp::Reply(404, R"({"message":"no route"})");
        });
    }
    void TearDown() override { BackendConfig::Current() = BackendConfig{}; }

    // Add controllers before StartPipeline when they should count as steps: the total is already
    // checked right after the start, before the first frame.
    Probe* AddProbe(const std::string& name, Torvan::InitializationTime time, bool completeAtOnce = true,
                    bool throws = false) {
        return scene.CreateObject(name)->AddComponent<Probe>(time, &order, completeAtOnce, throws);
    }
    TorvanLoading* StartPipeline(std::string gameName = "Chess") {
        TorvanLoading::Options options;
        options.gameName = std::move(gameName);
        // The popups are bare named objects, so a test can tell which gate closed by looking the
        // name up in the scene.
        options.mustUpdatePopup = Runtime::Template<>([](Runtime::Scene& s, Runtime::GameObject*) {
            return s.CreateObject("MustUpdatePopup");
        });
        options.gameOfflinePopup = Runtime::Template<>([](Runtime::Scene& s, Runtime::GameObject*) {
            return s.CreateObject("OfflinePopup");
        });
        return scene.CreateObject("Loading")->AddComponent<TorvanLoading>(std::move(options));
    }
    // Frames with replies delivered between them, as the main thread would.
    void Run(int frames) {
        // Replies are pumped before the tick, so the pipeline sees them in the same frame. A
        // request sent during a tick is answered in the next round at the earliest, which is why
        // tests run several frames.
        for (int i = 0; i < frames; ++i) {
            http.Pump();
            clock.Advance(1.0 / 60);
            scene.Tick();
        }
    }

    TestSupport::FrameworkState state;
    FakeHttp http;
    Runtime::ManualClock clock;
    // The scene takes its clock from the member above, so clock has to stay declared before it.
    Runtime::Scene scene{clock.AsClock()};
    std::vector<std::string> order;
    std::string config;
};

TEST_F(Loading, RunsGroupsInOrderAndCompletes) {
    // The controllers are created out of running order on purpose: the expected Setup, During,
    // Late can then come only from their initialization time, not from creation order.
    AddProbe("Late", Torvan::InitializationTime::OnLoadComplete);
    AddProbe("During", Torvan::InitializationTime::DuringLoad);
    AddProbe("Setup", Torvan::InitializationTime::OnSetup);
    AddProbe("Manual", Torvan::InitializationTime::ManualInitialization);
    std::vector<std::string> steps;
    TorvanLoading::OnLoadingStep.Add([&] { steps.push_back(TorvanLoading::CurrentStatus); });
    std::vector<std::string> events;
    TorvanEvents::Subscribe([&](const EventData& e) { events.push_back(e.eventDescription.value_or("")); });

    auto* loading = StartPipeline();
    // Three steps belong to the pipeline itself, as the test without controllers shows, and each
    // of the four controllers adds one, the manual one included: 3 + 4 = 7.
    EXPECT_EQ(TorvanLoading::LoadingSteps, 7);
    Run(10);

    EXPECT_EQ(loading->GetOutcome(), TorvanLoading::Outcome::Completed);
    EXPECT_EQ(order, (std::vector<std::string>{"Setup", "During", "Late"}));
    EXPECT_TRUE(TorvanCommon::LoadingComplete());
    EXPECT_EQ(Prefs::GetString("Country"), "NO");
    // Manual is never initialised by the framework, so the bar stops short of full.
    EXPECT_EQ(TorvanLoading::StepsCompleted, 6);
    EXPECT_FLOAT_EQ(TorvanLoading::CurrentProgress(), 6.0f / 7.0f);
    // Step texts in the order shown (completions repeat the text on screen).
    steps.erase(std::unique(steps.begin(), steps.end()), steps.end());
    // Only neighbouring repeats were removed, so a text that came back after a different one would
    // still show up here as an extra entry.
    EXPECT_EQ(steps, (std::vector<std::string>{"Fetching Game Settings [1/2]...", "Fetching Game Settings [2/2]...",
                                               "Setting up controls..."}));
    EXPECT_NE(std::find(events.begin(), events.end(), "Loading_Completed"), events.end());
    // The HTTP qualifier of the configuration is in place.
    ASSERT_NE(TorvanCommon::TryGetServerFunctions(ServerRequestType::HTTP), nullptr);
    EXPECT_EQ(TorvanCommon::TryGetServerFunctions(ServerRequestType::HTTP)->GetQualifier(), "live");
    EXPECT_EQ(http.RequestsTo("/gamename-publicdata/config").size(), 1u);
}

TEST_F(Loading, NoControllersCompletesWithFullProgressAndStoredCountrySkipsGeo) {
    // With a country already stored the geo request is not sent, yet the total stays at 3 steps
    // and all of them complete, so progress still reaches exactly 1.
    Prefs::SetString("Country", "SE");
    auto* loading = StartPipeline();
    Run(5);
    EXPECT_EQ(loading->GetOutcome(), TorvanLoading::Outcome::Completed);
    EXPECT_EQ(TorvanLoading::LoadingSteps, 3);
    EXPECT_FLOAT_EQ(TorvanLoading::CurrentProgress(), 1.0f);
    EXPECT_TRUE(http.RequestsTo("/live/geo").empty());
}

TEST_F(Loading, GroupWaitsForLateCompletionCountingAnyStep) {
    // Slow starts but does not complete until Finish is called. Ten frames are far more than the
    // pipeline needs otherwise, so a Running outcome after them means it is held up by this one
    // controller.
    auto* slow = AddProbe("Slow", Torvan::InitializationTime::DuringLoad, false);
    AddProbe("After", Torvan::InitializationTime::DuringLoad);
    AddProbe("NextGroup", Torvan::InitializationTime::OnLoadComplete);
    auto* loading = StartPipeline();
    Run(10);
    EXPECT_EQ(loading->GetOutcome(), TorvanLoading::Outcome::Running);
    EXPECT_EQ(slow->Status(), ControllerStatus::Initializing);
    // Completing from outside Init is enough to release the group; two more frames then take the
    // pipeline through NextGroup to the end.
    slow->Finish();
    Run(2);
    EXPECT_EQ(loading->GetOutcome(), TorvanLoading::Outcome::Completed);
    EXPECT_EQ(order, (std::vector<std::string>{"Slow", "After", "NextGroup"}));
}

TEST_F(Loading, ThrowingControllerLocksTheScreenAndTheOthersStillInitialise) {
    // The exception from Init must stop at the framework: Broken ends in the Error status, while
    // Fine, in the same group, still gets its turn.
    AddProbe("Broken", Torvan::InitializationTime::DuringLoad, true, true);
    auto* fine = AddProbe("Fine", Torvan::InitializationTime::DuringLoad);
    int errors = 0;
    TorvanLoading::OnLoadingError.Add([&] { ++errors; });
    auto* loading = StartPipeline();
    Run(10);
    auto* broken = scene.Find("Broken")->GetComponent<Probe>();
    EXPECT_EQ(broken->Status(), ControllerStatus::Error);
    EXPECT_EQ(fine->Status(), ControllerStatus::Initialized);
    EXPECT_EQ(errors, 1);
    EXPECT_TRUE(TorvanLoading::Locked);
    EXPECT_EQ(TorvanLoading::CurrentStatus, "Failed to initialize: Broken");
    EXPECT_EQ(loading->GetOutcome(), TorvanLoading::Outcome::Running);  // waits without end
    // Locked: later steps, errors and completions are ignored.
    int before = TorvanLoading::StepsCompleted;
    // The first error owns the screen. Neither another error nor another step may replace its
    // text, and the error event does not fire again.
    TorvanLoading::PushLoadingStep("later");
    TorvanLoading::PushLoadingError("second");
    TorvanLoading::CompleteStep();
    EXPECT_EQ(TorvanLoading::CurrentStatus, "Failed to initialize: Broken");
    EXPECT_EQ(TorvanLoading::StepsCompleted, before);
    EXPECT_EQ(errors, 1);
    // The exception's own text goes to the log, while the screen shows only the name of the failed
    // object.
    EXPECT_TRUE(state.Logged("boom"));
}

TEST_F(Loading, Gates) {
    struct Case {
        const char* config;
        TorvanLoading::Outcome outcome;
        const char* popup;
    };
    // The first case sets both conditions, which pins their order: the update gate is checked
    // before the offline gate. The last one is valid JSON but a string, not an object, so no
    // configuration can be read from it.
    const Case cases[] = {
        {R"({"isLive":false,"mustUpdate":true})", TorvanLoading::Outcome::MustUpdate, "MustUpdatePopup"},
        {R"({"isLive":false})", TorvanLoading::Outcome::Offline, "OfflinePopup"},
        {R"("just text")", TorvanLoading::Outcome::InvalidConfig, nullptr},
    };
    for (const auto& c : cases) {
        // SetUp runs once for the whole test, while the loading state is static, so a lock or step
        // count left by one case would spill into the next without this reset.
        TestSupport::ResetAll();
        config = c.config;
        AddProbe("Ctl", Torvan::InitializationTime::DuringLoad);
        auto* loading = StartPipeline();
        Run(5);
        EXPECT_EQ(loading->GetOutcome(), c.outcome) << c.config;
        EXPECT_FALSE(TorvanCommon::LoadingComplete()) << c.config;
        if (c.popup) {
            EXPECT_NE(scene.Find(c.popup), nullptr) << c.config;
            // Looks for the other popup, the one that must not appear. The std::string makes this
            // a comparison of text rather than of pointers.
            EXPECT_EQ(scene.Find(c.popup == std::string("MustUpdatePopup") ? "OfflinePopup" : "MustUpdatePopup"),
                      nullptr);
        } else {
            EXPECT_TRUE(TorvanLoading::Locked);
            EXPECT_EQ(TorvanLoading::CurrentStatus, "Invalid game configuration");
        }
        // Clears the scene so that a popup from this case is not found in the next one. The loop
        // walks a copy of the root list, so it stays valid even if Destroy changes the original.
        for (auto* root : std::vector<Runtime::GameObject*>(scene.Roots())) scene.Destroy(root);
        order.clear();
    }
}

TEST_F(Loading, FetchErrorIsShownAndLoadingWaits) {
    // Only the configuration is refused here; everything else succeeds, so the error shown can
    // come from that request alone.
    http.SetResponder([](const Platform::HttpRequest& r) {
        if (r.url.find("/config") != std::string::npos) return FakeHttp::Reply(403, R"({"message":"denied"})");
        return FakeHttp::Reply(200, "{}");
    });
    auto* loading = StartPipeline();
    Run(5);
    // The message field of the reply becomes the text on screen, and the log has the same text
    // with a prefix. The outcome stays Running: a failed fetch has no outcome of its own here.
    EXPECT_EQ(TorvanLoading::CurrentStatus, "denied");
    EXPECT_TRUE(TorvanLoading::Locked);
    EXPECT_EQ(loading->GetOutcome(), TorvanLoading::Outcome::Running);
    EXPECT_TRUE(state.Logged("Failed to get game config: denied"));
}

TEST_F(Loading, DocumentsDeliveredBeforehandSkipTheFetch) {
    TorvanCommon::SetGameSettings("{}");
    // The configuration leaves out mustUpdate, and loading still completes, so a missing flag does
    // not close the update gate.
    TorvanCommon::SetGameConfig(R"({"isLive":true})");
    std::vector<std::string> steps;
    TorvanLoading::OnLoadingStep.Add([&] { steps.push_back(TorvanLoading::CurrentStatus); });
    auto* loading = StartPipeline();
    Run(3);
    EXPECT_EQ(loading->GetOutcome(), TorvanLoading::Outcome::Completed);
    EXPECT_TRUE(http.RequestsTo("/config").empty());
    EXPECT_TRUE(http.RequestsTo("GameSettings").empty());
    ASSERT_GE(steps.size(), 2u);
    // The step texts are still shown although neither document is requested, so listeners see the
    // same sequence either way.
    EXPECT_EQ(steps[1], "Fetching Game Settings [2/2]...");
}

TEST_F(Loading, EmptyGameNameStopsBeforeAnything) {
    EXPECT_FLOAT_EQ(TorvanLoading::CurrentProgress(), 0.0f);  // before the first step
    // An empty name ends the pipeline with its own outcome and a log line, before a single request
    // goes out.
    auto* loading = StartPipeline("");
    Run(3);
    EXPECT_EQ(loading->GetOutcome(), TorvanLoading::Outcome::NoGameName);
    EXPECT_TRUE(http.Requests().empty());
    EXPECT_TRUE(state.Logged("game name not set"));
}

TEST_F(Loading, OnLoadCompleteControllerCreatedAfterLoadingStartsAtOnce) {
    auto* loading = StartPipeline();
    Run(5);
    ASSERT_EQ(loading->GetOutcome(), TorvanLoading::Outcome::Completed);
    // The group for this time has already run, so nobody would come back for the newcomer. It has
    // to start while it is being added, which is why its status is checked without running another
    // frame.
    auto* late = AddProbe("Latecomer", Torvan::InitializationTime::OnLoadComplete);
    EXPECT_EQ(late->Status(), ControllerStatus::Initialized);
    late->InitializeController();  // a second call does nothing
    // A single entry shows that Init did not run again on the second call.
    EXPECT_EQ(order, std::vector<std::string>{"Latecomer"});
}

}  // namespace
