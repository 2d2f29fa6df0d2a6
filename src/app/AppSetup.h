#pragma once
// Start-up wiring shared by the executable and its tests.
#include <string>

namespace App {

// Routes the runtime's log and the chess code's engine log into the framework logger.
void RouteLogs();

// Makes the data folder (`--data-dir`, else Qt's application data location) the one every
// part of the game uses: the platform's data folder, the log file and the local store.
// Returns the folder, empty when none could be made (the game then keeps state in memory).
std::string SetUpDataFolder(const std::string& dataDirOption);

// The "app" section of assets/scene.json, as JSON text ("{}" when missing or unreadable).
std::string SceneValues(const std::string& section);

}  // namespace App
