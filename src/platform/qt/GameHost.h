#pragma once
// Hosts a runtime scene in Qt: a portrait window whose timer drives the scene's Tick at 60 Hz,
// with mouse, touch and keyboard fed to the scene's input; or the same frame loop headless,
// painting into an image.
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>

#include "platform/qt/Renderer.h"
#include "runtime/DrawList.h"

namespace Runtime {
class Scene;
}

namespace PlatformQt {

// The largest rectangle of the game's aspect (width / height) centred in `area`.
QRectF FitAspect(const QRectF& area, double aspect);

// Where the game shows in a window area: a portrait area letterboxes the portrait aspect (the
// game keeps its shape however the window is resized); a wide area is used whole, for the
// game's landscape layout (the board beside the controls).
QRectF GameViewport(const QRectF& area, double portraitAspect);

// The game view: the scene in the window's viewport (see GameViewport).
class GameWidget final : public QWidget {
public:
    GameWidget(Runtime::Scene& scene, Renderer& renderer, double aspect, QWidget* parent = nullptr);

    QRectF Viewport() const { return GameViewport(QRectF(rect()), _aspect); }

    // Takes the frame the host listed after a tick; schedules a repaint only when it differs
    // from the one on screen, so a still screen costs no painting.
    void ShowFrame(Runtime::DrawList frame);
    int RepaintCount() const { return _repaints; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void FeedPointer(QPointF widgetPos, Qt::MouseButtons buttons);
    void UpdateScreenSize();

    Runtime::Scene& _scene;
    Renderer& _renderer;
    double _aspect;
    bool _paused = false;
    bool _hasFrame = false;
    Runtime::DrawList _frame;
    int _repaints = 0;
};

class GameHost {
public:
    struct Options {
        int width = 540;
        int height = 960;
        std::string title = "Chess Puzzle";
        // Called before every Tick (headless runs step their clock here).
        std::function<void()> beforeTick;
        // Called after every Tick (the app stops the loop or takes screenshots here).
        std::function<void(int frame)> afterTick;
    };

    GameHost(Runtime::Scene& scene, Renderer& renderer, Options options);
    ~GameHost();

    // Shows the window and starts the 60 Hz timer; the Qt event loop must run afterwards.
    void ShowWindow();
    void Stop();

    // Runs `frames` frames without a window (Qt events are processed between frames) and
    // returns the last frame painted into an image of the window's default size.
    QImage RunHeadless(int frames);
    // Paints the current state of the scene into an image of the given size.
    QImage PaintFrame(QSize size);
    // The size headless frames are run and painted at from now on (the window's default first).
    void SetHeadlessSize(QSize size) {
        _options.width = size.width();
        _options.height = size.height();
    }
    QSize HeadlessSize() const { return {_options.width, _options.height}; }

    int FrameCount() const { return _frames; }
    // Frames the window actually repainted (a still screen is not repainted).
    int RepaintCount() const { return _widget ? _widget->RepaintCount() : 0; }

private:
    void Frame();

    Runtime::Scene& _scene;
    Renderer& _renderer;
    Options _options;
    QTimer _timer;
    GameWidget* _widget = nullptr;
    int _frames = 0;
};

}  // namespace PlatformQt
