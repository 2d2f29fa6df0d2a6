// chesspuzzle: the game. Opens a portrait window, or runs the same frame loop headless.
#include <QApplication>
#include <QImageWriter>

#include <CLI/CLI.hpp>

#include <cstdlib>
#include <iostream>

#include "app/AppSetup.h"
#include "app/PlaceholderScene.h"
#include "framework/Debug.h"
#include "platform/Platform.h"
#include "platform/qt/GameHost.h"
#include "platform/qt/QtServices.h"
#include "runtime/Scene.h"
#include "runtime/Time.h"

int main(int argc, char** argv) {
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
    CLI11_PARSE(cli, argc, argv);
    if ((!screenshot.empty() || frames > 0) && !headless) {
        std::cerr << (screenshot.empty() ? "--frames" : "--screenshot") << " needs --headless\n";
        return 2;
    }
    if (headless && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication qtApp(argc, argv);
    QApplication::setApplicationName("chesspuzzle");
    QApplication::setApplicationVersion(Platform::kAppVersion);

    App::RouteLogs();
    PlatformQt::InstallQtServices();
    std::string dataFolder = App::SetUpDataFolder(dataDir);
    Torvan::Debug::Log("[App] chesspuzzle " + std::string(Platform::kAppVersion) +
                           (headless ? " headless" : "") + ", data folder " +
                           (dataFolder.empty() ? std::string("(none)") : dataFolder),
                       Torvan::LogLevel::Message);

    // Headless runs step a clock by a 60 Hz frame each frame, so what they show does not
    // depend on the machine's speed.
    Runtime::ManualClock stepped;
    Runtime::Scene scene(headless ? stepped.AsClock() : Runtime::SteadyClock());
    App::PlaceholderScene placeholder(scene, App::SceneValues("app"));

    PlatformQt::Renderer renderer(QString(CHESSPUZZLE_ASSETS_DIR) + "/sprites");
    PlatformQt::GameHost::Options options;
    if (headless) options.beforeTick = [&] { stepped.Advance(1.0 / 60.0); };
    PlatformQt::GameHost host(scene, renderer, options);

    if (headless) {
        QImage image = host.RunHeadless(frames > 0 ? frames : 60);
        if (!screenshot.empty()) {
            QImageWriter writer(QString::fromStdString(screenshot), "png");
            if (!writer.write(image)) {
                std::cerr << "Cannot write " << screenshot << ": " << writer.errorString().toStdString()
                          << "\n";
                return 1;
            }
        }
        std::cout << "frames " << host.FrameCount() << "\n";
        return 0;
    }
    host.ShowWindow();
    return QApplication::exec();
}
