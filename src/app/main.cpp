// chesspuzzle: the game. Opens a portrait window, or runs the same frame loop headless.
#include <QApplication>
#include <QImageWriter>
#include <QTemporaryDir>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>

#include "app/AppSetup.h"
#include "app/drivers/AutoPlayer.h"
#include "app/Backend.h"
#include "app/DesktopLaunchLinks.h"
#include "app/GameScene.h"
#include "app/drivers/ScenarioRunner.h"
#include "app/SingleInstance.h"
#include "app/Sounds.h"
#include "app/WalletLink.h"
#include "framework/Debug.h"
#include "framework/TorvanLoading.h"
#include "game/match/GameManager.h"
#include "platform/InstallReferrer.h"
#include "platform/Platform.h"
#include "platform/Review.h"
#include "platform/qt/GameHost.h"
#include "platform/qt/QtReview.h"
#include "platform/qt/QtServices.h"
#include "runtime/Scene.h"
#include "runtime/Time.h"
#include "screens/Screens.h"

int main(int argc, char** argv) {
    const auto processStart = std::chrono::steady_clock::now();
    CLI::App cli{"Chess Puzzle: checkmate the engine within the move limit."};
    bool headless = false;
    std::string screenshot;
    int frames = 0;
    std::string dataDir;
    cli.add_flag("--headless", headless, "Run the frame loop without a window (Qt's offscreen platform)");
    cli.add_option("--screenshot", screenshot, "Headless: write the last frame to this PNG file");
    cli.add_option("--frames", frames, "Headless: number of frames to run (default 60)")
        ->check(CLI::Range(1, 10000000));
    cli.add_option("--data-dir", dataDir,
                   "Folder for all local state (default: the user's application data folder)");
    std::string backendUrl;
    cli.add_option("--backend", backendUrl,
                   "Use the reference backend at this address (default: start one inside the game)");
    int autoplay = 0;
    cli.add_option("--autoplay", autoplay, "Headless: a solver plays white through this many levels")
        ->check(CLI::Range(1, 100000));
    std::string backendData;
    cli.add_option("--backend-data", backendData,
                   "The embedded backend's level pack and settings: a folder with levels.json and server/ "
                   "(default: the shipped ones)");
    std::vector<std::string> backendSettings;
    cli.add_option("--backend-settings", backendSettings,
                   "The embedded backend: a JSON file whose object is merged over its server settings "
                   "(repeat it: each is merged over the ones before)")
        ->check(CLI::ExistingFile);
    bool untilLobby = false;
    cli.add_flag("--until-lobby", untilLobby,
                 "Headless: stop once the lobby shows and print the time it took from the start");
    bool frameTimes = false;
    cli.add_flag("--frame-times", frameTimes,
                 "Headless: print the median and the worst frame time at the end");
    std::string scenarioFile, scenarioOut = ".";
    cli.add_option("--scenario", scenarioFile,
                   "Headless: play the steps of this scenario file; exit 0 when every expectation held");
    cli.add_option("--scenario-out", scenarioOut,
                   "Folder for the scenario's screenshots (default: the current folder)");
    std::string link;
    cli.add_option("--link", link, "Open the game with this launch link");
    std::string bridge;
    cli.add_option(
        "--bridge", bridge,
        "The WalletConnect bridge for new wallet links (default: the scene value; a bridge on this "
        "machine is started with the embedded backend)");
    std::vector<std::string> walletArgs;
    cli.add_option("--wallet-arg", walletArgs,
                   "An argument for the desktop wallet program (repeat it; --wallet-arg=--headless)");
    bool noAds = false;
    cli.add_flag("--no-ads", noAds, "Play without ads (and without the question about them)");
    // The desktop's link handler passes the link as the one plain argument (a .desktop entry's %u).
    std::string linkArgument;
    cli.add_option("link", linkArgument, "The launch link, as the desktop's link handler passes it");
    CLI11_PARSE(cli, argc, argv);
    if (!linkArgument.empty()) {
        if (!link.empty()) {
            std::cerr << "Give the launch link once: with --link or as the plain argument\n";
            return 2;
        }
        link = linkArgument;
    }
    if ((!screenshot.empty() || frames > 0 || autoplay > 0 || frameTimes || untilLobby ||
         !scenarioFile.empty()) &&
        !headless) {
        std::cerr << (!screenshot.empty() ? "--screenshot"
                      : frames > 0        ? "--frames"
                      : autoplay > 0      ? "--autoplay"
                      : untilLobby        ? "--until-lobby"
                      : frameTimes        ? "--frame-times"
                                          : "--scenario")
                  << " needs --headless\n";
        return 2;
    }
    std::string backendOverride;
    if (!backendSettings.empty()) {
        nlohmann::json merged = nlohmann::json::object();
        for (const std::string& file : backendSettings) {
            std::ifstream in(file, std::ios::binary);
            nlohmann::json settings = nlohmann::json::parse(in, nullptr, false);
            if (!settings.is_object()) {
                std::cerr << "--backend-settings: " << file << " does not hold a JSON object\n";
                return 2;
            }
            merged.merge_patch(settings);
        }
        backendOverride = merged.dump();
    }
    if ((!backendData.empty() || !backendSettings.empty()) && !backendUrl.empty()) {
        std::cerr << (backendData.empty() ? "--backend-settings" : "--backend-data")
                  << " is for the embedded backend; it cannot go with --backend\n";
        return 2;
    }
    if (headless && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");

    // A scenario plays a new player unless told otherwise: a fresh data folder, removed after.
    std::unique_ptr<App::ScenarioRunner> scenario;
    std::optional<QTemporaryDir> scenarioData;
    if (!scenarioFile.empty()) {
        std::string error;
        scenario = App::ScenarioRunner::Load(
            scenarioFile, {scenarioOut, [](const std::string& line) { std::cout << line << std::endl; }},
            error);
        if (!scenario) {
            std::cerr << error << "\n";
            return 2;
        }
        if (dataDir.empty()) dataDir = scenarioData.emplace().path().toStdString();
    }

    QApplication qtApp(argc, argv);
    QApplication::setApplicationName("chesspuzzle");
    QApplication::setApplicationVersion(Platform::kAppVersion);

    App::RouteLogs();
    PlatformQt::InstallQtServices();
    // The store's review dialog: a small dialog in the window; headless runs log it instead.
    if (headless) {
        Platform::SetReviewService(std::make_shared<Platform::LoggedReviewService>(
            [](const std::string& line) { Torvan::Debug::Log(line, Torvan::LogLevel::Message); }));
    } else {
        Platform::SetReviewService(std::make_shared<PlatformQt::QtReviewService>());
    }
    std::string dataFolder = App::SetUpDataFolder(dataDir);
    // One game per data folder: a second start hands its link to the running game and ends
    // (a scenario drives its links itself and plays alone).
    App::SingleInstance instance(scenario ? std::string() : dataFolder);
    if (instance.AnotherIsRunning()) {
        std::string error;
        if (!instance.HandOver(link, error)) {
            std::cerr << "The game already runs on this data folder, and " << error << "\n";
            return 1;
        }
        std::cout << (link.empty() ? "The game is already running\n"
                                   : "Handed the link to the running game\n");
        return 0;
    }
    if (scenario) scenario->Prepare();
    App::DesktopLaunchLinks launchLinks(link);
    Platform::FileInstallReferrer installReferrer(dataFolder);
    Platform::SetReferrer(&installReferrer);
    Torvan::Debug::Log("[App] chesspuzzle " + std::string(Platform::kAppVersion) +
                           (headless ? " headless" : "") + ", data folder " +
                           (dataFolder.empty() ? std::string("(none)") : dataFolder),
                       Torvan::LogLevel::Message);

    // Headless runs step a clock by a 60 Hz frame each frame, so what they show does not
    // depend on the machine's speed.
    Runtime::ManualClock stepped;
    Runtime::Scene scene(headless ? stepped.AsClock() : Runtime::SteadyClock());
    App::Backend backend;
    if (std::string error = backend.Start(backendUrl, dataFolder, backendData, backendOverride);
        !error.empty()) {
        Torvan::Debug::Log("[App] " + error, Torvan::LogLevel::Error);
        std::cerr << error << "\n";
        return 1;
    }
    // The wallet link: installed before the scene's controllers, which look for it at start.
    App::WalletLinkOptions walletOptions;
    walletOptions.bridge = bridge;
    walletOptions.walletArgs = walletArgs;
    walletOptions.embeddedBackend = backend.Embedded();
    walletOptions.programDir = QCoreApplication::applicationDirPath().toStdString();
    // A scenario links through a bridge of its own, so parallel runs never share one.
    walletOptions.privateBridge = scenario && bridge.empty();
    App::WalletLink walletLink(walletOptions);
    scene.MakeCurrent();
    // Ads are drawn in the window and in scenarios (which look at what a person sees); other
    // headless runs log them.
    App::GameOptions gameOptions;
    gameOptions.ads = !noAds;
    gameOptions.drawAds = !headless || scenario;
    App::GameScene game(scene, App::SceneValues("app"), std::string(CHESSPUZZLE_ASSETS_DIR) + "/scene.json",
                        gameOptions);
    if (std::string error; !scenario && !dataFolder.empty() &&
                           !instance.Listen(
                               [&scene, &launchLinks](const std::string& url) {
                                   Runtime::Scene::DeferDestruction guard(scene);
                                   launchLinks.RaiseLinkActivated(url);
                               },
                               error))
        Torvan::Debug::Log("[App] " + error, Torvan::LogLevel::Warning);
    // Headless runs stay silent: no sound player is registered, so every sound does nothing.
    std::unique_ptr<App::SoundBank> sounds;
    if (!headless) sounds = std::make_unique<App::SoundBank>(std::string(CHESSPUZZLE_ASSETS_DIR) + "/sounds");
    App::AutoPlayer* autoPlayer = nullptr;
    if (autoplay > 0) {
        autoPlayer = scene.CreateObject("AutoPlayer")
                         ->AddComponent<App::AutoPlayer>(
                             game, autoplay, [](const std::string& line) { std::cout << line << std::endl; });
    }

    PlatformQt::Renderer renderer(QString(CHESSPUZZLE_ASSETS_DIR) + "/sprites");
    PlatformQt::GameHost::Options options;
    if (headless) options.beforeTick = [&] { stepped.Advance(1.0 / 60.0); };
    PlatformQt::GameHost host(scene, renderer, options);

    if (scenario) {
        App::ScenarioTarget target;
        target.scene = &scene;
        target.game = &game;
        target.frame = [&] { host.RunHeadless(1); };
        target.screenshot = [&](const std::string& file) {
            return host.PaintFrame(host.HeadlessSize()).save(QString::fromStdString(file), "PNG");
        };
        target.resize = [&](int width, int height) { host.SetHeadlessSize(QSize(width, height)); };
        return scenario->Run(target);
    }
    if (headless) {
        // Frame by frame, so an autoplay run can end when its last level is done and the
        // frame times can be taken.
        std::vector<double> frameMillis, engineFrameMillis;
        QImage image;
        const int frameBudget = frames > 0 ? frames : (autoPlayer || untilLobby) ? 10000000 : 60;
        const auto lobbyDeadline = processStart + std::chrono::seconds(60);
        for (int i = 0; i < frameBudget; ++i) {
            // Frames that start on black's turn of a live match are frames while the engine thinks.
            Chess::Game::GameManager* manager = game.Match().gameManager;
            const bool engineTurn = manager && manager->CurrentResult() == Chess::Game::GameResult::Playing &&
                                    !manager->GetBoard().WhiteToMove;
            auto started = std::chrono::steady_clock::now();
            image = host.RunHeadless(1);
            const double millis =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
            frameMillis.push_back(millis);
            if (engineTurn) engineFrameMillis.push_back(millis);
            if (autoPlayer && autoPlayer->Finished()) break;
            if (untilLobby) {
                if (Torvan::Screens::Screens::Current() == game.Screens().lobby && !game.Splash()) {
                    std::cout << "lobby after "
                              << std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                                           processStart)
                                     .count()
                              << " ms\n";
                    break;
                }
                if (std::chrono::steady_clock::now() > lobbyDeadline) {
                    std::cerr << "The lobby did not show within 60 s: "
                              << Torvan::TorvanLoading::CurrentStatus << "\n";
                    return 1;
                }
            }
        }
        auto report = [](const char* what, std::vector<double> sorted) {
            if (sorted.empty()) return;
            std::sort(sorted.begin(), sorted.end());
            std::cout << what << ": median " << sorted[sorted.size() / 2] << " ms, worst " << sorted.back()
                      << " ms over " << sorted.size() << " frames\n";
        };
        if (frameTimes) {
            report("frame times", frameMillis);
            report("frame times while the engine thinks", engineFrameMillis);
        }
        if (!screenshot.empty()) {
            QImageWriter writer(QString::fromStdString(screenshot), "png");
            if (!writer.write(image)) {
                std::cerr << "Cannot write " << screenshot << ": " << writer.errorString().toStdString()
                          << "\n";
                return 1;
            }
        }
        std::cout << "frames " << host.FrameCount() << "\n";
        // An autoplay run that stopped before its last level (stuck, or a level lost twice) fails.
        if (autoPlayer && static_cast<int>(autoPlayer->Outcomes().size()) < autoplay) return 1;
        return 0;
    }
    host.ShowWindow();
    return QApplication::exec();
}
