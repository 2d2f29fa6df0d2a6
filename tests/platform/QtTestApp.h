#pragma once
// One Qt application for a test binary, on the offscreen platform (no display needed).
#include <QApplication>
#include <QString>

#include <cstdlib>

inline QApplication& TestApp() {
    static int argc = 1;
    static char name[] = "chesspuzzle_qt_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return new QApplication(argc, argv);
    }();
    return *app;
}

// The shipped sprite art.
inline QString SpritesDir() {
    return QString(CHESSPUZZLE_ASSETS_DIR) + "/sprites";
}
