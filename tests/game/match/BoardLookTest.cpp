// The match as painted headless with the shipped scene values: the board fits the portrait view
// at the play and popup camera sizes, squares show their states, pieces sit on their squares,
// and the promotion popup shows its two choices. Leaves game_board_*.png in the build folder
// for people to look at.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>

#include "game/match/MatchFixture.h"
#include "game/match/MatchSetup.h"
#include "platform/QtTestApp.h"
#include "platform/qt/GameHost.h"
#include "platform/qt/Renderer.h"
#include "runtime/Resources.h"
#include "runtime/Ui.h"
#include "support/ResetAll.h"

namespace MatchTest {
namespace {

const std::string kAssets = CHESSPUZZLE_ASSETS_DIR;

int ColourDistance(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

struct PaintedMatch {
    RuntimeTest::SteppedScene stepped;
    Runtime::Scene& scene = stepped.scene;
    Runtime::Camera* camera = nullptr;
    MatchObjects match;
    PlatformQt::Renderer renderer{QString::fromStdString(kAssets + "/sprites")};

    PaintedMatch() {
        TestApp();
        TestSupport::ResetAll();
        scene.MakeCurrent();
        scene.SetScreenSize(540, 960);
        MatchSettings settings = ReadMatchSettings(Runtime::Resources::SceneValues(), kAssets);
        camera = scene.CreateObject("Main Camera")->AddComponent<Runtime::Camera>();
        camera->SetOrthographicSize(settings.cameraSize);
        camera->SetBackground(Runtime::Color::FromHex(0x1f2a33));
        Runtime::GameObject* canvas = scene.CreateObject("Canvas");
        canvas->AddComponent<Runtime::Canvas>();
        match = CreateMatch(scene, settings, nullptr, canvas);
        match.gameManager->SetPlayerFactory(
            [](GameManager::PlayerType, Board&) { return std::make_unique<ScriptedPlayer>(); });
    }
    ~PaintedMatch() { TestSupport::ResetAll(); }
    Runtime::Vec2 Screen(const std::string& square, float dx = 0, float dy = 0) const {
        BoardUI* view = match.boardUI;
        Runtime::Vec3 c = view->PositionFromCoord(Sq(square));
        return camera->WorldToScreen(view->GetTransform().TransformPoint({c.x + dx, c.y + dy, 0}));
    }
    QImage Paint(const QString& name) {
        QImage frame(540, 960, QImage::Format_ARGB32_Premultiplied);
        frame.fill(Qt::black);
        QPainter painter(&frame);
        renderer.Paint(painter, scene, QRectF(0, 0, 540, 960));
        painter.end();
        frame.save(QString(CHESSPUZZLE_BUILD_DIR) + "/game_board_" + name + ".png");
        return frame;
    }
};

TEST(BoardLook, APieceThatCanBeTakenIsMarkedOverItsPiece) {
    PaintedMatch t;
    // The black queen can take the white pawn on d5, whose body covers the square's mark.
    t.match.gameManager->NewGame(Level{1, "3qk3/8/8/3P4/8/8/8/4K3 b - - 0 1", 2});
    t.stepped.Step();
    QImage plain = t.Paint("capture_unmarked");
    t.match.boardUI->HighlightLegalMoves(t.match.gameManager->GetBoard(), Sq("d8"));
    t.stepped.Step();
    QImage marked = t.Paint("capture_marked");
    // The ring runs round the square's middle, over the pawn where it stands.
    int changed = 0;
    for (auto [dx, dy] : {std::pair{0.0f, -0.44f}, std::pair{0.0f, 0.44f}, std::pair{-0.44f, 0.0f},
                          std::pair{0.44f, 0.0f}, std::pair{-0.31f, -0.31f}, std::pair{0.31f, -0.31f}}) {
        Runtime::Vec2 at = t.Screen("d5", dx, dy);
        changed += ColourDistance(plain.pixelColor(int(at.x), int(at.y)),
                                  marked.pixelColor(int(at.x), int(at.y))) > 20;
    }
    EXPECT_GE(changed, 4);
}

TEST(BoardLook, BoardFitsThePortraitViewAndShowsSquaresAndPieces) {
    PaintedMatch t;
    GameManager* manager = t.match.gameManager;
    BoardUI* view = t.match.boardUI;
    manager->NewGame(Level{1, "r1bqkbnr/pppp1ppp/2n5/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 3 3", 2});
    view->lastMadeMove = Move(BoardRepresentation::f1, 26);  // the bishop's last move, f1-c4
    view->ResetSquareColours(true);
    view->HighlightLegalMoves(manager->GetBoard(), Sq("c6"));
    view->SelectSquare(Sq("c6"));
    t.stepped.Step();

    for (float size : {10.0f, 11.0f}) {
        SCOPED_TRACE(size);
        t.camera->SetOrthographicSize(size);
        QImage frame = t.Paint(QString::number(int(size)));
        auto pixel = [&](const std::string& square, float dx = 0.4f, float dy = 0.4f) {
            Runtime::Vec2 s = t.Screen(square, dx, dy);
            return frame.pixelColor(int(s.x), int(s.y));
        };
        // The whole board is in the frame, filling most of its width.
        Runtime::Vec2 left = t.Screen("a1", -0.5f, -0.5f), right = t.Screen("h8", 0.5f, 0.5f);
        EXPECT_GT(left.x, 0);
        EXPECT_LT(right.x, 540);
        EXPECT_GT(right.x - left.x, 540 * 0.8f);
        EXPECT_GT(right.y, 0);
        EXPECT_LT(left.y, 960);
        // Square states: an empty light square, a legal target, the selection, the last move.
        EXPECT_LT(ColourDistance(pixel("f5"), QColor("#eed9b6")), 12);
        EXPECT_GT(ColourDistance(pixel("b4"), pixel("a4")), 30);  // b4: legal for the knight
        EXPECT_GT(ColourDistance(pixel("c6"), pixel("c4", 0.4f, 0.4f)), 0);
        EXPECT_GT(ColourDistance(pixel("f1"), QColor("#eed9b6")), 30);  // move-from highlight
        // Pieces are drawn on the centre of their squares.
        EXPECT_GT(ColourDistance(pixel("d8", 0, 0), pixel("d6", 0, 0)), 60);
        EXPECT_GT(ColourDistance(pixel("d1", 0, 0), pixel("d3", 0, 0)), 60);
    }

    // The promotion popup over the board.
    PiecePromotionPopup::Show();
    t.stepped.Step();
    QImage popup = t.Paint("promotion");
    Runtime::Vec2 queen = t.match.promotionPopup->Object()
                              .FindChild("Panel/Queen")
                              ->GetComponent<Runtime::UiRect>()
                              ->ScreenBounds()
                              .Center();
    EXPECT_GT(queen.x, 0);
    EXPECT_LT(queen.x, 270);
    EXPECT_NE(popup.pixelColor(int(queen.x), int(queen.y)), QColor(Qt::black));
}

}  // namespace
}  // namespace MatchTest
