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
#include "app/Backend.h"
#include "app/DesktopLaunchLinks.h"
#include "app/GameScene.h"
#include "app/SingleInstance.h"
#include "app/Sounds.h"
#include "app/WalletLink.h"
#include "app/drivers/AutoPlayer.h"
#include "app/drivers/ScenarioRunner.h"
#include "framework/Debug.h"
#include "framework/TorvanLoading.h"
#include "game/match/GameManager.h"
#include "platform/Device.h"
#include "platform/InstallReferrer.h"
#include "platform/Platform.h"
#include "platform/Review.h"
#include "platform/qt/GameHost.h"
#include "platform/qt/QtReview.h"
#include "platform/qt/QtServices.h"
#include "runtime/Scene.h"
#include "runtime/Time.h"
#include "screens/Screens.h"

namespace {

using Clock = std::chrono::steady_clock;

// The command line.
struct Options {
    bool headless = false;
    std::string screenshot;
    int frames = 0;
    std::string dataDir;
    std::string backendUrl;
    int autoplay = 0;
    std::string backendData;
    std::vector<std::string> backendSettings;  // merged in order, each over the ones before
    bool untilLobby = false;
    bool frameTimes = false;
    std::string scenarioFile;
    std::string scenarioOut = ".";
    std::string link;
    // The launch link as the one plain argument (a .desktop entry's %u passes it so).
    std::string linkArgument;
    std::string bridge;
    std::vector<std::string> walletArgs;
    bool noAds = false;
};

void AddOptions(CLI::App& cli, Options& o) {
    cli.add_flag("--headless", o.headless, "Run the frame loop without a window (Qt's offscreen platform)");
    cli.add_option("--screenshot", o.screenshot, "Headless: write the last frame to this PNG file");
    cli.add_option("--frames", o.frames, "Headless: number of frames to run (default 60)")
        ->check(CLI::Range(1, 10000000));
    cli.add_option("--data-dir", o.dataDir,
                   "Folder for all local state (default: the user's application data folder)");
    cli.add_option("--backend", o.backendUrl,
                   "Use the reference backend at this address (default: start one inside the game)");
    cli.add_option("--autoplay", o.autoplay, "Headless: a solver plays white through this many levels")
        ->check(CLI::Range(1, 100000));
    cli.add_option("--backend-data", o.backendData,
                   "The embedded backend's level pack and settings: a folder with levels.json and server/ "
                   "(default: the shipped ones)");
    cli.add_option("--backend-settings", o.backendSettings,
                   "The embedded backend: a JSON file whose object is merged over its server settings "
                   "(repeat it: each is merged over the ones before)")
        ->check(CLI::ExistingFile);
    cli.add_flag("--until-lobby", o.untilLobby,
                 "Headless: stop once the lobby shows and print the time it took from the start");
    cli.add_flag("--frame-times", o.frameTimes, "Headless: print the median and the worst frame time at the end");
    cli.add_option("--scenario", o.scenarioFile,
                   "Headless: play the steps of this scenario file; exit 0 when every expectation held");
    cli.add_option("--scenario-out", o.scenarioOut,
                   "Folder for the scenario's screenshots (default: the current folder)");
    cli.add_option("--link", o.link, "Open the game with this launch link");
    cli.add_option(
        "--bridge", o.bridge,
        "The WalletConnect bridge for new wallet links (default: the scene value; a bridge on this "
        "machine is started with the embedded backend)");
    cli.add_option("--wallet-arg", o.walletArgs,
                   "An argument for the desktop wallet program (repeat it; --wallet-arg=--headless)");
    cli.add_flag("--no-ads", o.noAds, "Play without ads (and without the question about them)");
    cli.add_option("link", o.linkArgument, "The launch link, as the desktop's link handler passes it");
}

// Options that cannot go together: what to tell the user, or nothing.
std::optional<std::string> Conflict(Options& o) {
    if (!o.linkArgument.empty()) {
        if (!o.link.empty()) return "Give the launch link once: with --link or as the plain argument";
        o.link = o.linkArgument;
    }
    if ((!o.screenshot.empty() || o.frames > 0 || o.autoplay > 0 || o.frameTimes || o.untilLobby ||
         !o.scenarioFile.empty()) &&
        !o.headless) {
        return std::string(!o.screenshot.empty() ? "--screenshot"
                           : o.frames > 0        ? "--frames"
                           : o.autoplay > 0      ? "--autoplay"
                           : o.untilLobby        ? "--until-lobby"
                           : o.frameTimes        ? "--frame-times"
                                                 : "--scenario") +
               " needs --headless";
    }
    if ((!o.backendData.empty() || !o.backendSettings.empty()) && !o.backendUrl.empty())
        return std::string(o.backendData.empty() ? "--backend-settings" : "--backend-data") +
               " is for the embedded backend; it cannot go with --backend";
    return std::nullopt;
}

// The --backend-settings files merged into one JSON object, each over the ones before (an
// empty text when there are none); nothing, after telling the user, when one holds no object.
std::optional<std::string> MergedBackendSettings(const std::vector<std::string>& files) {
    if (files.empty()) return std::string();
    nlohmann::json merged = nlohmann::json::object();
    for (const std::string& file : files) {
        std::ifstream in(file, std::ios::binary);
        nlohmann::json settings = nlohmann::json::parse(in, nullptr, false);
        if (!settings.is_object()) {
            std::cerr << "--backend-settings: " << file << " does not hold a JSON object\n";
            return std::nullopt;
        }
        merged.merge_patch(settings);
    }
    return merged.dump();
}

// The store's review dialog: a small dialog in the window; headless runs log it instead, and
// the addresses they would open in a browser.
void SetUpReviews(bool headless) {
    if (headless) {
        Platform::SetReviewService(std::make_shared<Platform::LoggedReviewService>(
            [](const std::string& line) { Torvan::Debug::Log(line, Torvan::LogLevel::Message); }));
        Platform::SetBrowser(std::make_shared<Platform::LoggedBrowser>(
            [](const std::string& line) { Torvan::Debug::Log("[Browser] " + line, Torvan::LogLevel::Message); }));
    } else {
        Platform::SetReviewService(std::make_shared<PlatformQt::QtReviewService>());
    }
}

// A scenario on the headless game: the frames, the screenshots and the window size are the host's.
int RunScenario(App::ScenarioRunner& scenario, Runtime::Scene& scene, const App::GameScene& game,
                PlatformQt::GameHost& host) {
    App::ScenarioTarget target;
    target.scene = &scene;
    target.game = &game;
    target.frame = [&] { host.RunHeadless(1); };
    target.screenshot = [&](const std::string& file) {
        return host.PaintFrame(host.HeadlessSize()).save(QString::fromStdString(file), "PNG");
    };
    target.resize = [&](int width, int height) { host.SetHeadlessSize(QSize(width, height)); };
    return scenario.Run(target);
}

void ReportFrameTimes(const char* what, std::vector<double> sorted) {
    if (sorted.empty()) return;
    std::sort(sorted.begin(), sorted.end());
    std::cout << what << ": median " << sorted[sorted.size() / 2] << " ms, worst " << sorted.back() << " ms over "
              << sorted.size() << " frames\n";
}

// The headless frame loop, frame by frame, so an autoplay run can end when its last level is
// done and the frame times can be taken; the exit code.
int RunHeadless(const Options& o, PlatformQt::GameHost& host, const App::GameScene& game,
                const App::AutoPlayer* autoPlayer, Clock::time_point processStart) {
    std::vector<double> frameMillis, engineFrameMillis;
    QImage image;
    const int frameBudget = o.frames > 0 ? o.frames : (autoPlayer || o.untilLobby) ? 10000000 : 60;
    const auto lobbyDeadline = processStart + std::chrono::seconds(60);
    for (int i = 0; i < frameBudget; ++i) {
        // Frames that start on black's turn of a live match are frames while the engine thinks.
        Chess::Game::GameManager* manager = game.Match().gameManager;
        const bool engineTurn = manager && manager->CurrentResult() == Chess::Game::GameResult::Playing &&
                                !manager->GetBoard().WhiteToMove;
        auto started = Clock::now();
        image = host.RunHeadless(1);
        const double millis = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
        frameMillis.push_back(millis);
        if (engineTurn) engineFrameMillis.push_back(millis);
        if (autoPlayer && autoPlayer->Finished()) break;
        if (o.untilLobby) {
            if (Torvan::Screens::Screens::Current() == game.Screens().lobby && !game.Splash()) {
                std::cout << "lobby after "
                          << std::chrono::duration<double, std::milli>(Clock::now() - processStart).count()
                          << " ms\n";
                break;
            }
            if (Clock::now() > lobbyDeadline) {
                std::cerr << "The lobby did not show within 60 s: " << Torvan::TorvanLoading::CurrentStatus << "\n";
                return 1;
            }
        }
    }
    if (o.frameTimes) {
        ReportFrameTimes("frame times", frameMillis);
        ReportFrameTimes("frame times while the engine thinks", engineFrameMillis);
    }
    if (!o.screenshot.empty()) {
        QImageWriter writer(QString::fromStdString(o.screenshot), "png");
        if (!writer.write(image)) {
            std::cerr << "Cannot write " << o.screenshot << ": " << writer.errorString().toStdString() << "\n";
            return 1;
        }
    }
    std::cout << "frames " << host.FrameCount() << "\n";
    // An autoplay run that stopped before its last level (stuck, or a level lost twice) fails.
    if (autoPlayer && static_cast<int>(autoPlayer->Outcomes().size()) < o.autoplay) return 1;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const auto processStart = Clock::now();
    CLI::App cli{"Chess Puzzle: checkmate the engine within the move limit."};
    Options o;
    AddOptions(cli, o);
    CLI11_PARSE(cli, argc, argv);
    if (auto conflict = Conflict(o)) {
        std::cerr << *conflict << "\n";
        return 2;
    }
    const std::optional<std::string> backendOverride = MergedBackendSettings(o.backendSettings);
    if (!backendOverride) return 2;
    if (o.headless && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");

    // A scenario plays a new player unless told otherwise: a fresh data folder, removed after.
    std::unique_ptr<App::ScenarioRunner> scenario;
    std::optional<QTemporaryDir> scenarioData;
    if (!o.scenarioFile.empty()) {
        std::string error;
        scenario = App::ScenarioRunner::Load(
            o.scenarioFile, {o.scenarioOut, [](const std::string& line) { std::cout << line << std::endl; }}, error);
        if (!scenario) {
            std::cerr << error << "\n";
            return 2;
        }
        if (o.dataDir.empty()) o.dataDir = scenarioData.emplace().path().toStdString();
    }

    QApplication qtApp(argc, argv);
    QApplication::setApplicationName("chesspuzzle");
    QApplication::setApplicationVersion(Platform::kAppVersion);

    App::RouteLogs();
    PlatformQt::InstallQtServices();
    SetUpReviews(o.headless);
    std::string dataFolder = App::SetUpDataFolder(o.dataDir);
    // One game per data folder: a second start hands its link to the running game and ends
    // (a scenario drives its links itself and plays alone).
    App::SingleInstance instance(scenario ? std::string() : dataFolder);
    if (instance.AnotherIsRunning()) {
        std::string error;
        if (!instance.HandOver(o.link, error)) {
            std::cerr << "The game already runs on this data folder, and " << error << "\n";
            return 1;
        }
        std::cout << (o.link.empty() ? "The game is already running\n" : "Handed the link to the running game\n");
        return 0;
    }
    if (scenario) scenario->Prepare();
    App::DesktopLaunchLinks launchLinks(o.link);
    Platform::FileInstallReferrer installReferrer(dataFolder);
    Platform::SetReferrer(&installReferrer);
    Torvan::Debug::Log("[App] chesspuzzle " + std::string(Platform::kAppVersion) + (o.headless ? " headless" : "") +
                           ", data folder " + (dataFolder.empty() ? std::string("(none)") : dataFolder),
                       Torvan::LogLevel::Message);

    // Headless runs step a clock by a 60 Hz frame each frame, so what they show does not
    // depend on the machine's speed.
    Runtime::ManualClock stepped;
    Runtime::Scene scene(o.headless ? stepped.AsClock() : Runtime::SteadyClock());
    App::Backend backend;
    if (std::string error = backend.Start(o.backendUrl, dataFolder, o.backendData, *backendOverride); !error.empty()) {
        Torvan::Debug::Log("[App] " + error, Torvan::LogLevel::Error);
        std::cerr << error << "\n";
        return 1;
    }
    // The wallet link: installed before the scene's controllers, which look for it at start.
    App::WalletLinkOptions walletOptions;
    walletOptions.bridge = o.bridge;
    walletOptions.walletArgs = o.walletArgs;
    walletOptions.embeddedBackend = backend.Embedded();
    walletOptions.programDir = QCoreApplication::applicationDirPath().toStdString();
    // A scenario links through a bridge of its own, so parallel runs never share one.
    walletOptions.privateBridge = scenario && o.bridge.empty();
    App::WalletLink walletLink(walletOptions);
    scene.MakeCurrent();
    // Ads are drawn in the window and in scenarios (which look at what a person sees); other
    // headless runs log them.
    App::GameOptions gameOptions;
    gameOptions.ads = !o.noAds;
    gameOptions.drawAds = !o.headless || scenario;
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
    if (!o.headless) sounds = std::make_unique<App::SoundBank>(std::string(CHESSPUZZLE_ASSETS_DIR) + "/sounds");
    App::AutoPlayer* autoPlayer = nullptr;
    if (o.autoplay > 0) {
        autoPlayer = scene.CreateObject("AutoPlayer")
                         ->AddComponent<App::AutoPlayer>(
                             game, o.autoplay, [](const std::string& line) { std::cout << line << std::endl; });
    }

    PlatformQt::Renderer renderer(QString(CHESSPUZZLE_ASSETS_DIR) + "/sprites");
    PlatformQt::GameHost::Options hostOptions;
    if (o.headless) hostOptions.beforeTick = [&] { stepped.Advance(1.0 / 60.0); };
    PlatformQt::GameHost host(scene, renderer, hostOptions);

    if (scenario) return RunScenario(*scenario, scene, game, host);
    if (o.headless) return RunHeadless(o, host, game, autoPlayer, processStart);
    host.ShowWindow();
    return QApplication::exec();
}
