#pragma once
// Deployment values of the backend: the HTTP API base (BackendApiBase), the configuration
// bucket and region, the service endpoints, the region table with its identity pool ids and
// the game's name. Read from the "backend" section of assets/scene.json, then overridden by
// the environment and the command line. None of them is a secret.
#include <optional>
#include <string>
#include <vector>

#include "framework/Record.h"
#include "rules/Result.h"

namespace Torvan {

enum class AWSRegion : int {
    EUWest1 = 0,
    EUWest2 = 1,
    EUWest3 = 2,
    EUCentral1 = 3,
    EUNorth1 = 4,
    USEast1 = 5,
    USEast2 = 6,
    USWest1 = 7,
    USWest2 = 8,
    APSouth1 = 9,
    APSoutheast1 = 10,
    APSoutheast2 = 11,
    APSoutheast3 = 12,
    APNortheast1 = 13,
    APNortheast2 = 14,
    APNortheast3 = 15,
};
// The AWS region code ("eu-west-2"), or empty for a value outside the table.
std::string RegionSystemName(AWSRegion region);

struct AWSConnection {
    std::string Key;
    std::string PoolId;
    AWSRegion RegionName = AWSRegion::EUWest2;
    TORVAN_RECORD(AWSConnection, Key, PoolId, RegionName)
};

struct BackendConfig {
    std::string gameName = "Chess";
    std::string apiBase;                          // BackendApiBase, without a trailing slash
    std::string configBucket = "gamename-publicdata";
    std::string configRegion = "eu-west-2";
    std::string configPrefix;                     // key prefix of the configuration object
    std::string s3Endpoint;                       // empty: AWS's virtual-hosted address; else path-style
    std::string cognitoEndpoint;                  // empty: AWS's address for the region
    std::string lambdaEndpoint;                   // empty: AWS's address for the region
    std::vector<AWSConnection> regions;
    std::string defaultRegion;
    TORVAN_RECORD(BackendConfig, gameName, apiBase, configBucket, configRegion, configPrefix, s3Endpoint,
                  cognitoEndpoint, lambdaEndpoint, regions, defaultRegion)

    // The values in use by this process.
    static BackendConfig& Current();

    // Reads the "backend" section of a scene file over the current values; a failure (and no
    // change) when the file or the section cannot be read.
    Common::Result<> LoadScene(const std::string& sceneFile);
    // Overrides from CHESSPUZZLE_BACKEND (all services at one address) and the
    // CHESSPUZZLE_* variables named in OverrideNames().
    void ApplyEnvironment();
    // One override by its command-line name ("api-base", "config-bucket", ...); false for an
    // unknown name.
    bool ApplyOverride(const std::string& name, const std::string& value);
    static const std::vector<std::string>& OverrideNames();
    // Points every service at one address (a reference backend): the HTTP API, path-style S3,
    // the Cognito and the Lambda endpoints.
    void PointAllAt(const std::string& baseUrl);

    // The address of the configuration object for `version`.
    std::string ConfigAddress(const std::string& bucket, const std::string& region, const std::string& prefix,
                              const std::string& version) const;
};

// The base address of the backend's HTTP API gateway.
inline std::string BackendApiBase() { return BackendConfig::Current().apiBase; }

}  // namespace Torvan
