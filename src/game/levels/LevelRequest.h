#pragma once
// The level request sent to the "Chess-Core" cloud function: the base payload, the request
// type and the highest level reached on this device.
#include <cstdint>
#include <string>

#include "framework/Json.h"
#include "framework/Prefs.h"
#include "framework/ServerCalls.h"

namespace Chess::Game {

// Local key of the highest level index reached on this device.
inline constexpr const char* MaxLevelKey = "maxLevel";

struct LevelRequest : Torvan::BasePayload {
    std::string requestType = "levels";
    // Read when the record is made.
    int32_t lastLevel = Torvan::ThirdParties::Prefs::GetInt(MaxLevelKey, 1);
    TORVAN_RECORD_DERIVED(LevelRequest, Torvan::BasePayload, requestType, lastLevel)
};

}  // namespace Chess::Game
