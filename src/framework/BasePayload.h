#pragma once
// The base of every request payload, for the headers that declare payload records without
// sending them (framework/ServerCalls.h sends them).
#include <string>

#include "framework/Record.h"

namespace Torvan {

// Who is asking: the base of every request payload. The fields are filled when the payload
// is made, from the account and the app as they are at that moment.
struct BasePayload {
    std::string gameName;
    std::string UID;
    std::string FBid;
    bool guest = true;
    std::string loginType;
    std::string version;
    std::string geo;
    std::string platform = "Android";
    std::string IDFA;

    BasePayload();
    TORVAN_RECORD(BasePayload, gameName, UID, FBid, guest, loginType, version, geo, platform, IDFA)
};

}  // namespace Torvan
