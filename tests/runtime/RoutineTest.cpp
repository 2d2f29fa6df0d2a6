/*
 * Runs coroutines on a stepped clock and checks the frame in which each one resumes. Starting a
 * routine runs its body at once up to the first wait, and further progress comes from stepping the
 * scene or from something it awaits ending. The bodies report through pointers to locals of the
 * test, mostly a frame number or a log of strings, so the order of entries shows who ran when.
 * Components and the scene can both own routines, and that decides what a stop or a destroyed
 * object ends.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "Stepper.h"

namespace {

using Runtime::Routine;

struct Host : Runtime::Component {};

// The target is written only after the wait is over, so a value still at -1 means that the routine
// has not resumed.
Routine WaitThenMark(double seconds, bool real, std::int64_t* resumedFrame, const Runtime::Time* time) {
    if (real)
        co_await Runtime::WaitRealSeconds(seconds);
    else
        co_await Runtime::WaitSeconds(seconds);
    *resumedFrame = time->FrameCount();
}

TEST(RoutineTest, ScaledWaitResumesOnTheRightFrameAndNotWhileTimeScaleIsZero) {
    RuntimeTest::SteppedScene s;
    auto* host = s.scene.CreateObject("h")->AddComponent<Host>();
    std::int64_t resumed = -1;
    host->StartRoutine(WaitThenMark(0.5, false, &resumed, &s.scene.GetTime()));
    // Four steps give 0.4 s, short of the 0.5 s asked for; the fifth completes it.
    s.Step(0.1, 4);
    EXPECT_EQ(resumed, -1);
    s.Step(0.1);
    EXPECT_EQ(resumed, 5);  // 0.5 s of scaled time have passed in frame 5

    std::int64_t frozen = -1, real = -1;
    // The scale is set to zero before the waits start, so the scaled one gains nothing during the
    // next 20 frames, while the real one runs on from frame 5.
    s.scene.GetTime().SetTimeScale(0);
    host->StartRoutine(WaitThenMark(0.5, false, &frozen, &s.scene.GetTime()));
    host->StartRoutine(WaitThenMark(0.5, true, &real, &s.scene.GetTime()));
    s.Step(0.1, 20);
    EXPECT_EQ(frozen, -1);
    EXPECT_EQ(real, 10);  // frames 6..10 give 0.5 s of real time
    s.scene.GetTime().SetTimeScale(1);
    // The frozen wait still needs its full 0.5 s: frame 25 plus five steps of 0.1 s gives frame
    // 30.
    s.Step(0.1, 5);
    EXPECT_EQ(frozen, 30);
}

Routine Steps(std::vector<std::string>* log, const Runtime::Time* time, bool* flag) {
    log->push_back("begin@" + std::to_string(time->FrameCount()));
    co_await Runtime::NextFrame();
    log->push_back("frame@" + std::to_string(time->FrameCount()));
    co_await Runtime::WaitUntil([flag] { return *flag; });
    log->push_back("until@" + std::to_string(time->FrameCount()));
    co_await Runtime::WaitWhile([flag] { return *flag; });
    log->push_back("while@" + std::to_string(time->FrameCount()));
}

TEST(RoutineTest, FramesAndPredicatesResumeInLaterFramesOnly) {
    RuntimeTest::SteppedScene s;
    std::vector<std::string> log;
    bool flag = true;  // already true: WaitUntil still waits for a later frame
    Runtime::RoutineHandle h = s.scene.StartRoutine(Steps(&log, &s.scene.GetTime(), &flag));
    EXPECT_EQ(log, (std::vector<std::string>{"begin@0"}));  // runs at once up to its first wait
    s.Step();
    // WaitUntil is reached in frame 1 and first lets the routine go on in frame 2, although the
    // flag was true all along.
    s.Step();
    EXPECT_EQ(log, (std::vector<std::string>{"begin@0", "frame@1", "until@2"}));
    // Frames 3 to 5 pass with the flag still true, which holds WaitWhile; clearing it lets the
    // routine end in frame 6.
    s.Step(0.016, 3);
    EXPECT_FALSE(h.IsDone());
    flag = false;
    s.Step();
    EXPECT_EQ(log.back(), "while@6");
    EXPECT_TRUE(h.IsDone());
}

// With zero frames the body never suspends, so it has finished by the time the awaiting routine
// would have to wait.
Routine Child(std::vector<std::string>* log, int frames) {
    log->push_back("child start");
    for (int i = 0; i < frames; ++i) co_await Runtime::NextFrame();
    log->push_back("child end");
}

Routine Parent(std::vector<std::string>* log, const Runtime::Time* time) {
    co_await Child(log, 0);  // ends without waiting: the parent goes on at once
    log->push_back("after quick child@" + std::to_string(time->FrameCount()));
    // This child waits through frames 1 and 2 and ends in frame 2. The parent logs in that same
    // frame, without one more frame of delay.
    co_await Child(log, 2);
    log->push_back("after child@" + std::to_string(time->FrameCount()));
}

TEST(RoutineTest, AwaitingAnotherRoutineResumesInTheFrameItEnds) {
    RuntimeTest::SteppedScene s;
    std::vector<std::string> log;
    s.scene.StartRoutine(Parent(&log, &s.scene.GetTime()));
    s.Step(0.016, 3);
    EXPECT_EQ(log, (std::vector<std::string>{"child start", "child end", "after quick child@0", "child start",
                                             "child end", "after child@2"}));

    // Awaiting a handle of an already running routine.
    std::vector<std::string> log2;
    Runtime::RoutineHandle other = s.scene.StartRoutine(Child(&log2, 3));
    // The lambda captures nothing and takes its state as parameters. Parameters are copied into
    // the coroutine frame, whereas captures stay in the closure object and are valid only as long
    // as it lives.
    auto waiter = [](Runtime::RoutineHandle h, std::vector<std::string>* l) -> Routine {
        co_await h;
        l->push_back("saw end");
    };
    s.scene.StartRoutine(waiter(other, &log2));
    s.Step(0.016, 3);
    EXPECT_EQ(log2, (std::vector<std::string>{"child start", "child end", "saw end"}));
}

// The count goes up before the wait, so it equals one for the start plus one for each frame in
// which the routine was resumed.
Routine Forever(int* ticks) {
    for (;;) {
        ++*ticks;
        co_await Runtime::NextFrame();
    }
}

TEST(RoutineTest, StopsWithItsComponentAndOnRequest) {
    RuntimeTest::SteppedScene s;
    auto* host = s.scene.CreateObject("h")->AddComponent<Host>();
    int a = 0, b = 0;
    Runtime::RoutineHandle ha = host->StartRoutine(Forever(&a));
    Runtime::RoutineHandle hb = s.scene.StartRoutine(Forever(&b));
    s.Step(0.016, 2);
    EXPECT_EQ(a, 3);
    // Destroying the object ends only the routine its component started. The scene's own routine
    // keeps counting: 1 at the start plus 4 frames gives 5.
    host->Object().Destroy();
    s.Step(0.016, 2);
    EXPECT_EQ(a, 3);
    EXPECT_TRUE(ha.IsDone());
    EXPECT_EQ(b, 5);
    hb.Stop();
    s.Step();
    EXPECT_EQ(b, 5);
    EXPECT_EQ(s.scene.Routines().ActiveCount(), 0u);
}

TEST(RoutineTest, ARoutineMayStopItselfAndAThrowingRoutineEndsAlone) {
    RuntimeTest::SteppedScene s;
    RuntimeTest::LogCapture capture;
    auto* host = s.scene.CreateObject("h")->AddComponent<Host>();
    int after = 0;
    auto selfStop = [](Host* h, int* after) -> Routine {
        co_await Runtime::NextFrame();
        // The stop arrives while this routine is running. The body carries on to its next wait and
        // is not resumed from there.
        h->StopAllRoutines();
        co_await Runtime::NextFrame();
        ++*after;  // never reached
    };
    auto thrower = []() -> Routine {
        co_await Runtime::NextFrame();
        throw std::runtime_error("routine broke");
    };
    int ticks = 0;
    host->StartRoutine(selfStop(host, &after));
    // This routine and the next belong to the scene, so the host's StopAllRoutines does not touch
    // them. The exception ends only the thrower and is logged as one error.
    s.scene.StartRoutine(thrower());
    s.scene.StartRoutine(Forever(&ticks));
    s.Step(0.016, 3);
    EXPECT_EQ(after, 0);
    EXPECT_EQ(ticks, 4);
    EXPECT_EQ(capture.Errors(), 1);
    EXPECT_EQ(s.scene.Routines().ActiveCount(), 1u);
}

TEST(RoutineTest, StoppingAParentEndsItsChildWhileStoppingAChildLetsTheParentGoOn) {
    RuntimeTest::SteppedScene s;
    std::vector<std::string> log;
    auto parent = [](std::vector<std::string>* log, int childFrames) -> Routine {
        co_await Child(log, childFrames);
        log->push_back("parent after child");
    };
    Runtime::RoutineHandle p = s.scene.StartRoutine(parent(&log, 100));
    s.Step(0.016, 2);
    // The awaited child counts as an active routine beside its parent.
    EXPECT_EQ(s.scene.Routines().ActiveCount(), 2u);
    p.Stop();
    s.Step();
    EXPECT_EQ(s.scene.Routines().ActiveCount(), 0u);  // the child went with it
    EXPECT_EQ(log, (std::vector<std::string>{"child start"}));

    // A child stopped on its own counts as ended for the parent waiting on it.
    log.clear();
    Runtime::RoutineHandle child = s.scene.StartRoutine(Child(&log, 100));
    auto waiter = [](Runtime::RoutineHandle h, std::vector<std::string>* log) -> Routine {
        co_await h;
        log->push_back("waiter resumed");
    };
    s.scene.StartRoutine(waiter(child, &log));
    s.Step();
    // The waiter resumes inside Stop itself: the log is compared without another step in between.
    child.Stop();
    EXPECT_EQ(log, (std::vector<std::string>{"child start", "waiter resumed"}));
}

TEST(RoutineTest, WaitsForAnOperationCompletedLater) {
    RuntimeTest::SteppedScene s;
    auto request = std::make_shared<Runtime::Operation>();
    std::string seen = "pending";
    // The operation is shared, so the routine keeps it alive while it waits and can read the error
    // text afterwards. An empty error means success.
    auto routine = [](std::shared_ptr<Runtime::Operation> op, std::string* seen) -> Routine {
        co_await Runtime::WaitDone(op);
        *seen = op->Error().empty() ? "ok" : op->Error();
    };
    s.scene.StartRoutine(routine(request, &seen));
    s.Step(0.016, 5);
    EXPECT_EQ(seen, "pending");
    request->Complete("HTTP 500");
    s.Step();
    EXPECT_EQ(seen, "HTTP 500");
}

}  // namespace
