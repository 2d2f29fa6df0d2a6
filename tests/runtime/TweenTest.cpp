/*
 * Steps tweens and sequences through chosen times and compares the animated values with ones
 * worked out by hand. Tweens write through setters into locals or into the transform of a scene
 * object, and advance only when the scene is stepped. The cases cover easing, the layout of
 * sequences, loops, delays, killing by target and restarting. Many steps are quarters or eighths
 * of a second, which binary floating point holds exactly, so the edges of those tweens are hit
 * without rounding drift.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Stepper.h"
#include "runtime/Runtime.h"

namespace {

using Runtime::Ease;
using Runtime::Vec3;
namespace Tweens = Runtime::Tweens;

// Members are initialised in the order of declaration: the scene must come before the object it
// creates, and the object before the reference to its transform. That reference is good only while
// the object lives.
struct TweenTest : ::testing::Test {
    RuntimeTest::SteppedScene s;
    Runtime::GameObject* obj = s.scene.CreateObject("target");
    Runtime::Transform& t = obj->transform;
};

TEST_F(TweenTest, ValueAtGivenTimesForTwoEasesAndCompletionOnce) {
    struct Case {
        Ease ease;
        float atQuarter, atHalf;
    };
    // With t = 0.25, OutQuad gives 1 - 0.75 * 0.75 = 0.4375 and InQuad gives 0.25 * 0.25 = 0.0625,
    // each times the end value of 10.
    for (Case c : {Case{Ease::Linear, 2.5f, 5.0f}, Case{Ease::OutQuad, 4.375f, 7.5f}, Case{Ease::InQuad, 0.625f, 2.5f}}) {
        float value = 0;
        int completions = 0;
        Tweens::To(s.scene, [&] { return value; }, [&](float v) { value = v; }, 10.0f, 1.0f)
            ->SetEase(c.ease)
            ->OnComplete([&] { ++completions; });
        s.Step(0.25);
        EXPECT_NEAR(value, c.atQuarter, 1e-4) << static_cast<int>(c.ease);
        s.Step(0.25);
        EXPECT_NEAR(value, c.atHalf, 1e-4) << static_cast<int>(c.ease);
        // The tween ends after the second of these steps; the other two show that neither the
        // value nor the completion count moves again.
        s.Step(0.25, 4);  // past the end
        EXPECT_FLOAT_EQ(value, 10);
        EXPECT_EQ(completions, 1);
    }
    EXPECT_EQ(s.scene.Tweens().ActiveCount(), 0u);  // completed tweens are killed
}

TEST_F(TweenTest, SequenceOrdersAppendJoinIntervalAndCallbacks) {
    std::vector<std::string> events;
    float a = 0, b = 0;
    auto seq = Tweens::NewSequence(s.scene);
    // The timeline is: a from 0 to 0.5, b joined at 0 and over at 0.25, a pause from 0.5 to 1.0,
    // then the callback at 1.0. The joined tween and the inserted callback fall inside that span
    // and add no length.
    seq->Append(Tweens::To(s.scene, [&] { return a; }, [&](float v) { a = v; }, 1.0f, 0.5f)
                    ->SetEase(Ease::Linear)
                    ->OnComplete([&] { events.push_back("a"); }))
        ->Join(Tweens::To(s.scene, [&] { return b; }, [&](float v) { b = v; }, 1.0f, 0.25f)
                   ->SetEase(Ease::Linear)
                   ->OnComplete([&] { events.push_back("b"); }))
        ->AppendInterval(0.5f)
        ->AppendCallback([&] { events.push_back("after interval"); })
        ->InsertCallback(0.125f, [&] { events.push_back("inserted"); });
    seq->OnComplete([&] { events.push_back("done"); });
    EXPECT_FLOAT_EQ(seq->Duration(), 1.0f);
    EXPECT_EQ(s.scene.Tweens().ActiveCount(), 1u);  // the children belong to the sequence

    s.Step(0.125);
    EXPECT_FLOAT_EQ(a, 0.25f);
    EXPECT_FLOAT_EQ(b, 0.5f);  // joined: runs alongside the first
    // At 0.25 s the inserted callback from 0.125 s and the end of b have fired, in order of time
    // and not of their addition to the sequence.
    s.Step(0.125);
    EXPECT_EQ(events, (std::vector<std::string>{"inserted", "b"}));
    s.Step(0.25);
    EXPECT_EQ(events.back(), "a");
    s.Step(0.25);
    EXPECT_EQ(events.size(), 3u);  // in the interval
    s.Step(0.25);
    EXPECT_EQ(events, (std::vector<std::string>{"inserted", "b", "a", "after interval", "done"}));
}

TEST_F(TweenTest, PunchReturnsToItsStart) {
    t.localScale = {1, 1, 1};
    t.localRotation = 5;
    Tweens::PunchScale(t, {0.2f, 0.2f, 0.2f}, 0.5f, 1, 1);
    Tweens::PunchRotation(t, 40, 0.8f, 10, 1);
    float maxScale = 1, maxRot = 5;
    // Sixty frames make one second, which outlasts both punches of 0.5 s and 0.8 s, so the values
    // read after the loop are final.
    for (int i = 0; i < 60; ++i) {
        s.Step(1.0 / 60.0);
        maxScale = std::max(maxScale, t.localScale.x);
        maxRot = std::max(maxRot, t.localRotation);
    }
    EXPECT_GT(maxScale, 1.15f);  // it did punch
    EXPECT_LE(maxScale, 1.2001f);
    // The rotation starts at 5 and is punched by 40, so a peak above 40 shows that the punch is
    // added to the start value.
    EXPECT_GT(maxRot, 40.0f);
    EXPECT_EQ(t.localScale, (Vec3{1, 1, 1}));
    EXPECT_FLOAT_EQ(t.localRotation, 5);
}

TEST_F(TweenTest, KilledTweenStopsAndKillByTargetReachesOnlyThatTarget) {
    auto* other = s.scene.CreateObject("other");
    int completions = 0;
    auto move = Tweens::LocalMove(t, {10, 0, 0}, 1.0f)->SetEase(Ease::Linear)->OnComplete([&] { ++completions; });
    Tweens::LocalMove(other->transform, {10, 0, 0}, 1.0f)->SetEase(Ease::Linear);
    s.Step(0.25, 2);
    EXPECT_EQ(Tweens::Kill(t), 1);
    EXPECT_FALSE(move->IsActive());
    // The killed tween stays at 5, where half a second had brought it, and does not report
    // completion; the other object's tween runs on to 10.
    s.Step(0.25, 4);
    EXPECT_FLOAT_EQ(t.localPosition.x, 5);
    EXPECT_FLOAT_EQ(other->transform.localPosition.x, 10);
    EXPECT_EQ(completions, 0);

    // Kill with completion jumps to the end.
    Tweens::Scale(t, 3.0f, 1.0f)->OnComplete([&] { ++completions; });
    s.Step(0.1);
    // Killing by the object also reaches tweens that were made on its transform.
    Tweens::Kill(*obj, true);
    EXPECT_FLOAT_EQ(t.localScale.x, 3);
    EXPECT_EQ(completions, 1);
}

TEST_F(TweenTest, TweenDiesQuietlyWithItsTarget) {
    auto move = Tweens::Move(t, {4, 4, 0}, 1.0f);
    s.Step(0.25);
    obj->Destroy();
    s.Step(0.25);  // would write into a destroyed transform
    EXPECT_FALSE(move->IsActive());
    EXPECT_EQ(s.scene.Tweens().ActiveCount(), 0u);
}

TEST_F(TweenTest, AYoyoSequencePlaysEveryPartBackToItsStartOnItsWayBack) {
    // Two parts one after the other on different values; frames that do not land on the
    // parts' edges.
    for (double frame : {0.1, 0.3, 0.32}) {
        SCOPED_TRACE(frame);
        float a = 0, b = 0;
        auto seq = Tweens::NewSequence(*obj);
        seq->Append(Tweens::To(
                        s.scene, [&] { return a; }, [&](float x) { a = x; }, 1.0f, 0.5f)
                        ->SetEase(Ease::Linear));
        seq->Append(Tweens::To(
                        s.scene, [&] { return b; }, [&](float x) { b = x; }, 1.0f, 0.5f)
                        ->SetEase(Ease::Linear));
        seq->SetLoops(4, Runtime::LoopType::Yoyo);
        // First pass forward, second back to the start, third forward again, fourth back.
        double at = 0;
        // Computes the wanted values apart from the tween code by folding time into a position
        // within one pass. At 1.3 the pass is odd, so the position is 1 - 0.3 = 0.7, which gives a
        // = 1 and b = 0.4.
        auto expect = [&](double time) {
            double pass = std::fmod(time, 1.0), within = static_cast<int>(time) % 2 == 1 ? 1 - pass : pass;
            // Four passes end back at the start. Without this line a time of 4.1 would count as a
            // fifth pass and ask for a = 0.2.
            if (time >= 4) within = 0;
            return std::pair<float, float>(static_cast<float>(std::clamp(within / 0.5, 0.0, 1.0)),
                                           static_cast<float>(std::clamp((within - 0.5) / 0.5, 0.0, 1.0)));
        };
        while (at < 4.5) {
            s.Step(frame);
            at += frame;
            auto [wantA, wantB] = expect(at);
            ASSERT_NEAR(a, wantA, 1e-3) << "at " << at;
            ASSERT_NEAR(b, wantB, 1e-3) << "at " << at;
        }
        EXPECT_FALSE(seq->IsActive());
    }
}

TEST_F(TweenTest, LoopsDelayRelativeAndSpeedBased) {
    float v = 0;
    int steps = 0;
    Tweens::To(s.scene, [&] { return v; }, [&](float x) { v = x; }, 1.0f, 0.5f)
        ->SetEase(Ease::Linear)
        ->SetLoops(2, Runtime::LoopType::Yoyo)
        ->SetDelay(0.25f)
        ->OnStepComplete([&] { ++steps; });
    s.Step(0.25);
    EXPECT_FLOAT_EQ(v, 0);  // still in the delay
    s.Step(0.25);
    EXPECT_FLOAT_EQ(v, 0.5f);
    // The delay ends at 0.25 s, the way out at 0.75 s and the way back at 1.25 s. These steps
    // reach 1.0 s, halfway back.
    s.Step(0.25, 2);
    EXPECT_FLOAT_EQ(v, 0.5f);  // on the way back
    s.Step(0.25, 2);
    EXPECT_FLOAT_EQ(v, 0);
    // Each pass of the loop counts as one step, so there and back gives two.
    EXPECT_EQ(steps, 2);

    t.localPosition = {1, 2, 0};
    // The target is an offset from the position at the start: 1 + 100 = 101 in x, and y stays 2.
    Tweens::LocalMove(t, {100, 0, 0}, 0.5f)->SetRelative()->SetEase(Ease::Linear);
    s.Step(0.25, 2);
    EXPECT_EQ(t.localPosition, (Vec3{101, 2, 0}));

    // From a given place back to the current one (a popup's buttons flying in).
    t.localPosition = {0, 0, 0};
    Tweens::LocalMove(t, {0, 0, 0}, 0.5f)->From({0, -300, 0})->SetEase(Ease::Linear);
    s.Step(0.25);
    EXPECT_FLOAT_EQ(t.localPosition.y, -150);
    s.Step(0.25);
    EXPECT_FLOAT_EQ(t.localPosition.y, 0);

    // Speed-based: 2 units per second over a distance of 1 takes half a second.
    float scroll = 0;
    auto tween = Tweens::To(s.scene, [&] { return scroll; }, [&](float x) { scroll = x; }, 1.0f, 2.0f)
                     ->SetSpeedBased()
                     ->SetEase(Ease::Linear);
    s.Step(0.25);
    EXPECT_FLOAT_EQ(scroll, 0.5f);
    s.Step(0.25);
    EXPECT_TRUE(tween->IsComplete());
}

TEST_F(TweenTest, KeptSequenceRestartsFromItsCompletionUntilTheHandlerIsRemoved) {
    // An attention loop: a punch and a pause; restarting itself each time it completes.
    t.localScale = {1, 1, 1};
    auto seq = Tweens::NewSequence(*obj);
    seq->Append(Tweens::PunchScale(t, {0.2f, 0.2f, 0.2f}, 0.8f, 1, 1))->AppendInterval(0.6f);
    // Completed tweens are killed by default; this keeps the sequence usable, so that it can be
    // restarted from its handler and again at the end of the test.
    seq->SetAutoKill(false);
    int passes = 0;
    // The sequence stores its handler, so a shared pointer captured there would make it own itself
    // and never be freed.
    std::weak_ptr<Runtime::Sequence> weak = seq;
    seq->OnComplete([&passes, weak] {
        ++passes;
        if (auto s = weak.lock()) s->Restart();
    });
    s.Step(0.1, 14 * 3);  // three passes of 1.4 s
    EXPECT_EQ(passes, 3);
    // The third completion has already restarted the sequence, so a fourth pass is under way. It
    // runs to its end without being counted or restarted.
    seq->OnComplete(nullptr);
    s.Step(0.1, 14);
    EXPECT_EQ(passes, 3);
    EXPECT_TRUE(seq->IsComplete());
    EXPECT_TRUE(seq->IsActive());  // kept after completion
    EXPECT_EQ(t.localScale, (Vec3{1, 1, 1}));
    seq->Restart();
    s.Step(0.2);
    EXPECT_GT(t.localScale.x, 1.0f);
}

TEST(EaseTest, EveryEaseStartsAtZeroAndEndsAtOne) {
    // The loop goes through the enumerators by number and relies on InOutBounce being the last; an
    // ease added after it would not be tested.
    for (int e = 0; e <= static_cast<int>(Ease::InOutBounce); ++e) {
        EXPECT_NEAR(Runtime::EaseValue(static_cast<Ease>(e), 0.0f), 0.0f, 1e-6) << e;
        EXPECT_NEAR(Runtime::EaseValue(static_cast<Ease>(e), 1.0f), 1.0f, 1e-6) << e;
        // Just before the end the curve must already be close to 1, which fails an ease that
        // reaches it only through a jump at the last point.
        EXPECT_NEAR(Runtime::EaseValue(static_cast<Ease>(e), 0.999f), 1.0f, 0.05f) << e;
    }
}

}  // namespace
