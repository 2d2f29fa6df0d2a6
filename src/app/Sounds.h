#pragma once
// The game's sound effects ("pieceMove", "piecePlace", "win"), loaded from the WAV files of a
// folder and played through Qt, registered under their names with Periphery::Sound for as long
// as the bank lives. A missing file only leaves its name silent. The game has no music track:
// the settings' music switch is kept for one, and nothing here plays on the music channel.
#include <memory>
#include <string>
#include <vector>

class QSoundEffect;

namespace App {

class SoundBank {
public:
    static constexpr const char* kNames[] = {"pieceMove", "piecePlace", "win"};

    explicit SoundBank(const std::string& folder);
    ~SoundBank();
    SoundBank(const SoundBank&) = delete;
    SoundBank& operator=(const SoundBank&) = delete;

    // The names registered (those whose file exists).
    const std::vector<std::string>& Registered() const { return _registered; }

private:
    std::vector<std::unique_ptr<QSoundEffect>> _effects;
    std::vector<std::string> _registered;
};

}  // namespace App
