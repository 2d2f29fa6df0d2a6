#pragma once
// The Qt event loop for the WalletConnect tests: one core application per test binary, and a
// wait that turns the loop until a condition holds or a real-time limit passes.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <chrono>
#include <cstdlib>
#include <functional>

namespace TestSupport {

inline QCoreApplication& CoreApp() {
    static int argc = 1;
    static char name[] = "walletconnect_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return *app;
}

// Runs the event loop until `done` holds (true) or `limit` passed (false).
inline bool WaitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(15)) {
    CoreApp();
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limit.count()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

// Runs the event loop for `span` of real time.
inline void Pump(std::chrono::milliseconds span) {
    WaitUntil([] { return false; }, span);
}

// Handles every event already posted and every timer already due, then returns: what a start
// set in motion at once has happened, whatever the machine's speed.
inline void HandlePendingEvents() {
    CoreApp();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace TestSupport
