/*
 * Fills the shared BackendConfig from its sources, then creates the cloud client and the loading
 * pipeline from it. Both builders copy the values into their options, so ConfigureBackend must run
 * first; later changes do not reach options already passed on.
 */
#include "framework/FrameworkStartup.h"

#include "framework/BackendConfig.h"

namespace Torvan {

Common::Result<> ConfigureBackend(const std::map<std::string, std::string>& overrides,
                                  const std::string& sceneFile) {
    auto& config = BackendConfig::Current();
    // A failed load does not stop the work: the message is kept, and the environment and overrides
    // are still applied over the values already held.
    std::string error = config.LoadScene(sceneFile).Error();
    config.ApplyEnvironment();
    for (const auto& [name, value] : overrides) {
        if (!config.ApplyOverride(name, value)) {
            // Problems are gathered into one message, so a missing scene file and an unknown name
            // are both reported, separated by "; ".
            if (!error.empty()) error += "; ";
            error += "Unknown backend setting " + name;
        }
    }
    if (!error.empty()) return Common::Fail(error);
    return {};
}

TorvanAWSController* AddCloudClient(Runtime::Scene& scene) {
    const auto& config = BackendConfig::Current();
    TorvanAWSController::Options options;
    options.regions = config.regions;
    options.defaultRegion = config.defaultRegion;
    return scene.CreateObject("TorvanAWSController")->AddComponent<TorvanAWSController>(std::move(options));
}

TorvanLoading* AddLoadingPipeline(Runtime::Scene& scene, Runtime::Template<> mustUpdatePopup,
                                  Runtime::Template<> gameOfflinePopup) {
    const auto& config = BackendConfig::Current();
    TorvanLoading::Options options;
    options.gameName = config.gameName;
    options.configBucket = config.configBucket;
    options.configRegion = config.configRegion;
    options.mustUpdatePopup = std::move(mustUpdatePopup);
    options.gameOfflinePopup = std::move(gameOfflinePopup);
    return scene.CreateObject("TorvanLoading")->AddComponent<TorvanLoading>(std::move(options));
}

}  // namespace Torvan
