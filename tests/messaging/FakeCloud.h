/*
 * Stores each dispatched call with its parsed body and its completion callback, and queues its
 * index, so that the test decides when and how the call is answered. Answers go to the oldest
 * waiting call, so a test has to give them in the order the calls were sent. Answering takes a
 * call off the queue, but its record stays for counting and inspection.
 */
#pragma once
// A scripted cloud backend for the messaging tests: requests are recorded and answered by the test.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/ServerCalls.h"

namespace MessagingTest {

// The cloud function of the messages.
inline const char* const kMessagesLambda = "Framework-Messages-2";

class FakeCloud final : public Torvan::IServerFunctions {
public:
    struct Request {
        std::string endpoint;
        nlohmann::json body;
        std::function<void(const Torvan::ServerReply&)> done;
    };
    Torvan::ServerRequestType ServerFunctionType() const override { return Torvan::ServerRequestType::AWS; }
    void Dispatch(const std::string& endpoint, const std::string&, const std::string& body,
                  std::function<void(const Torvan::ServerReply&)> done, const Torvan::Qualifier&) override {
        requests.push_back(Request{endpoint, body.empty() ? nlohmann::json() : nlohmann::json::parse(body),
                                   std::move(done)});
        // An index and not a pointer, since a later push_back may move the stored requests.
        pending.push_back(requests.size() - 1);
    }
    void Reply(const std::string& text) { Answer(Torvan::ServerReply{false, "", text}); }
    void Fail(const std::string& error) { Answer(Torvan::ServerReply{true, error, ""}); }
    void Answer(const Torvan::ServerReply& reply) {
        ASSERT_FALSE(pending.empty()) << "no request is waiting";
        auto index = pending.front();
        // Taken off before the callback runs, so an answer given from inside the callback would go
        // to the next waiting call.
        pending.pop_front();
        if (requests[index].done) requests[index].done(reply);
    }
    // The requests to `endpoint` whose "op" is `op` (empty: requests without an op).
    int Count(const std::string& endpoint, const std::string& op = "") const {
        int n = 0;
        for (const auto& r : requests) {
            // value() throws on anything but an object, such as the null stored for an empty body,
            // so those count as having no op.
            std::string rop = r.body.is_object() ? r.body.value("op", "") : "";
            if (r.endpoint == endpoint && rop == op) ++n;
        }
        return n;
    }

    std::vector<Request> requests;
    std::deque<size_t> pending;

protected:
    bool ErrorCallbackOnSuccess() const override { return false; }
};

}  // namespace MessagingTest
