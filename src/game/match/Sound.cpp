#include "game/match/Sound.h"

#include <exception>

#include "runtime/Hub.h"
#include "runtime/Log.h"

namespace Periphery {

std::map<std::string, Sound::Player>& Sound::Players() {
    static std::map<std::string, Player> players;
    return players;
}

void Sound::Register(const std::string& name, Player player) {
    if (!player) {
        Unregister(name);
        return;
    }
    Players()[name] = std::move(player);
}

void Sound::Unregister(const std::string& name) {
    Players().erase(name);
}

void Sound::Clear() {
    Players().clear();
}

namespace {
// Tests start without sounds, as a fresh process does (Runtime::ResetStaticState).
const Runtime::StaticStateReset g_stateReset{&Sound::Clear};
}  // namespace

bool Sound::Has(const std::string& name) {
    return Players().count(name) != 0;
}

void Sound::PlaySound(const std::string& name) {
    auto it = Players().find(name);
    if (it == Players().end()) return;
    // A copy: the player may register or remove sounds while it runs.
    Player player = it->second;
    try {
        player();
    } catch (const std::exception& e) {
        Runtime::LogError("Sound " + name + " failed: " + e.what());
    } catch (...) {
        Runtime::LogError("Sound " + name + " failed");
    }
}

}  // namespace Periphery
