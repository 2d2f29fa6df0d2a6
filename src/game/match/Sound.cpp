/*
 * Maps sound names to callbacks and runs them as the two switches allow. PlaySound finds the
 * entry, checks its channel's switch and calls the player; switching a channel off runs the stop
 * callbacks registered on it. Both go through RunGuarded, so a callback that throws is logged and
 * does not disturb the caller or the remaining stops.
 */
#include "game/match/Sound.h"

#include <exception>
#include <vector>

#include "framework/Prefs.h"
#include "runtime/Hub.h"
#include "runtime/Log.h"

namespace Periphery {

namespace {

using Prefs = Torvan::ThirdParties::Prefs;

void RunGuarded(const std::string& name, const Sound::Player& player) {
    try {
        player();
    } catch (const std::exception& e) {
        Runtime::LogError("Sound " + name + " failed: " + e.what());
    } catch (...) {
        Runtime::LogError("Sound " + name + " failed");
    }
}

}  // namespace

std::map<std::string, Sound::Entry>& Sound::Players() {
    // Built on first use, so static initialisers in other files can register sounds without
    // depending on initialisation order.
    static std::map<std::string, Entry> players;
    return players;
}

void Sound::Register(const std::string& name, Player player, Player stop, Channel channel) {
    if (!player) {
        Unregister(name);
        return;
    }
    // Replacing a name drops its earlier stop callback without calling it.
    Players()[name] = Entry{std::move(player), std::move(stop), channel};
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

bool Sound::ChannelOn(Channel channel) {
    return channel == Channel::Music ? MusicOn() : SoundOn();
}

void Sound::PlaySound(const std::string& name) {
    auto it = Players().find(name);
    if (it == Players().end() || !ChannelOn(it->second.channel)) return;
    // A copy: the player may register or remove sounds while it runs.
    Player player = it->second.play;
    RunGuarded(name, player);
}

bool Sound::SoundOn() {
    return Prefs::GetBool(kSoundOnKey, true);
}

bool Sound::MusicOn() {
    return Prefs::GetBool(kMusicOnKey, true);
}

void Sound::SetSoundOn(bool on) {
    Prefs::SetBool(kSoundOnKey, on);
    // The switch is stored before the stops run, so a stop callback that plays a sound on this
    // channel finds it already off.
    if (!on) StopChannel(Channel::Effects);
}

void Sound::SetMusicOn(bool on) {
    Prefs::SetBool(kMusicOnKey, on);
    if (!on) StopChannel(Channel::Music);
}

void Sound::StopChannel(Channel channel) {
    // Copies: a stopper may register or remove sounds while it runs.
    std::vector<std::pair<std::string, Player>> stops;
    for (const auto& [name, entry] : Players())
        if (entry.channel == channel && entry.stop) stops.emplace_back(name, entry.stop);
    for (const auto& [name, stop] : stops) RunGuarded(name, stop);
}

}  // namespace Periphery
