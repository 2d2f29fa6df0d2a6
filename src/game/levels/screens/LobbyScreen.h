#pragma once
#include <string>

#include "runtime/Hub.h"
#include "runtime/Object.h"
#include "runtime/Ui.h"
#include "game/levels/screens/ScreenDeclarations.h"
#include "screens/GameScreen.h"

namespace Chess::Game {

// The main menu. Every show, once loading is complete, raises the wallet's lobby-ready signal
// (its first-login welcome).
class LobbyScreen : public GameScreen {
public:
    LobbyScreen(Runtime::Text* counter, std::string moreGamesLink)
        : _counter(counter), _moreGamesLink(std::move(moreGamesLink)) {}
    // Opens the maker's developer page of the app store.
    void GoToMoreGames();

protected:
    void Awake() override;
    void OnShow() override;

private:
    void UpdateCounter();
    Runtime::Ref<Runtime::Text> _counter;
    std::string _moreGamesLink;
    bool _loaded = false;
};

// Builds the lobby under `parent`, inactive until shown.
LobbyScreen* BuildLobbyScreen(const Torvan::Screens::Kit::Builder& b, Runtime::GameObject* parent,
                              const ScreenValues& values);

}  // namespace Chess::Game
