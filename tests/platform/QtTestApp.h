#pragma once
// One Qt application for a test binary, on the offscreen platform (no display needed).
#include <QApplication>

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
