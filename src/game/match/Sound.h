#pragma once
// Sound effects by name. The app registers a player for each sound it has; playing a name
// that has no player does nothing (so headless runs and tests stay silent). Main thread only.
#include <functional>
#include <map>
#include <string>

namespace Periphery {

class Sound {
public:
    using Player = std::function<void()>;

    // Registers (or replaces) the player of a named sound; an empty player removes it.
    static void Register(const std::string& name, Player player);
    static void Unregister(const std::string& name);
    static void Clear();
    static bool Has(const std::string& name);

    // Plays the sound registered under the name; unknown names do nothing.
    static void PlaySound(const std::string& name);

private:
    static std::map<std::string, Player>& Players();
};

}  // namespace Periphery
