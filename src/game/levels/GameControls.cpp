#include "game/levels/GameControls.h"

#include "chess/rules/Board.h"
#include "framework/TorvanCommon.h"

#include <algorithm>

#include "game/levels/LevelPopups.h"
#include "game/levels/Levels.h"
#include "game/levels/Reward.h"
#include "game/match/BoardControls.h"
#include "game/match/BoardEvents.h"
#include "game/match/BoardUI.h"
#include "game/match/Sound.h"
#include "runtime/Log.h"
#include "runtime/Scene.h"
#include "runtime/Tweens.h"
#include "runtime/World.h"

namespace Chess::Game {

namespace {
// The pieces drop in from one world unit above their squares.
constexpr float DropHeight = 1.0f;
constexpr float DropSeconds = 0.5f;
constexpr float MaxDropDelay = 0.5f;
constexpr float ZoomInSeconds = 0.3f;
constexpr float WinZoomSeconds = 0.7f;
constexpr float LoseZoomSeconds = 0.75f;
}  // namespace

GameControls::GameControls(Torvan::InitializationTime time) : TorvanPackageController(time) {}

void GameControls::SetBoardUI(BoardUI* view) {
    _boardUI = view;
}

BoardUI* GameControls::View() {
    if (!_boardUI) _boardUI = GetScene().FindObjectOfType<BoardUI>(true);
    return _boardUI.Get();
}

Runtime::Camera* GameControls::MainCamera() const {
    for (Runtime::Camera* camera : GetScene().FindObjectsOfType<Runtime::Camera>())
        if (camera->IsMain()) return camera;
    return nullptr;
}

void GameControls::Init() {
    Listen(BoardControls::Undo, [this] { Undo(); });
    Listen(BoardControls::Restart, [this] { Restart(); });
    // Replacing, not adding to: whatever the signal held before (its empty default) goes.
    // Every other subscriber of this signal subscribes after the controllers are initialised.
    BoardEvents::OnGameStateChange.Clear();
    Listen(BoardEvents::OnGameStateChange, [this](GameResult result) { OnStateChange(result); });
    Listen(BoardEvents::OnMatchStart, [this](const Level& level) { OnLevelStart(level); });
    Torvan::TorvanCommon::GetGameLoaded(Guard([this](bool) { PreviewCurrentLevel(); }));
    CompleteInitialization();
}

void GameControls::PreviewCurrentLevel() {
    BoardUI* view = View();
    if (_levelStarted || !view || !Levels::GetCurrentLevel.IsAssigned()) return;
    const std::optional<Level> level = Levels::GetCurrentLevel();
    Board preview;
    if (!level || !preview.TryLoadPosition(level->Fen).empty()) return;
    view->UpdatePosition(preview);
}

void GameControls::Zoom(float size, float seconds, Runtime::Ease ease, bool zoomed) {
    if (Runtime::Camera* camera = MainCamera()) {
        Runtime::Tweens::Kill(*camera);
        Runtime::Tweens::OrthoSize(*camera, size, seconds)->SetEase(ease);
    }
    _zoomed = zoomed;
}

void GameControls::OnLevelStart(const Level&) {
    _levelStarted = true;
    BoardUI* view = View();
    if (!view) return;
    std::uniform_real_distribution<float> delay(0.0f, MaxDropDelay);
    for (const auto& column : view->Pieces()) {
        for (Runtime::SpriteRenderer* piece : column) {
            if (!piece || piece->Sprite().empty()) continue;
            // One zoom back to the play size, however many pieces there are.
            Zoom(PlaySize, ZoomInSeconds, Runtime::Ease::InQuad, false);

            // A drop still running from an earlier start would pull the piece to where it was
            // then: end it before taking the square's position.
            Runtime::Tweens::Kill(*piece);
            Runtime::Transform& transform = piece->Object().transform;
            Runtime::Tweens::Kill(transform);
            piece->SetAlpha(0);
            // The drop runs in the square's own space, so a piece lands on its square even when
            // the layout scales or moves the board while it falls (an ad banner that comes or
            // goes as the board screen opens).
            const Runtime::Vec3 rest = view->PieceOffset();
            const float squareHeight = transform.Parent() ? transform.Parent()->LossyScale().y : 1.0f;
            transform.localPosition = rest + Runtime::Vec3{0, DropHeight / std::max(squareHeight, 1e-4f), 0};

            auto sequence = Runtime::Tweens::NewSequence(*piece);
            sequence->AppendInterval(delay(_random));
            sequence->Append(Runtime::Tweens::Fade(*piece, 1, DropSeconds));
            sequence->Join(Runtime::Tweens::LocalMove(transform, rest, DropSeconds));
            sequence->AppendCallback([] { Periphery::Sound::PlaySound("piecePlace"); });
        }
    }
}

void GameControls::OnStateChange(GameResult result) {
    switch (result) {
        case GameResult::NotStarted:
        case GameResult::Playing:
            return;
        case GameResult::BlackIsMated:
            OnLevelWon();
            return;
        default:
            OnLose(result);
            return;
    }
}

void GameControls::OnLevelWon() {
    Zoom(PopupSize, WinZoomSeconds, Runtime::Ease::OutQuad, true);
    Periphery::Sound::PlaySound("win");
    LevelPopups::ShowNextLevelPopup();
    Reward::TryGetReward(Reward::EarningCallback([] { LevelPopups::EnableNextLevelButton(); }));
}

void GameControls::OnLose(GameResult result) {
    Zoom(PopupSize, LoseZoomSeconds, Runtime::Ease::OutQuad, true);
    LevelPopups::ShowLosePopup(result);
    // At the next result change of any kind (undo out of the loss raises Playing, a new level
    // NotStarted) the popup closes.
    // (Replacing the connection drops the one of an earlier loss.)
    _loseHider = BoardEvents::OnGameStateChange.ConnectOnce([](GameResult) { LevelPopups::HideLosePopup(); });
}

void GameControls::Restart() {
    std::optional<Level> level = Levels::GetCurrentLevel();
    if (!level) {
        Runtime::LogWarning("GameControls: restart without a current level");
        return;
    }
    BoardControls::StartNewLevel(*level);
}

void GameControls::Undo() {
    std::optional<std::optional<BoardRecord>> answer = BoardControls::GetPreviousPosition();
    if (!answer || !*answer) return;
    const BoardRecord record = **answer;
    if (_zoomed) Zoom(PlaySize, ZoomInSeconds, Runtime::Ease::InQuad, false);
    BoardControls::SetBoardPosition(record.Fen, record.Moves);
    BoardEvents::OnMoveUnmade();
}

}  // namespace Chess::Game
