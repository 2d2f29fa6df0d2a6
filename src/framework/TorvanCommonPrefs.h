#pragma once
// Persistent framework flags.
#include <string>

namespace Torvan {

class TorvanCommonPrefs {
public:
    static bool HasRated();  // "UserHasRated", int, true when 1; default 0
    static void SetHasRated(bool value);
    static std::string AppleID();  // "AppleID", string; default empty
    static void SetAppleID(const std::string& value);
    static bool FirstLaunch();  // "FirstLaunch", int, true when 1; default 1
    static void SetFirstLaunch(bool value);
};

}  // namespace Torvan
