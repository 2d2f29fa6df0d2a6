#pragma once
// What the app calls to bring the framework up: the deployment values, then the cloud
// function client and, after every other package controller exists, the loading pipeline
// (it collects the controllers present when it is created).
#include <map>
#include <string>

#include "framework/TorvanAWSController.h"
#include "framework/TorvanLoading.h"
#include "rules/Result.h"
#include "runtime/Scene.h"

namespace Torvan {

// The "backend" section of the scene file (default: assets/scene.json), then the CHESSPUZZLE_*
// environment, then `overrides` by command-line name ("backend", "api-base", ...; see
// BackendConfig::OverrideNames). A failure when the scene file cannot be read or an override
// name is unknown (the other values still apply).
Common::Result<> ConfigureBackend(const std::map<std::string, std::string>& overrides = {},
                             const std::string& sceneFile = std::string(CHESSPUZZLE_ASSETS_DIR) + "/scene.json");

// The cloud function client, set up from the current deployment values.
TorvanAWSController* AddCloudClient(Runtime::Scene& scene);

// The loading pipeline for the current deployment values; it starts at once.
TorvanLoading* AddLoadingPipeline(Runtime::Scene& scene, Runtime::Template<> mustUpdatePopup = {},
                                  Runtime::Template<> gameOfflinePopup = {});

}  // namespace Torvan
