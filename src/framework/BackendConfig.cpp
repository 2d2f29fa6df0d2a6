/*
 * Holds the process's backend settings and lets several sources write over them. Each call
 * replaces values already there, so the order of calls decides which source wins. One table ties
 * an override name to its environment variable and string member, which keeps the environment
 * pass, the lookup by name and the list of names in step. The extra name "backend" points the API
 * and the service endpoints at one address.
 */
#include "framework/BackendConfig.h"

#include <cstdlib>

#include "framework/Json.h"
#include "runtime/Resources.h"

namespace Torvan {

namespace {

// Strips every slash at the end, so "host//" becomes "host" and "/" becomes empty; callers can
// then add their own "/" without doubling it.
std::string TrimTrailingSlash(std::string text) {
    while (!text.empty() && text.back() == '/') text.pop_back();
    return text;
}

// Command-line name -> environment variable and member.
struct OverrideRule {
    const char* name;
    const char* env;
    std::string BackendConfig::*member;
};

// A new row needs a std::string member; regions is a vector, so it cannot be set through this
// table.
const OverrideRule kOverrides[] = {
    {"game-name", "CHESSPUZZLE_GAME_NAME", &BackendConfig::gameName},
    {"api-base", "CHESSPUZZLE_API_BASE", &BackendConfig::apiBase},
    {"config-bucket", "CHESSPUZZLE_CONFIG_BUCKET", &BackendConfig::configBucket},
    {"config-region", "CHESSPUZZLE_CONFIG_REGION", &BackendConfig::configRegion},
    {"config-prefix", "CHESSPUZZLE_CONFIG_PREFIX", &BackendConfig::configPrefix},
    {"s3-endpoint", "CHESSPUZZLE_S3_ENDPOINT", &BackendConfig::s3Endpoint},
    {"cognito-endpoint", "CHESSPUZZLE_COGNITO_ENDPOINT", &BackendConfig::cognitoEndpoint},
    {"lambda-endpoint", "CHESSPUZZLE_LAMBDA_ENDPOINT", &BackendConfig::lambdaEndpoint},
    {"aws-region", "CHESSPUZZLE_AWS_REGION", &BackendConfig::defaultRegion},
};

}  // namespace

std::string RegionSystemName(AWSRegion region) {
    switch (region) {
        case AWSRegion::EUWest1: return "eu-west-1";
        case AWSRegion::EUWest2: return "eu-west-2";
        case AWSRegion::EUWest3: return "eu-west-3";
        case AWSRegion::EUCentral1: return "eu-central-1";
        case AWSRegion::EUNorth1: return "eu-north-1";
        case AWSRegion::USEast1: return "us-east-1";
        case AWSRegion::USEast2: return "us-east-2";
        case AWSRegion::USWest1: return "us-west-1";
        case AWSRegion::USWest2: return "us-west-2";
        case AWSRegion::APSouth1: return "ap-south-1";
        case AWSRegion::APSoutheast1: return "ap-southeast-1";
        case AWSRegion::APSoutheast2: return "ap-southeast-2";
        // The table names ap-northeast-1 for this entry too.
        case AWSRegion::APSoutheast3: return "ap-northeast-1";
        case AWSRegion::APNortheast1: return "ap-northeast-1";
        case AWSRegion::APNortheast2: return "ap-northeast-2";
        case AWSRegion::APNortheast3: return "ap-northeast-3";
    }
    return {};
}

BackendConfig& BackendConfig::Current() {
    static BackendConfig config;
    return config;
}

Common::Result<> BackendConfig::LoadScene(const std::string& sceneFile) {
    Common::Result<nlohmann::json> document = Runtime::Resources::ReadSceneFile(sceneFile);
    if (!document) return Common::Fail("Cannot read the scene file: " + document.Error());
    // The framework's codecs read the ordered flavour of JSON.
    const Json::Value parsed(*document);
    if (!parsed.contains("backend")) return Common::Fail(sceneFile + " has no \"backend\" section");
    // Reading into a copy keeps the current values whole if the section fails to convert partway
    // through.
    BackendConfig copy = *this;
    if (Common::Result<> read = Json::Read(parsed["backend"], copy); !read)
        return Common::Fail("Cannot read the \"backend\" section of " + sceneFile + ": " + read.Error());
    copy.apiBase = TrimTrailingSlash(copy.apiBase);
    *this = std::move(copy);
    return {};
}

void BackendConfig::ApplyEnvironment() {
    // The shared address goes first so that a variable for one service can still replace it. An
    // empty variable counts as unset.
    if (const char* all = std::getenv("CHESSPUZZLE_BACKEND"); all && *all) PointAllAt(all);
    for (const auto& rule : kOverrides) {
        if (const char* value = std::getenv(rule.env); value && *value) ApplyOverride(rule.name, value);
    }
}

bool BackendConfig::ApplyOverride(const std::string& name, const std::string& value) {
    if (name == "backend") {
        PointAllAt(value);
        return true;
    }
    for (const auto& rule : kOverrides) {
        if (name == rule.name) {
            // Only the API base is trimmed here; ConfigAddress trims the S3 endpoint when it uses
            // it. An empty value is stored too, which for s3Endpoint brings back the AWS address.
            this->*(rule.member) = rule.member == &BackendConfig::apiBase ? TrimTrailingSlash(value) : value;
            return true;
        }
    }
    return false;
}

const std::vector<std::string>& BackendConfig::OverrideNames() {
    static const std::vector<std::string> names = [] {
        // "backend" has no table row because it sets four members at once, so it is added by hand.
        std::vector<std::string> out{"backend"};
        for (const auto& rule : kOverrides) out.emplace_back(rule.name);
        return out;
    }();
    return names;
}

void BackendConfig::PointAllAt(const std::string& baseUrl) {
    std::string base = TrimTrailingSlash(baseUrl);
    apiBase = base;
    s3Endpoint = base;
    cognitoEndpoint = base;
    lambdaEndpoint = base;
}

std::string BackendConfig::ConfigAddress(const std::string& bucket, const std::string& region,
                                         const std::string& prefix, const std::string& version) const {
    // The prefix must bring its own separator: "live/" with version "7" gives "live/config7.json",
    // but "live" gives "liveconfig7.json".
    std::string key = prefix + "config" + version + ".json";
    // With an endpoint set, the bucket moves from the host name into the path and the region is
    // not used.
    if (!s3Endpoint.empty()) return TrimTrailingSlash(s3Endpoint) + "/" + bucket + "/" + key;
    return "https://" + bucket + ".s3." + region + ".amazonaws.com/" + key;
}

}  // namespace Torvan
