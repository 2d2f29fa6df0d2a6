// The link-activated event: handlers in subscription order, and a connection that ends its
// subscription when it goes, is moved, or is dropped by another handler during a raise.
#include "platform/LaunchLinks.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// The override is there to make the class concrete. The tests call the inherited subscribe and
// raise methods, never LaunchLink itself.
class FixedLinks final : public Platform::LaunchLinks {
public:
    std::string LaunchLink() const override { return "app://start"; }
};

TEST(LaunchLinks, HandlersRunInOrderUntilTheirConnectionEnds) {
    FixedLinks links;
    std::vector<std::string> calls;
    auto first = links.OnLinkActivated([&](const std::string& url) { calls.push_back("first " + url); });
    std::optional<Platform::LaunchLinks::Connection> second =
        links.OnLinkActivated([&](const std::string& url) { calls.push_back("second " + url); });
    links.RaiseLinkActivated("a://1");
    EXPECT_EQ(calls, (std::vector<std::string>{"first a://1", "second a://1"}));

    // Resetting the optional destroys the second connection, which must end its subscription
    // without a Disconnect call. The move that follows must carry the first subscription along, so
    // the next raise reaches the first handler alone.
    second.reset();
    Platform::LaunchLinks::Connection moved = std::move(first);
    EXPECT_TRUE(moved.Connected());
    EXPECT_FALSE(first.Connected());  // NOLINT: checking the moved-from state on purpose
    calls.clear();
    links.RaiseLinkActivated("a://2");
    EXPECT_EQ(calls, (std::vector<std::string>{"first a://2"}));

    moved.Disconnect();
    calls.clear();
    links.RaiseLinkActivated("a://3");
    EXPECT_TRUE(calls.empty());
}

TEST(LaunchLinks, AHandlerMayEndAnotherOneDuringARaise) {
    FixedLinks links;
    std::vector<std::string> calls;
    // Declared before the first handler, which captures it by reference, and assigned after it, so
    // its own handler comes second in the raise.
    Platform::LaunchLinks::Connection later;
    auto first = links.OnLinkActivated([&](const std::string&) {
        calls.push_back("first");
        later.Disconnect();
    });
    later = links.OnLinkActivated([&](const std::string&) { calls.push_back("later"); });
    links.RaiseLinkActivated("a://1");
    // The second handler was still subscribed when the raise began, so a raise that ran through a
    // plain copy of the handlers would call it and fail here.
    EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
}

TEST(LaunchLinks, AConnectionMayOutliveItsLinks) {
    // Declared outside the block so that it outlives the links object. It must then report itself
    // as not connected, and a late Disconnect must do no harm.
    Platform::LaunchLinks::Connection connection;
    {
        FixedLinks links;
        connection = links.OnLinkActivated([](const std::string&) {});
        EXPECT_TRUE(connection.Connected());
    }
    EXPECT_FALSE(connection.Connected());
    connection.Disconnect();
}

}  // namespace
