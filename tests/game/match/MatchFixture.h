#pragma once
// A headless match scene on a stepped clock: a main camera at the play size, the board view,
// and helpers that press and release the pointer over squares, as a person would.
#include <string>
#include <utility>
#include <vector>

#include "chess/ai/Player.h"
#include "chess/rules/BoardRepresentation.h"
#include "chess/rules/Log.h"
#include "game/match/BoardControls.h"
#include "game/match/BoardEvents.h"
#include "game/match/BoardUI.h"
#include "game/match/Sound.h"
#include "runtime/Log.h"
#include "runtime/Stepper.h"
#include "runtime/World.h"

namespace MatchTest {

using namespace Chess;
using namespace Chess::Game;

// A move source that plays what the test tells it to.
class ScriptedPlayer : public Player {
public:
    int turns = 0;
    int updates = 0;
    void NotifyTurnToMove() override { ++turns; }
    void Update() override { ++updates; }
    void Play(Move move) { ChoseMove(move); }
};

// The move of a square-name pair ("e2", "e4") among the board's legal moves.
inline Move FindMove(Board& board, const std::string& from, const std::string& to, int flag = -1) {
    auto square = [](const std::string& name) { return (name[1] - '1') * 8 + (name[0] - 'a'); };
    MoveGenerator generator;
    for (Move move : generator.GenerateMoves(board, true))
        if (move.StartSquare() == square(from) && move.TargetSquare() == square(to) &&
            (flag < 0 || move.MoveFlag() == flag))
            return move;
    return Move::InvalidMove();
}

inline Coord Sq(const std::string& name) {
    return Coord(name[0] - 'a', name[1] - '1');
}

// Engine-log and runtime-log lines, collected while alive.
struct Logs {
    std::vector<std::string> engine;
    RuntimeTest::LogCapture runtime;
    Logs() {
        Chess::SetLogSink([this](std::string_view line) { engine.emplace_back(line); });
    }
    ~Logs() { Chess::SetLogSink(nullptr); }
    bool RuntimeHas(Runtime::LogSeverity severity, const std::string& text) const {
        for (const auto& [s, l] : runtime.lines)
            if (s == severity && l == text) return true;
        return false;
    }
};

struct MatchScene {
    RuntimeTest::SteppedScene stepped;
    Runtime::Scene& scene = stepped.scene;
    Runtime::Camera* camera = nullptr;
    BoardUI* view = nullptr;

    // Fresh hubs, as a scene finds them (the fixture may be part of one that set up other
    // process-wide state first: that stays).
    explicit MatchScene(BoardUISettings settings = {}) {
        Runtime::ResetHubs();
        Periphery::Sound::Clear();
        scene.MakeCurrent();
        Runtime::GameObject* cameraObject = scene.CreateObject("Main Camera");
        camera = cameraObject->AddComponent<Runtime::Camera>();
        camera->SetOrthographicSize(10);
        view = scene.CreateObject("Board")->AddComponent<BoardUI>(std::move(settings));
    }
    ~MatchScene() {
        Runtime::ResetHubs();
        Periphery::Sound::Clear();
    }

    void Step(int frames = 1) { stepped.Step(1.0 / 60.0, frames); }

    // Screen pixel of a world point (x, y), through the main camera.
    Runtime::Vec2 Screen(float x, float y) const { return camera->WorldToScreen({x, y, 0}); }
    Runtime::Vec2 ScreenOf(const std::string& square) const {
        Runtime::Vec3 world = view->GetTransform().TransformPoint(view->PositionFromCoord(Sq(square)));
        return Screen(world.x, world.y);
    }
    void Pointer(Runtime::Vec2 at, bool primary, bool secondary = false) {
        scene.GetInput().SetPointer(at, primary, secondary);
        Step();
    }
    void Press(const std::string& square) { Pointer(ScreenOf(square), true); }
    void Release(const std::string& square) { Pointer(ScreenOf(square), false); }
    void Tap(const std::string& square) {
        Press(square);
        Release(square);
    }
    void Drag(const std::string& from, const std::string& to) {
        Press(from);
        Pointer(ScreenOf(to), true);  // held while moving
        Release(to);
    }
};

}  // namespace MatchTest
