// Deep links: which links and parameter texts carry a referral, and the processor's one
// instance, launch link, links while running and install referrer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "framework/DeepLinkProcessor.h"
#include "framework/TorvanCommon.h"
#include "framework/support/FrameworkReset.h"
#include "platform/InstallReferrer.h"
#include "platform/LaunchLinks.h"
#include "runtime/Scene.h"

using namespace Torvan;

namespace {

// One row of the link table. The name is handed to SCOPED_TRACE, so a failed expectation says
// which row it came from.
struct LinkCase {
    const char* name;
    std::string url;
    std::optional<std::string> referral;  // what OnReferralDetected gets; none: not raised
};

// Builds count filler pairs and then the tail. Each filler ends in "&", so the tail starts as a
// parameter of its own: count 2 with tail "a=b" gives "k0=v&k1=v&a=b".
std::string ManyParams(int count, const std::string& tail) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "k" + std::to_string(i) + "=v&";
    return text + tail;
}

// A referral needs both utm_source and utm_content, in either order, each written with "=". The
// source value may be empty, as the second row shows, but a bare "utm_source" does not count.
// Values are passed on byte for byte, with no unescaping and no UTF-8 check.
TEST(DeepLinkParsing, WhichLinksCarryAReferral) {
    const std::vector<LinkCase> cases = {
        {"source and content", "chesspuzzle://open?utm_source=friend&utm_content=X7", "X7"},
        {"any source value", "chesspuzzle://open?utm_source=&utm_content=X7", "X7"},
        {"content first", "chesspuzzle://open?utm_content=X7&utm_source=web", "X7"},
        {"content without source", "chesspuzzle://open?utm_content=X7", std::nullopt},
        {"source and medium, no content", "chesspuzzle://open?utm_source=play&utm_medium=cpc", std::nullopt},
        {"no query", "chesspuzzle://open", std::nullopt},
        {"not a URL", "just some words utm_source=a&utm_content=b", std::nullopt},
        {"empty query", "chesspuzzle://open?", std::nullopt},
        {"later duplicate wins", "x://?utm_source=a&utm_content=FIRST&utm_content=LAST", "LAST"},
        {"value up to a second =", "x://?utm_source=a&utm_content=AB=CD", "AB"},
        {"query up to a second ?", "x://?utm_source=a&utm_content=AB?utm_content=CD", "AB"},
        {"percent escapes stay", "x://?utm_source=a&utm_content=A%20B", "A%20B"},
        {"parameter without =", "x://?utm_source&utm_content=AB", std::nullopt},
        {"empty parameters", "x://?&&utm_source=a&&utm_content=AB&", "AB"},
        {"non-UTF-8 bytes", std::string("x://?utm_source=a&utm_content=\xff\xfe\x80"), "\xff\xfe\x80"},
        {"10,000 parameters", "x://?" + ManyParams(10000, "utm_source=a&utm_content=BIG"), "BIG"},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Two steps that can each come back empty: first the text after the "?", then the search
        // within it. A link without parameters skips the second step, and both kinds of absence
        // compare equal to nullopt in the table.
        const std::optional<std::string> params = DeepLinkParamString(c.url);
        const std::optional<std::string> found = params ? FindReferralContent(*params) : std::nullopt;
        EXPECT_EQ(found, c.referral);
    }
}

// Traced by piece: "a=1" is replaced by the later "a=6", "b=" keeps an empty value, "=3" is stored
// under the empty key, "c=4=5" keeps only "4" because the value ends at the second "=", and "d" is
// dropped for having no "=".
TEST(DeepLinkParsing, ParametersSplitAtAmpersandAndTheFirstEquals) {
    const auto params = ParseDeepLinkParams("a=1&b=&=3&c=4=5&d&a=6");
    const std::map<std::string, std::string> expected = {{"a", "6"}, {"b", ""}, {"", "3"}, {"c", "4"}};
    EXPECT_EQ(params, expected);
}

// Stands in for the platform's links. An empty launch text means the app was started without a
// link; links while running are raised by the test through RaiseLinkActivated.
class TestLinks : public Platform::LaunchLinks {
public:
    std::string launch;
    std::string LaunchLink() const override { return launch; }
};

class TestReferrer : public Platform::InstallReferrer {
public:
    std::optional<std::string> text;
    int asked = 0;
    // Answers before returning, with an empty error, so a test can check the outcome right after
    // the call that triggered the request. A text left unset is passed on as absent.
    void GetInstallReferrer(Callback callback) override {
        ++asked;
        callback({}, text);
    }
};

class Processor : public ::testing::Test {
protected:
    // The fakes have to be in place before Create, because the processor reads the launch link
    // while it is being added to its object.
    Processor() {
        Platform::SetLinks(&links);
        Platform::SetReferrer(&referrer);
        _detected = TorvanCommon::OnReferralDetected.Connect(
            [this](const std::string& code) { detected.push_back(code); });
    }
    ~Processor() override {
        // The platform holds plain pointers to members of this fixture, so they are cleared before
        // those members go. The scene is destroyed after this body, which means its processor is
        // torn down with no links or referrer set.
        Platform::SetLinks(nullptr);
        Platform::SetReferrer(nullptr);
    }
    DeepLinkProcessor* Create() {
        return scene.CreateObject("DeepLinkProcessor")->AddComponent<DeepLinkProcessor>();
    }
    // Runs one scene step of a sixtieth of a second, for effects that are only complete after a
    // tick.
    void Frame() {
        clock.Advance(1.0 / 60);
        scene.Tick();
    }

