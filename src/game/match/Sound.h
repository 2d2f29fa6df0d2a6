#pragma once
// Sound effects by name. The app registers a player for each sound it has; playing a name
// that has no player does nothing (so headless runs and tests stay silent). Main thread only.
//
// The player's two switches, sound and music, are kept in local storage ("soundOn" and
// "musicOn", on unless switched off) and read at every play, so a value written by any part of
// the game counts at once. A name registered on the music channel plays only while music is on;
// every other name only while sound is on. Switching a channel off stops what plays on it.
#include <functional>
#include <map>
#include <string>

namespace Periphery {

class Sound {
public:
    using Player = std::function<void()>;
    enum class Channel { Effects, Music };

    static constexpr const char* kSoundOnKey = "soundOn";
    static constexpr const char* kMusicOnKey = "musicOn";

    // Registers (or replaces) the player of a named sound; an empty player removes it. `stop`
    // (may be empty) silences it when its channel is switched off.
    static void Register(const std::string& name, Player player, Player stop = {},
                         Channel channel = Channel::Effects);
    static void Unregister(const std::string& name);
    static void Clear();
    static bool Has(const std::string& name);

    // Plays the sound registered under the name, when its channel is on; unknown names do nothing.
    static void PlaySound(const std::string& name);

    static bool SoundOn();
    static void SetSoundOn(bool on);
    static bool MusicOn();
    static void SetMusicOn(bool on);

private:
    struct Entry {
        Player play;
        Player stop;
        Channel channel = Channel::Effects;
    };
    static std::map<std::string, Entry>& Players();
    static bool ChannelOn(Channel channel);
    static void StopChannel(Channel channel);
};

}  // namespace Periphery
