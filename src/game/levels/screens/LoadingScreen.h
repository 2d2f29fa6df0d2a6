#pragma once
#include <string>

#include "runtime/Math.h"
#include "runtime/Object.h"
#include "runtime/Ui.h"
#include "game/levels/screens/ScreenDeclarations.h"
#include "screens/GameScreen.h"

namespace Chess::Game {

// The start-up progress: a bar and the loading status. When loading stops on an error the
// status turns red; when the level list could not be had it also offers a retry.
class LoadingScreen : public GameScreen {
public:
    struct Parts {
        Runtime::Slider* loadingBar = nullptr;
        Runtime::Text* loadingStatus = nullptr;
        Runtime::GameObject* retryButton = nullptr;  // hidden until the level list fails
        Runtime::Color statusColor = Runtime::Color::White();
        Runtime::Color errorColor{0.88f, 0.33f, 0.33f, 1};
        std::string retryingText = "Loading levels";
    };
    explicit LoadingScreen(Parts parts) : _parts(std::move(parts)) {}

    void Retry();
    // Loading cannot be left: it ends by itself.
    bool HandleBack() override { return true; }

protected:
    void Start() override;

private:
    Parts _parts;
    // The level list failure is shown until the player retries.
    bool _levelsFailed = false;
};

// Builds the loading screen under `parent`, inactive until shown.
LoadingScreen* BuildLoadingScreen(const Torvan::Screens::Kit::Builder& b, Runtime::GameObject* parent,
                                  const ScreenValues& values);

}  // namespace Chess::Game
