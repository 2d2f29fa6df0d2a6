/*
 * Runs start-up as one coroutine, started from Awake, that suspends frame by frame until callbacks
 * raise the flags or the step count it waits for. OnSettings and OnConfig may answer in either
 * order, and each sets its own flag. The status text, step count and lock are static, so code
 * without a pointer to this component can read and advance them. Whenever the routine stops early,
 * _outcome already holds the reason.
 */
#include "framework/TorvanLoading.h"

#include <algorithm>
#include <map>

#include "framework/BackendConfig.h"
#include "framework/Debug.h"
#include "framework/Prefs.h"
#include "framework/Settings.h"
#include "framework/TorvanDeviceChecker.h"
#include "framework/TorvanEvents.h"
#include "runtime/Scene.h"

namespace Torvan {

TorvanLoading::TorvanLoading(Options options) : _options(std::move(options)) {}

// Here, where the device checker is a complete type.
TorvanLoading::~TorvanLoading() = default;

float TorvanLoading::CurrentProgress() {
    if (LoadingSteps <= 0) return 0.0f;
    // The casts avoid integer division, which would give 0 until the last step: 3 of 8 steps is
    // 0.375.
    float progress = static_cast<float>(StepsCompleted) / static_cast<float>(LoadingSteps);
    return std::clamp(progress, 0.0f, 1.0f);
}

void TorvanLoading::PushLoadingStep(const std::string& step) {
    if (Locked) return;
    CurrentStatus = step;
    OnLoadingUpdate.Invoke();
    OnLoadingStep.Invoke();
}

void TorvanLoading::PushLoadingError(const std::string& error) {
    if (Locked) return;
    // Set before the signals, so a handler that pushes another message from inside Invoke is
    // ignored and the first error stays on screen.
    Locked = true;
    CurrentStatus = error;
    OnLoadingUpdate.Invoke();
    OnLoadingError.Invoke();
}

void TorvanLoading::CompleteStep() {
    if (Locked) return;
    // Counted before the signals, so a listener that reads CurrentProgress sees the new value.
    StepsCompleted += 1;
    OnLoadingUpdate.Invoke();
    OnLoadingStep.Invoke();
}

void TorvanLoading::Awake() {
    _controllers = GetScene().FindObjectsOfType<TorvanPackageController>(true);
    // OnSetup (-2) sorts before DuringLoad (-1); the stable sort keeps controllers with equal
    // times in the order the scene returned them.
    std::stable_sort(_controllers.begin(), _controllers.end(), [](auto* a, auto* b) {
        return static_cast<int>(a->InitializationTime()) < static_cast<int>(b->InitializationTime());
    });
    StartRoutine(Loading());
}

void TorvanLoading::OnSettings(const std::string&) {
    // Only the first of the two answers changes the text; the second finds the other flag set.
    if (!_configLoaded) PushLoadingStep("Fetching Game Settings [2/2]...");
    _settingsLoaded = true;
    // Added directly rather than through CompleteStep, so it raises no signal.
    StepsCompleted += 1;
}

void TorvanLoading::OnConfig(const std::string& text) {
    auto parsed = Json::Parse<BaseConfig>(text);
    // A document can parse and still hold no configuration, so both levels are tested before the
    // value is moved out below.
    if (!parsed || !*parsed) {
        // Without a readable configuration the gates cannot be decided: say so and stop.
        Debug::Log("[TorvanLoading] Invalid game configuration: " +
                       (parsed.Ok() ? std::string("empty document") : parsed.Error()),
                   LogLevel::Error);
        PushLoadingError("Invalid game configuration");
        // _configLoaded stays false on this path, so this outcome is what ends the wait in
        // Loading.
        _outcome = Outcome::InvalidConfig;
        return;
    }
    if (!_settingsLoaded) PushLoadingStep("Fetching Game Settings [2/2]...");
    _configLoaded = true;
    _baseConfig = std::move(*parsed);
    StepsCompleted += 1;
}

// Exceptions stop here, so the rest of the group still gets its turn. Only the first failure
// reaches the status text; later ones are just logged.
void TorvanLoading::SafeInitialize(TorvanPackageController* controller) {
    const std::string name = controller->Object().Name();
    Debug::Log("Initializing " + name, LogLevel::Message);
    try {
        controller->InitializeController();
    } catch (const std::exception& e) {
        Debug::Log("Failed to initialize " + name, LogLevel::Message);
        controller->_status = ControllerStatus::Error;
        PushLoadingError("Failed to initialize: " + name);
        Debug::Log(std::string(e.what()), LogLevel::Error);
    } catch (...) {
        Debug::Log("Failed to initialize " + name, LogLevel::Message);
        controller->_status = ControllerStatus::Error;
        PushLoadingError("Failed to initialize: " + name);
        Debug::Log("unknown error", LogLevel::Error);
    }
}

Runtime::Routine TorvanLoading::Loading() {
    StepsCompleted = 0;
    // The extra three are settings, configuration and country: with 5 controllers the total is 8.
    LoadingSteps = static_cast<int>(_controllers.size()) + 3;

    if (_options.gameName.empty()) {
        _outcome = Outcome::NoGameName;
        Debug::LogError("game name not set");
        co_return;
    }
    TorvanCommon::GameName = _options.gameName;
    TorvanEvents::InitUserInfo();
    _deviceChecker = std::make_unique<TorvanDeviceChecker>();
    _http = TorvanHTTP::Create();

    PushLoadingStep("Fetching Game Settings [1/2]...");
    TorvanCommon::GetGameSettings(Guard([this](const std::string& text) { OnSettings(text); }));
    TorvanCommon::GetGameConfig(Guard([this](const std::string& text) { OnConfig(text); }));
    if (_outcome == Outcome::InvalidConfig) co_return;

    // Captures nothing, since PushLoadingError is static, so it does not depend on this
    // component's lifetime.
    auto onError = [](const std::string& error) { PushLoadingError(error); };
    // Skipped when the answer has already arrived. No success callback is passed, because OnConfig
    // and OnSettings set the flags.
    if (!_configLoaded) Settings::LoadGameConfig(_options.configBucket, _options.configRegion, "", nullptr, onError);
    if (!_settingsLoaded) Settings::LoadGameSettings(ServerRequestType::HTTP, nullptr, onError);

    while (!(_configLoaded && _settingsLoaded)) {
        // Tested every frame, as an unreadable configuration may arrive after the check above.
        if (_outcome == Outcome::InvalidConfig) co_return;
        co_await Runtime::NextFrame();
    }

    // Tested before isLive, so a build that must update gets the update popup even while the game
    // is offline.
    if (_baseConfig->mustUpdate) {
        _outcome = Outcome::MustUpdate;
        _options.mustUpdatePopup.Instantiate(GetScene());
        co_return;
    }
    if (!_baseConfig->isLive) {
        _outcome = Outcome::Offline;
        _options.gameOfflinePopup.Instantiate(GetScene());
        co_return;
    }

    if (!Prefs::GetString("Country", "").empty()) {
        _gotCountry = true;
        StepsCompleted += 1;
    } else {
        std::string geo = _options.geoEndpoint.empty() ? BackendApiBase() + "/live/geo" : _options.geoEndpoint;
        TorvanCommon::CallServer<CountryResponse>(
            ServerRequestType::HTTP, geo, BasePayload(),
            TypedCallback<CountryResponse>(
                Guard([this](const std::string& error, const std::optional<CountryResponse>& response) {
                    if (error.empty() && response) {
                        Prefs::SetString("Country", response->country);
                        TorvanEvents::SetAccountInfo(std::nullopt, response->country, std::nullopt);
                    }
                    // Set on failure too, so a failed lookup does not hold up loading; with
                    // nothing stored, the next start asks again.
                    _gotCountry = true;
                    StepsCompleted += 1;
                })));
    }
    while (!_gotCountry) co_await Runtime::NextFrame();

    std::map<int, std::vector<TorvanPackageController*>> groups;
    for (auto* controller : _controllers) {
        auto time = controller->InitializationTime();
        // Controllers already started elsewhere are left out, since the target below counts one
        // step for each group member.
        if ((time == InitializationTime::OnSetup || time == InitializationTime::DuringLoad) &&
            controller->Status() == ControllerStatus::Pending) {
            groups[static_cast<int>(time)].push_back(controller);
        }
    }
    for (auto& [time, group] : groups) {
        // Taken before initialising, because a controller may finish inside SafeInitialize. With 3
        // steps done and a group of 2 the target is 5; computed afterwards, it would count
        // finished steps twice.
        const int target = StepsCompleted + static_cast<int>(group.size());
        PushLoadingStep("Setting up controls...");
        for (auto* controller : group) SafeInitialize(controller);
        while (StepsCompleted < target) co_await Runtime::NextFrame();
    }

    TorvanCommon::SetLoadingComplete(true);
    _outcome = Outcome::Completed;
    TorvanEvents::RecordEvent(std::string("Loading"), std::string("Loading_Completed"));

    // Nothing waits for this answer: the outcome is already Completed, and a failure leaves the
    // key empty for the next start.
    if (Prefs::GetString("DBID", "").empty()) {
        TorvanCommon::CallServer<DBIDResponse>(
            ServerRequestType::AWS, _options.getDbidLambda, BasePayload(),
            TypedCallback<DBIDResponse>([](const std::string& error, const std::optional<DBIDResponse>& response) {
                if (!error.empty() || !response) return;
                Prefs::SetString("DBID", response->DBID);
                TorvanEvents::SetAccountInfo(std::nullopt, std::nullopt, response->DBID);
            }));
    }
}

// Resets the static values only; flags and outcome belong to each instance.
void TorvanLoading::ResetForTests() {
    CurrentStatus.clear();
    LoadingSteps = 0;
    StepsCompleted = 0;
    Locked = false;
}

namespace {
// Tests start from the state of a fresh start (Runtime::ResetStaticState).
const Runtime::StaticStateReset g_stateReset{&TorvanLoading::ResetForTests};
}  // namespace

}  // namespace Torvan

// The hubs, defined once here rather than in every file that includes the header.
namespace Torvan {

Runtime::Signal<> TorvanLoading::OnLoadingUpdate{"TorvanLoading.OnLoadingUpdate"};
Runtime::Signal<> TorvanLoading::OnLoadingStep{"TorvanLoading.OnLoadingStep"};
Runtime::Signal<> TorvanLoading::OnLoadingError{"TorvanLoading.OnLoadingError"};

}  // namespace Torvan
