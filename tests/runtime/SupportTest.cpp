// Resources, effects and the input latch.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Stepper.h"
#include "runtime/Effects.h"
#include "runtime/Resources.h"
#include "runtime/Tweens.h"
#include "runtime/Ui.h"

namespace {

using namespace Runtime;

// Points the static Resources root at a small folder of its own for the length of one case. The
// folder name is worked out while the fixture is constructed, when current_test_info() already
// names the running case. SetUp fills the folder before the root moves to it, and TearDown undoes
// both steps in reverse.
struct ResourcesTest : ::testing::Test {
    // One folder per test case: ctest may run the cases in parallel.
    std::filesystem::path root = std::filesystem::path(CHESSPUZZLE_BUILD_DIR) /
                                 (std::string("runtime-resources-") +
                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    void SetUp() override {
        std::filesystem::create_directories(root / "sprites");
        std::ofstream(root / "scene.json") << R"({"app": {"title": "Chess", "fps": 60}, "list": [1, 2]})";
        std::ofstream(root / "notes.txt") << "hello";
        std::ofstream(root / "sprites" / "king.png") << "png";
        // The king exists in both formats, so a lookup has to choose between them; no file is
        // written for the queen, which gives the failing lookup.
        std::ofstream(root / "sprites" / "king.svg") << "<svg/>";
        Resources::SetRoot(root.string());
    }
    void TearDown() override {
        // The root outlives the fixture, so it goes back to the assets folder before the files
        // vanish; otherwise later cases in this process would start with a root that no longer
        // exists.
        Resources::SetRoot(CHESSPUZZLE_ASSETS_DIR);
        std::filesystem::remove_all(root);
    }
};

TEST_F(ResourcesTest, LoadsNamedTextAndRefusesNamesThatLeaveTheRoot) {
    RuntimeTest::LogCapture log;
    EXPECT_EQ(Resources::LoadText("notes.txt"), "hello");
    EXPECT_FALSE(Resources::LoadText("missing.txt").has_value());
    // A parent step at the start, a path that goes one folder down and two up and so ends outside
    // the root, an absolute path, and an empty name.
    for (const char* bad : {"../notes.txt", "sprites/../../etc/passwd", "/etc/passwd", ""}) {
        EXPECT_FALSE(Resources::IsSafeName(bad)) << bad;
        EXPECT_FALSE(Resources::LoadText(bad).has_value()) << bad;
    }
    EXPECT_EQ(Resources::SpritePath("king"), (root / "sprites" / "king.svg").string());  // SVG first
    EXPECT_FALSE(Resources::SpritePath("queen").has_value());
}

TEST_F(ResourcesTest, SceneValuesByDottedPathWithFallbacks) {
    EXPECT_EQ(Resources::Value<std::string>("app.title", "?"), "Chess");
    EXPECT_EQ(Resources::Value<int>("app.fps", 0), 60);
    EXPECT_EQ(Resources::Value<int>("app.title", -1), -1);  // wrong type
    EXPECT_EQ(Resources::Value<int>("app.missing", 7), 7);
    EXPECT_EQ(Resources::Value<int>("list.0", 9), 9);  // arrays are not walked by key

    // A fractional number beyond an integer's range (found by fuzzing) gives the fallback, and so
    // does a fraction within range: an integer has none.
    std::ofstream(root / "scene.json") << R"({"backend":{"port":6666666666600000000000000000,"fps":59.9}})";
    // The temporary stream above closes at the end of its statement, so the new text is on disk
    // before this reads it.
    Resources::ReloadSceneValues();
    EXPECT_EQ(Resources::Value<int>("backend.port", 8), 8);
    EXPECT_EQ(Resources::Value<int64_t>("backend.port", 8), 8);
    EXPECT_EQ(Resources::Value<int>("backend.fps", 0), 0);

    // Capturing starts only here, so the single error counted below belongs to the malformed file.
    RuntimeTest::LogCapture log;
    std::ofstream(root / "scene.json") << "{ not json";
    Resources::ReloadSceneValues();
    // After a failed parse the values are still an object, so lookups by key go on working and end
    // in their fallbacks.
    EXPECT_TRUE(Resources::SceneValues().is_object());
    EXPECT_EQ(Resources::Value<int>("app.fps", 0), 0);
    EXPECT_EQ(log.Errors(), 1);
}

// The typed reader refuses what a plain get<T>() would convert into a wrong or undefined value:
// numbers outside the target's range, and values of another kind.
TEST(ReadValueTest, NumbersOutsideTheTargetRangeAndOtherKindsAreRefused) {
    using nlohmann::json;
    EXPECT_EQ(ReadValue<int>(json(42)), 42);
    EXPECT_EQ(ReadValue<int>(json(-7.0)), -7);  // a whole number written with a fraction
    EXPECT_EQ(ReadValue<int>(json(2147483647)), 2147483647);
    // 2147483648.0 is one past the largest int, and 5000000000 fits 64 bits but not 32. -7.9 is in
    // range but has a fraction, unlike the -7.0 accepted above.
    for (const json& bad : {json(1e30), json(-1e30), json(2147483648.0), json(int64_t{5000000000}),
                            json(uint64_t{18446744073709551615u}), json(-7.9), json(true), json("12"), json::array()})
        EXPECT_FALSE(ReadValue<int>(bad).has_value()) << bad.dump();
    // A plain conversion would wrap both of these: -1 to the largest unsigned value, and 256 to 0
    // in eight bits.
    EXPECT_FALSE(ReadValue<unsigned>(json(-1)).has_value());
    EXPECT_FALSE(ReadValue<std::uint8_t>(json(256)).has_value());
    EXPECT_EQ(ReadValue<std::int64_t>(json(int64_t{5000000000})), int64_t{5000000000});
    // A float ends near 3.4e38, so 1e300 is refused here yet read as a double below.
    EXPECT_FALSE(ReadValue<float>(json(1e300)).has_value());
    EXPECT_EQ(ReadValue<float>(json(0.25)), 0.25f);
    EXPECT_EQ(ReadValue<double>(json(1e300)), 1e300);
    EXPECT_FALSE(ReadValue<std::string>(json(3)).has_value());
    EXPECT_EQ(ReadValue<std::vector<int>>(json{1, 2, 3}), (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(ReadValue<std::vector<int>>(json{1, 1e30}).has_value());  // one bad item spoils the list
}

TEST(ReadValueTest, ColoursFromHexTextOnly) {
    using nlohmann::json;
    EXPECT_EQ(ReadValue<Color>(json("#ff8000")), Color::FromHex(0xff8000));
    EXPECT_EQ(ReadValue<Color>(json("FF800080")), Color::FromHex(0xff800080u, true));  // '#' may be left out
    // Wrong lengths, a digit outside hex, a name and an empty text. "0x8000" and "-00001" have the
    // right six characters, so a length check followed by a lenient number parser would let them
    // through.
    for (const char* bad : {"#ff80", "#ff80001", "#gg8000", "+ff8000", "0x8000", "-00001", "white", ""})
        EXPECT_FALSE(ReadValue<Color>(json(bad)).has_value()) << bad;
    EXPECT_FALSE(ReadValue<Color>(json(0xff8000)).has_value());
}

TEST(ReadValueTest, KeyedReadsTellMissingFromRefused) {
    const nlohmann::json object = {{"count", 3}, {"big", 1e30}, {"none", nullptr}};
    // Starts at a value found nowhere in the object, so the first read visibly changes it to 3.
    int value = 9;
    EXPECT_EQ(ReadValue(object, "count", value), ValueRead::Read);
    EXPECT_EQ(value, 3);
    EXPECT_EQ(ReadValue(object, "big", value), ValueRead::Refused);
    EXPECT_EQ(ReadValue(object, "none", value), ValueRead::Missing);
    EXPECT_EQ(ReadValue(object, "absent", value), ValueRead::Missing);
    // A container that is not an object has no keys, so this counts as missing rather than
    // refused.
    EXPECT_EQ(ReadValue(nlohmann::json::array(), "count", value), ValueRead::Missing);
    // None of the four failed reads above wrote to the output.
    EXPECT_EQ(value, 3);
    EXPECT_EQ(ValueOr(object, "big", 5), 5);
}

TEST_F(ResourcesTest, SceneFilesThatAreNoObjectAreRefusedWithAReason) {
    EXPECT_TRUE(Resources::ReadSceneFile((root / "scene.json").string()).Ok());
    std::ofstream(root / "list.json") << "[1, 2]";
    auto list = Resources::ReadSceneFile((root / "list.json").string());
    EXPECT_FALSE(list.Ok());
    // Only this phrase of the message is matched, so the words around it may change.
    EXPECT_NE(list.Error().find("not a JSON object"), std::string::npos);
    auto missing = Resources::ReadSceneFile((root / "missing.json").string());
    EXPECT_FALSE(missing.Ok());
    EXPECT_NE(missing.Error().find("cannot open"), std::string::npos);
}

TEST(EffectsTest, ParticleBurstFliesOutAndDiesAfterItsLifetime) {
    RuntimeTest::SteppedScene s;
    auto* burst = s.scene.CreateObject("burst")->AddComponent<ParticleBurst>(7u);
    burst->count = 12;
    burst->lifetime = 0.5f;
    burst->lifetimeJitter = 0;
    // With equal speed limits and no gravity, each particle is 4 * 0.1 = 0.4 units out after the
    // first step, whatever its direction.
    burst->speedMin = burst->speedMax = 4;
    burst->gravity = 0;
    burst->Emit();
    EXPECT_EQ(burst->Particles().size(), 12u);
    s.Step(0.1);
    for (const auto& p : burst->Particles()) EXPECT_NEAR(p.position.Length(), 0.4f, 1e-4);
    EXPECT_LT(burst->ColorOf(burst->Particles()[0]).a, 1.0f);
    // Four more steps bring the total to 0.5 s, the whole lifetime, which no jitter stretches.
    s.Step(0.1, 4);
    EXPECT_FALSE(burst->IsPlaying());
}

TEST(EffectsTest, NamedAnimationPlaysAsATweenAndReportsWhenItEnds) {
    RuntimeTest::SteppedScene s;
    GameObject* toast = s.scene.CreateObject("toast");
    auto* anim = toast->AddComponent<AnimationPlayer>();
    // A clip is a function that builds a sequence for the object it is given. This one lasts 0.4
    // s: 0.2 s up to 1.2, then 0.2 s back to 1.
    anim->AddClip("pop", [](GameObject& o) {
        auto seq = Tweens::NewSequence(o);
        seq->Append(Tweens::Scale(o.transform, 1.2f, 0.2f))->Append(Tweens::Scale(o.transform, 1.0f, 0.2f));
        return seq;
    });
    RuntimeTest::LogCapture log;
    EXPECT_FALSE(anim->Play("missing"));
    ASSERT_TRUE(anim->Play("pop"));
    bool ended = false;
    // The routine takes its pointers as parameters because those are copied into the coroutine
    // frame. Captures would live in the temporary lambda, which is gone after this statement while
    // the routine still runs.
    s.scene.StartRoutine([](AnimationPlayer* a, bool* ended) -> Routine {
        co_await WaitWhile([a] { return a->IsPlaying(); });
        *ended = true;
    }(anim, &ended));
    // At 0.3 s the sequence is partway through shrinking, so the scale is still above 1.
    s.Step(0.1, 3);
    EXPECT_GT(toast->transform.localScale.x, 1.0f);
    EXPECT_FALSE(ended);
    s.Step(0.1, 2);
    EXPECT_TRUE(ended);
    EXPECT_FLOAT_EQ(toast->transform.localScale.x, 1.0f);
}

TEST(InputTest, PressAndReleaseBetweenFramesAreBothSeen) {
    Input in;
    in.SetPointer({5, 5}, true, false);
    in.SetPointer({6, 6}, false, false);
    // Both pointer changes fall into this one frame: the two edges are reported together, while
    // the held state and position come from the last call.
    in.BeginFrame();
    EXPECT_TRUE(in.PrimaryDown());
    EXPECT_TRUE(in.PrimaryUp());
    EXPECT_FALSE(in.PrimaryHeld());
    EXPECT_EQ(in.PointerPosition(), (Vec2{6, 6}));
    in.SetPointer({6, 6}, false, true);
    in.BeginFrame();
    EXPECT_FALSE(in.PrimaryDown());
    EXPECT_TRUE(in.SecondaryDown());
    EXPECT_TRUE(in.SecondaryHeld());
    // No new input arrives before this frame, so the press edge is gone but the button still
    // counts as held.
    in.BeginFrame();
    EXPECT_FALSE(in.SecondaryDown());
    EXPECT_TRUE(in.SecondaryHeld());
}

TEST(InputTest, DragThatBeginsOnAButtonScrollsTheEnclosingList) {
    RuntimeTest::SteppedScene s;
    s.scene.SetScreenSize(1080, 1920);
    GameObject* canvas = s.scene.CreateObject("Canvas");
    canvas->AddComponent<Canvas>();
    GameObject* view = s.scene.CreateObject("view", canvas);
    view->AddComponent<UiRect>()->size = {600, 400};
    auto* scroll = view->AddComponent<ScrollView>();
    GameObject* content = s.scene.CreateObject("content", view);
    auto* contentRect = content->AddComponent<UiRect>();
    // 1400 units of content in a 400-unit view leave 1000 to scroll. The position counts down from
    // 1 at the top, so 100 units give 0.9.
    contentRect->size = {0, 1400};
    scroll->content = contentRect;
    GameObject* row = s.scene.CreateObject("row", content);
    // The row covers the whole content, so the press at the screen centre lands on the button and
    // the scroll view has to take the drag over from it.
    row->AddComponent<UiRect>()->Stretch();
    row->AddComponent<Image>();
    int clicks = 0;
    row->AddComponent<Button>()->onClick.Add([&] { ++clicks; });

    Input& in = s.scene.GetInput();
    in.SetPointer({540, 960}, true, false);
    s.Step();
    in.SetPointer({540, 860}, true, false);  // 100 px up: past the drag threshold
    s.Step();
    in.SetPointer({540, 860}, false, false);
    s.Step();
    EXPECT_EQ(clicks, 0);
    EXPECT_NEAR(scroll->VerticalNormalizedPosition(), 0.9f, 1e-4);  // 100 of a 1000-unit range
    // Press and release at the same point, one frame each, so no drag starts and the button keeps
    // the click.
    in.SetPointer({540, 860}, true, false);
    s.Step();
    in.SetPointer({540, 860}, false, false);
    s.Step();
    EXPECT_EQ(clicks, 1);  // a tap still clicks
}

}  // namespace