    // Declared first, so it is constructed before the fakes and the scene and destroyed after
    // them.
    TestSupport::FrameworkState state;
    TestLinks links;
    TestReferrer referrer;
    Runtime::ManualClock clock;
    // Built from the clock above, so the clock must stay declared before it.
    Runtime::Scene scene{clock.AsClock()};
    std::vector<std::string> detected;

private:
    // Declared after detected and so destroyed before it, since the connected lambda appends to
    // that list.
    Runtime::Connection _detected;
};

TEST_F(Processor, TheLaunchLinkIsReadAtCreationAndLaterLinksAsTheyArrive) {
    links.launch = "chesspuzzle://open?utm_source=s&utm_content=LAUNCH";
    DeepLinkProcessor* processor = Create();
    // No frame has run yet: the launch link is handled inside AddComponent.
    EXPECT_EQ(detected, std::vector<std::string>{"LAUNCH"});
    EXPECT_EQ(DeepLinkProcessor::deeplinkURL, links.launch);
    EXPECT_EQ(DeepLinkProcessor::Instance(), processor);

    links.RaiseLinkActivated("chesspuzzle://open?utm_source=s&utm_content=LATER");
    EXPECT_EQ(detected, (std::vector<std::string>{"LAUNCH", "LATER"}));

    // Disabled, it hears no links; enabled again, it does.
    processor->SetEnabled(false);
    // A link raised while the component is disabled is lost, not queued. The last check finds
    // AGAIN directly after LATER, with no MISSED between them.
    links.RaiseLinkActivated("chesspuzzle://open?utm_source=s&utm_content=MISSED");
    processor->SetEnabled(true);
    links.RaiseLinkActivated("chesspuzzle://open?utm_source=s&utm_content=AGAIN");
    EXPECT_EQ(detected, (std::vector<std::string>{"LAUNCH", "LATER", "AGAIN"}));
}

TEST_F(Processor, APlainStartIsNoneAndASecondProcessorRemovesItself) {
    DeepLinkProcessor* first = Create();
    EXPECT_EQ(DeepLinkProcessor::deeplinkURL, "[none]");
    Runtime::GameObject* object = scene.CreateObject("DeepLinkProcessor 2");
    // The raw pointer must not be used once the object may be destroyed; the Ref can still be
    // asked, and gives null by then.
    Runtime::Ref<Runtime::GameObject> second(object);
    object->AddComponent<DeepLinkProcessor>();
    // One frame is run so that the removal of the second object is complete before it is checked.
    Frame();
    EXPECT_FALSE(second.Get());
    EXPECT_EQ(DeepLinkProcessor::Instance(), first);
    // The one left still hears each link once.
    links.RaiseLinkActivated("x://?utm_source=s&utm_content=ONCE");
    // Exactly one entry shows two things: the removed processor no longer listens, and the plain
    // start raised no referral.
    EXPECT_EQ(detected, std::vector<std::string>{"ONCE"});
    EXPECT_TRUE(state.Logged("Deeplink received: x://?utm_source=s&utm_content=ONCE"));
    links.RaiseLinkActivated("chesspuzzle://open");
    EXPECT_TRUE(state.Logged("Deeplink activated without params"));
}

// Creation alone asks nothing. SetLoadingComplete triggers the request, and since the fake replies
// inside that call, the referral is already recorded when it returns.
TEST_F(Processor, TheInstallReferrerIsAskedOnceLoadingCompletes) {
    referrer.text = "utm_source=google-play&utm_medium=organic&utm_content=STORE";
    Create();
    EXPECT_EQ(referrer.asked, 0);
    TorvanCommon::SetLoadingComplete(true);
    EXPECT_EQ(referrer.asked, 1);
    EXPECT_EQ(detected, std::vector<std::string>{"STORE"});
}

TEST_F(Processor, AReferrerWithoutContentRaisesNothing) {
    referrer.text = "utm_source=google-play&utm_medium=organic";
    // The opposite order from the previous test: loading is complete before the processor exists,
    // and the request is still made, once, during Create.
    TorvanCommon::SetLoadingComplete(true);
    Create();
    EXPECT_EQ(referrer.asked, 1);
    EXPECT_TRUE(detected.empty());
}

TEST(FileInstallReferrer, HandsItsTextOverOnceAndRefusesAnOversizedOne) {
    namespace fs = std::filesystem;
    // The process id keeps test runs going on at the same time out of each other's folder; the
    // removal below clears what an earlier run with the same id may have left.
    const fs::path dir = fs::temp_directory_path() / ("referrer-test-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the referrer reads it. The trailing newline is not part of the text expected below.
    std::ofstream(dir / "install-referrer.txt") << "utm_source=a&utm_content=B\n";
    Platform::FileInstallReferrer referrer(dir.string());
    std::vector<std::optional<std::string>> got;
    auto record = [&](const std::string& error, const std::optional<std::string>& text) {
        EXPECT_EQ(error, "");
        got.push_back(text);
    };
    referrer.GetInstallReferrer(record);
    referrer.GetInstallReferrer(record);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], std::optional<std::string>("utm_source=a&utm_content=B"));
    // The second request succeeds with no error but finds no text, so one install cannot be
    // credited twice.
    EXPECT_EQ(got[1], std::nullopt);

    // One byte over the limit, the smallest size that has to be refused.
    std::ofstream(dir / "install-referrer.txt")
        << std::string(Platform::FileInstallReferrer::kMaxReferrerBytes + 1, 'x');
    std::string error;
    referrer.GetInstallReferrer([&](const std::string& e, const std::optional<std::string>& text) {
        error = e;
        EXPECT_FALSE(text);
    });
    // The error started out empty, so this also shows that the callback ran.
    EXPECT_FALSE(error.empty());
    fs::remove_all(dir);
}

}  // namespace
