#include "framework/support/FrameworkReset.h"

#include "framework/AWSGetter.h"
#include "framework/Account.h"
#include "framework/Prefs.h"
#include "framework/TorvanAWS.h"
#include "framework/TorvanAWSController.h"
#include "framework/TorvanCommon.h"
#include "framework/TorvanEvents.h"
#include "framework/TorvanLoading.h"
#include "platform/KeyValueStore.h"

namespace TestSupport {

void FrameworkState::ResetAll() {
    Torvan::TorvanCommon::ResetForTests();
    Torvan::TorvanEvents::ResetForTests();
    Torvan::TorvanAWS::ResetForTests();
    Torvan::Account::ResetForTests();
    Torvan::TorvanLoading::ResetForTests();
    Torvan::TorvanAWSController::ResetForTests();
    Torvan::AWSBridgeBase::ClearSharedCache();
    Torvan::LocalStore::Use(std::make_shared<Platform::MemoryKeyValueStore>());
}

FrameworkState::FrameworkState() {
    ResetAll();
    Torvan::Debug::EnableAllLogs = true;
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
