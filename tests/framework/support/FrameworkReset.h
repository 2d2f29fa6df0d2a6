#pragma once
// Puts the process-wide state back to that of a fresh process, with a memory store
// (TestSupport::ResetAll, when made and when gone), and captures the log lines a test produces.
#include <memory>
#include <string>
#include <vector>

#include "framework/Debug.h"
#include "support/ResetAll.h"

namespace TestSupport {

class FrameworkState {
public:
    FrameworkState();
    ~FrameworkState();

    // Captured lines ("channel|text").
    const std::vector<std::string>& Lines() const { return *_lines; }
    bool Logged(const std::string& part) const;
    void ClearLines() { _lines->clear(); }

private:
    std::shared_ptr<std::vector<std::string>> _lines = std::make_shared<std::vector<std::string>>();
    Torvan::Debug::Sink _previous;
};

}  // namespace TestSupport
