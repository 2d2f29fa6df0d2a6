#pragma once
// A cloud-function face that keeps every request until the test answers it, and the
// process-wide state put back to that of a fresh process around each test.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "framework/AWSGetter.h"
#include "framework/Debug.h"
#include "framework/Prefs.h"
#include "framework/ServerCalls.h"
#include "framework/TorvanCommon.h"
#include "game/levels/LevelPopups.h"
#include "game/levels/Levels.h"
#include "game/levels/Reward.h"
#include "game/match/BoardControls.h"
#include "game/match/BoardEvents.h"
#include "game/match/Sound.h"
#include "platform/KeyValueStore.h"
#include "wallet/RewardWallet.h"
#include "support/ResetAll.h"

namespace LevelTest {

// A level record as the backend sends it.
inline std::string LevelJson(const std::string& fen, int limit) {
    return R"({"Fen":")" + fen + R"(","MoveLimit":)" + std::to_string(limit) + "}";
}

class FakeCloud final : public Torvan::IServerFunctions {
public:
    struct Request {
        std::string endpoint;
        std::string body;
        std::function<void(const Torvan::ServerReply&)> done;
        nlohmann::json Json() const { return nlohmann::json::parse(body); }
    };

    Torvan::ServerRequestType ServerFunctionType() const override { return Torvan::ServerRequestType::AWS; }
    void Dispatch(const std::string& endpoint, const std::string&, const std::string& body,
                  std::function<void(const Torvan::ServerReply&)> done, const Torvan::Qualifier&) override {
        requests.push_back(Request{endpoint, body, std::move(done)});
    }

    // Answers the oldest unanswered request.
    void Reply(const std::string& text) { Answer(Torvan::ServerReply{false, std::string(), text}); }
    void Fail(const std::string& error) { Answer(Torvan::ServerReply{true, error, std::string()}); }

    std::vector<Request> requests;
    size_t answered = 0;

protected:
    bool ErrorCallbackOnSuccess() const override { return true; }

private:
    void Answer(const Torvan::ServerReply& reply) {
        ASSERT_LT(answered, requests.size()) << "no request to answer";
        auto done = requests[answered++].done;
        if (done) done(reply);
    }
};

// Fresh hubs, a memory store, a registered fake cloud, and the framework log captured.
struct TestState {
    std::shared_ptr<FakeCloud> cloud = std::make_shared<FakeCloud>();
    std::shared_ptr<std::vector<std::string>> lines = std::make_shared<std::vector<std::string>>();
    Torvan::Debug::Sink previous;

    TestState() {
        TestSupport::ResetAll();
        Torvan::TorvanCommon::SetServerInterface(cloud);
        Torvan::Debug::EnableAllLogs = true;
        auto captured = lines;
        previous = Torvan::Debug::SetSink(
            [captured](Torvan::LogChannel channel, std::string_view text, const void*) {
                captured->push_back(std::to_string(static_cast<int>(channel)) + "|" + std::string(text));
            });
    }
    ~TestState() {
        Torvan::Debug::SetSink(previous);
        TestSupport::ResetAll();
    }
    // Whether a captured line on the channel (0 normal, 1 warning, 2 error) contains the text.
    bool Logged(int channel, const std::string& part) const {
        for (const auto& line : *lines)
            if (line.rfind(std::to_string(channel) + "|", 0) == 0 && line.find(part) != std::string::npos)
                return true;
        return false;
    }
};

}  // namespace LevelTest
