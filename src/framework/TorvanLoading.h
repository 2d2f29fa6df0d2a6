#pragma once
// The start-up pipeline: fetches the game settings and configuration, stops at the must-update
// or offline gate, resolves the player's country, initialises the package controllers of the
// scene in groups ordered by their initialisation time, then raises loading-complete, records
// "Loading_Completed" and asks the backend for the player's database id. Publishes a status
// text and a progress fraction for the loading screen; the first error locks both.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/Json.h"
#include "framework/TorvanCommon.h"
#include "framework/TorvanPackageController.h"
#include "runtime/Hub.h"
#include "runtime/Object.h"

namespace Torvan {

class TorvanDeviceChecker;
class TorvanHTTP;

struct DBIDResponse {
    std::string DBID;
    TORVAN_RECORD(DBIDResponse, DBID)
};

struct CountryResponse {
    std::string country;
    TORVAN_RECORD(CountryResponse, country)
};

class TorvanLoading : public Runtime::Component {
public:
    // Editor-set values.
    struct Options {
        std::string gameName;
        std::string configBucket = "gamename-publicdata";
        std::string configRegion = "eu-west-2";
        std::string getDbidLambda = "Framework-GetDBIDForUser";
        std::string geoEndpoint;  // empty: BackendApiBase + "/live/geo"
        Runtime::Template<> mustUpdatePopup;
        Runtime::Template<> gameOfflinePopup;
    };
    explicit TorvanLoading(Options options);
    ~TorvanLoading() override;

    // ---- process-wide state, read by the loading screen ----
    static inline std::string CurrentStatus;
    static Runtime::Signal<> OnLoadingUpdate;
    static Runtime::Signal<> OnLoadingStep;
    static Runtime::Signal<> OnLoadingError;
    static inline int LoadingSteps = 0;
    static inline int StepsCompleted = 0;
    static inline bool Locked = false;
    // StepsCompleted / LoadingSteps clamped to [0, 1]; 0 before the first step.
    static float CurrentProgress();

    static void PushLoadingStep(const std::string& step);
    static void PushLoadingError(const std::string& error);
    static void CompleteStep();
    static void OnControllerInitialized() { CompleteStep(); }

    // Where the routine ended, for tests and the app.
    enum class Outcome { Running, Completed, MustUpdate, Offline, InvalidConfig, NoGameName };
    Outcome GetOutcome() const { return _outcome; }
    const std::vector<TorvanPackageController*>& Controllers() const { return _controllers; }
    const std::optional<BaseConfig>& Config() const { return _baseConfig; }

    static void ResetForTests();

protected:
    void Awake() override;

private:
    Runtime::Routine Loading();
    void SafeInitialize(TorvanPackageController* controller);
    void OnConfig(const std::string& text);
    void OnSettings(const std::string& text);

    Options _options;
    std::optional<BaseConfig> _baseConfig;
    bool _configLoaded = false;
    bool _settingsLoaded = false;
    bool _gotCountry = false;
    std::vector<TorvanPackageController*> _controllers;
    Outcome _outcome = Outcome::Running;
    std::unique_ptr<TorvanDeviceChecker> _deviceChecker;
    std::shared_ptr<TorvanHTTP> _http;
};

}  // namespace Torvan
