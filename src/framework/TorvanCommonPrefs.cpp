/*
 * Reads and writes a few persistent values straight through Prefs, keeping no copy in memory.
 */
#include "framework/TorvanCommonPrefs.h"

#include "framework/Prefs.h"

namespace Torvan {

bool TorvanCommonPrefs::HasRated() {
    return Prefs::GetInt("UserHasRated", 0) == 1;
}
void TorvanCommonPrefs::SetHasRated(bool value) {
    Prefs::SetInt("UserHasRated", value ? 1 : 0);
}
std::string TorvanCommonPrefs::AppleID() {
    return Prefs::GetString("AppleID", "");
}
void TorvanCommonPrefs::SetAppleID(const std::string& value) {
    Prefs::SetString("AppleID", value);
}
bool TorvanCommonPrefs::FirstLaunch() {
    // A missing key counts as a first launch, so this stays true until SetFirstLaunch(false)
    // stores 0.
    return Prefs::GetInt("FirstLaunch", 1) == 1;
}
void TorvanCommonPrefs::SetFirstLaunch(bool value) {
    Prefs::SetInt("FirstLaunch", value ? 1 : 0);
}

}  // namespace Torvan
