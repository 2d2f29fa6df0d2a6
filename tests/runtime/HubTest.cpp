/*
 * Checks how the four hub kinds call their handlers: signals in order, commands and queries
 * through one provider, and documents with a stored value. Handlers write to local vectors or
 * counters, so an expected list proves both which ones ran and in what order. A shared fixture
 * collects log lines, because a throwing handler is reported through the log and the return value
 * instead of reaching the caller.
 */
#include "runtime/Hub.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Captures runtime log lines for the duration of a test.
class HubTest : public ::testing::Test {
protected:
    // The sink captures this, so TearDown has to remove it before the fixture goes away. The line
    // is copied into a string because a string_view does not own its text.
    void SetUp() override {
        Runtime::SetLogSink([this](Runtime::LogSeverity severity, std::string_view line) {
            lines.push_back({severity, std::string(line)});
        });
    }
    void TearDown() override { Runtime::SetLogSink(nullptr); }

    std::vector<std::pair<Runtime::LogSeverity, std::string>> lines;
};

TEST_F(HubTest, SignalRunsInOrderAndGoesOnAfterAThrowingHandler) {
    Runtime::Signal<int> signal("OnMove");
    std::vector<std::string> calls;
    signal.Add([&](int v) { calls.push_back("a" + std::to_string(v)); });
    signal.Add([&](int) { throw std::runtime_error("boom"); });
    signal.Add([&](int v) { calls.push_back("c" + std::to_string(v)); });

    // The throwing handler makes the result 1 although the walk goes on to the last handler. A
    // raise where nothing throws gives 0, as the next test shows.
    EXPECT_EQ(signal.Invoke(7), 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"a7", "c7"}));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].first, Runtime::LogSeverity::Error);
    EXPECT_NE(lines[0].second.find("OnMove"), std::string::npos);
    EXPECT_NE(lines[0].second.find("boom"), std::string::npos);
}

TEST_F(HubTest, SignalStartsWithAnEmptyHandlerAndAssignReplacesAll) {
    Runtime::Signal<> signal;
    EXPECT_EQ(signal.Count(), 1u);  // the empty starting handler
    EXPECT_EQ(signal.Invoke(), 0);

    int a = 0, b = 0;
    signal.Add([&] { ++a; });
    signal.Assign([&] { ++b; });
    signal();
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    // Add had brought the count to 2. Assign drops both the empty handler and the first counter,
    // leaving just its own.
    EXPECT_EQ(signal.Count(), 1u);
}

TEST_F(HubTest, SignalRemoveDuringWalkSkipsNotYetRunAndAddRunsNextTime) {
    Runtime::Signal<> signal("s", false);
    std::vector<int> calls;
    Runtime::Connection second;
    // The handler captures second by reference, so the connection can be filled in after this Add.
    // On the first raise it drops the handler behind it and appends a new one that has to wait.
    // The second raise appends another, which also waits, so the list shows one 3 and not two.
    signal.Add([&] {
        calls.push_back(1);
        second.Disconnect();
        signal.Add([&] { calls.push_back(3); });
    });
    second = signal.Connect([&] { calls.push_back(2); });

    signal();
    EXPECT_EQ(calls, (std::vector<int>{1}));
    EXPECT_FALSE(second.Connected());
    calls.clear();
    signal();
    EXPECT_EQ(calls, (std::vector<int>{1, 3}));
}

TEST_F(HubTest, OneShotHandlerRunsOnceEvenWhenRaisedFromItself) {
    Runtime::Signal<int> signal("OnGameStateChange", false);
    std::vector<int> seen;
    signal.AddOnce([&](int v) {
        seen.push_back(v);
        signal.Invoke(v + 1);  // a re-raise from inside must not reach it again
    });
    signal.Add([&](int v) { seen.push_back(100 + v); });
    signal(1);
    signal(5);
    // The one-shot handler records 1 and raises 2, which reaches only the permanent handler (102).
    // The outer walk then resumes with 101, and the later raise of 5 adds 105.
    EXPECT_EQ(seen, (std::vector<int>{1, 102, 101, 105}));
    EXPECT_EQ(signal.Count(), 1u);
}

TEST_F(HubTest, CommandIsEmptyUntilAssigned) {
    Runtime::Command<int> command("StartNewLevel");
    EXPECT_FALSE(command.IsAssigned());
    // Invoking without a provider is no exception: it returns false and logs one line naming the
    // command.
    EXPECT_FALSE(command.Invoke(3));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].second.find("StartNewLevel"), std::string::npos);

    int got = 0;
    command = [&](int level) { got = level; };
    EXPECT_TRUE(command(5));
    EXPECT_EQ(got, 5);

    command.Assign([](int) { throw std::logic_error("bad"); });
    EXPECT_FALSE(command(1));
    EXPECT_EQ(lines.back().first, Runtime::LogSeverity::Error);
}

TEST_F(HubTest, QueryHasNoValueUntilAssignedOrWhenItThrows) {
    Runtime::Query<int(int)> query("Double");
    EXPECT_FALSE(query.Ask(2).has_value());
    // The fallback comes first and the query's own arguments follow, so -1 is the default and 2 is
    // what is asked.
    EXPECT_EQ(query.AskOr(-1, 2), -1);
    query = [](int v) { return v * 2; };
    EXPECT_EQ(query.Ask(21), 42);
    // The explicit int return type is needed because a body that only throws would be deduced as
    // void.
    query = [](int) -> int { throw std::runtime_error("x"); };
    EXPECT_FALSE(query.Ask(1).has_value());
}

TEST_F(HubTest, DocumentCallsLateSubscribersAtOnceWithTheLastValue) {
    Runtime::Document<std::string> doc("Config");
    std::vector<std::string> early, late;
    doc.Add([&](const std::string& v) { early.push_back(v); });
    EXPECT_TRUE(early.empty());  // nothing published yet

    doc.Publish("one");
    doc.Publish("two");
    // A late subscriber is called inside Add, and just with the latest value: it gets "two" and
    // never sees "one".
    doc.Add([&](const std::string& v) { late.push_back(v); });
    EXPECT_EQ(early, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(late, (std::vector<std::string>{"two"}));

    doc.Publish("three");
    EXPECT_EQ(late, (std::vector<std::string>{"two", "three"}));
}

}  // namespace
