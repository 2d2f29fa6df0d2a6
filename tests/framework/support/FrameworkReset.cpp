/*
 * Resets the shared state around a test and collects log lines through a replacement sink, which
 * the destructor swaps back before the last reset.
 */
#include "framework/support/FrameworkReset.h"

#include "support/ResetAll.h"

namespace TestSupport {

FrameworkState::FrameworkState() {
    ResetAll();
    Torvan::Debug::EnableAllLogs = true;
    // The sink holds its own shared pointer, not this object, so the line buffer lives as long as
    // the sink does.
    auto lines = _lines;
    _previous = Torvan::Debug::SetSink([lines](Torvan::LogChannel channel, std::string_view text, const void*) {
        lines->push_back(std::to_string(static_cast<int>(channel)) + "|" + std::string(text));
    });
}

FrameworkState::~FrameworkState() {
    Torvan::Debug::SetSink(_previous);
    ResetAll();
}

bool FrameworkState::Logged(const std::string& part) const {
    for (const auto& line : *_lines) {
        if (line.find(part) != std::string::npos) return true;
    }
    return false;
}

}  // namespace TestSupport
