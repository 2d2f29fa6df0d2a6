#pragma once
// A scene on a stepped clock: each Step advances the clock by a fixed delta and runs one frame.
#include <string>
#include <vector>

#include "runtime/Log.h"
#include "runtime/Scene.h"

namespace RuntimeTest {

struct SteppedScene {
    Runtime::ManualClock clock;
    Runtime::Scene scene{clock.AsClock()};

    void Step(double dt = 1.0 / 60.0, int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            clock.Advance(dt);
            scene.Tick();
        }
    }
};

// Collects the runtime log while alive.
struct LogCapture {
    std::vector<std::pair<Runtime::LogSeverity, std::string>> lines;
    LogCapture() {
        Runtime::SetLogSink([this](Runtime::LogSeverity s, std::string_view l) { lines.emplace_back(s, std::string(l)); });
    }
    ~LogCapture() { Runtime::SetLogSink(nullptr); }
    int Errors() const {
        int n = 0;
        for (const auto& l : lines) n += l.first == Runtime::LogSeverity::Error;
        return n;
    }
};

}  // namespace RuntimeTest
