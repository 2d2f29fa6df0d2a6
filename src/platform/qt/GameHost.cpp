#include "platform/qt/GameHost.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTouchEvent>
#include <QWheelEvent>

#include "platform/Device.h"
#include "runtime/Scene.h"

namespace PlatformQt {

QRectF FitAspect(const QRectF& area, double aspect) {
    if (area.isEmpty() || aspect <= 0) return area;
    double w = area.width(), h = area.height();
    // Too wide: the height stays and the width shrinks. For 600 x 960 at 0.5625, the ratio 0.625
    // is larger, so w becomes 540 and the result starts at x = 30.
    if (w / h > aspect) {
        w = h * aspect;
    } else {
        h = w / aspect;
    }
    return {area.center().x() - w / 2, area.center().y() - h / 2, w, h};
}

QRectF GameViewport(const QRectF& area, double portraitAspect) {
    // A wide window is the game's landscape screen, board beside the controls: all of it.
    if (!area.isEmpty() && area.width() > area.height()) return area;
    return FitAspect(area, portraitAspect);
}

// ---- the window view ----------------------------------------------------------------------

GameWidget::GameWidget(Runtime::Scene& scene, Renderer& renderer, double aspect, QWidget* parent)
    : QWidget(parent), _scene(scene), _renderer(renderer), _aspect(aspect) {
    setAttribute(Qt::WA_AcceptTouchEvents);
    // Promises Qt that paintEvent covers every pixel, so Qt skips clearing the background; the
    // black fill of the whole widget there keeps that promise.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(90, 160);
}

void GameWidget::UpdateScreenSize() {
    QRectF v = Viewport();
    _scene.SetScreenSize(static_cast<float>(v.width()), static_cast<float>(v.height()));
}

void GameWidget::ShowFrame(Runtime::DrawList frame) {
    // After a resize _hasFrame is false, so the frame is taken even if it equals the old one.
    if (_hasFrame && Runtime::SameFrame(frame, _frame)) return;
    _frame = std::move(frame);
    _hasFrame = true;
    update();
}

void GameWidget::paintEvent(QPaintEvent*) {
    ++_repaints;
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    QRectF v = Viewport();
    painter.setClipRect(v);
    // Qt may ask for a paint before the first tick (when the window is first shown).
    if (!_hasFrame) {
        _frame = Runtime::BuildDrawList(_scene);
        _hasFrame = true;
    }
    _renderer.Paint(painter, _frame, v);
}

void GameWidget::resizeEvent(QResizeEvent*) {
    UpdateScreenSize();
    // The frame listed for the old size would paint out of scale: list it again at the next paint.
    _hasFrame = false;
}

void GameWidget::FeedPointer(QPointF widgetPos, Qt::MouseButtons buttons) {
    QRectF v = Viewport();
    // Scene positions count from the viewport's corner: with the view at x = 30, a click at 100
    // arrives as 70. Positions on the black bars are not clamped and can be negative.
    Runtime::Vec2 pos{static_cast<float>(widgetPos.x() - v.x()), static_cast<float>(widgetPos.y() - v.y())};
    _scene.GetInput().SetPointer(pos, buttons & Qt::LeftButton, buttons & Qt::RightButton);
}

void GameWidget::mousePressEvent(QMouseEvent* e) {
    FeedPointer(e->position(), e->buttons());
}
void GameWidget::mouseReleaseEvent(QMouseEvent* e) {
    // buttons() holds those still down after the release, so letting go of the only one feeds a
    // pointer that is up.
    FeedPointer(e->position(), e->buttons());
}
void GameWidget::mouseMoveEvent(QMouseEvent* e) {
    FeedPointer(e->position(), e->buttons());
}

void GameWidget::wheelEvent(QWheelEvent* e) {
    // One notch of an ordinary wheel is 120 units and adds 1; a finer step of 30 adds 0.25.
    _scene.GetInput().AddScroll(static_cast<float>(e->angleDelta().y()) / 120.0f);
}

void GameWidget::keyPressEvent(QKeyEvent* e) {
    auto& input = _scene.GetInput();
    switch (e->key()) {
        case Qt::Key_Backspace:
            input.AddKey(Runtime::Key::Backspace);
            return;
        case Qt::Key_Delete:
            input.AddKey(Runtime::Key::Delete);
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            input.AddKey(Runtime::Key::Enter);
            return;
        case Qt::Key_Escape:
        case Qt::Key_Back:  // a phone's Back button: the same as Escape
            input.AddKey(Runtime::Key::Escape);
            return;
        case Qt::Key_Tab:
            input.AddKey(Runtime::Key::Tab);
            return;
        case Qt::Key_Left:
            input.AddKey(Runtime::Key::Left);
            return;
        case Qt::Key_Right:
            input.AddKey(Runtime::Key::Right);
            return;
        case Qt::Key_Home:
            input.AddKey(Runtime::Key::Home);
            return;
        case Qt::Key_End:
            input.AddKey(Runtime::Key::End);
            return;
        default:
            break;
    }
    // The editing shortcuts, whatever the platform's chords for them: the focused field takes
    // them (a withdrawal address pasted, a message selected and typed over).
    const std::pair<QKeySequence::StandardKey, Runtime::Key> shortcuts[] = {
        {QKeySequence::SelectAll, Runtime::Key::SelectAll},
        {QKeySequence::Copy, Runtime::Key::Copy},
        {QKeySequence::Cut, Runtime::Key::Cut},
        {QKeySequence::Paste, Runtime::Key::Paste},
    };
    for (const auto& [chord, key] : shortcuts) {
        if (e->matches(chord)) {
            input.AddKey(key);
            return;
        }
    }
    QString text = e->text();
    // Control characters are keys, not text.
    text.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
    if (!text.isEmpty()) input.AddText(text.toStdString());
}

void GameWidget::changeEvent(QEvent* e) {
    // A minimised window pauses the game, as a phone app in the background does.
    if (e->type() == QEvent::WindowStateChange && isMinimized() != _paused) {
        _paused = isMinimized();
        _scene.SetApplicationPaused(_paused);
    }
    QWidget::changeEvent(e);
}

bool GameWidget::event(QEvent* e) {
    switch (e->type()) {
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel: {
            // The first touch point is the pointer; it is held until it lifts.
            auto* touch = static_cast<QTouchEvent*>(e);
            const auto& points = touch->points();
            if (points.isEmpty() || e->type() == QEvent::TouchCancel) {
                // Lets go of both buttons where the pointer last was.
                _scene.GetInput().SetPointer(_scene.GetInput().PointerPosition(), false, false);
            } else {
                const QEventPoint& p = points.front();
                bool held = p.state() != QEventPoint::Released;
                FeedPointer(p.position(), held ? Qt::LeftButton : Qt::NoButton);
            }
            // Accepting the begin event makes Qt deliver the rest of the touch here and keeps it
            // from synthesising mouse events for it.
            e->accept();
            return true;
        }
        default:
            return QWidget::event(e);
    }
}

// ---- the host --------------------------------------------------------------------------

GameHost::GameHost(Runtime::Scene& scene, Renderer& renderer, Options options)
    : _scene(scene), _renderer(renderer), _options(std::move(options)) {
    _timer.setTimerType(Qt::PreciseTimer);
    _timer.setInterval(16);  // about 60 Hz; the scene measures real frame time itself
    QObject::connect(&_timer, &QTimer::timeout, [this] { Frame(); });
}

GameHost::~GameHost() {
    _timer.stop();
    // The widget was created without a parent, so the host owns it; deleting null is harmless.
    delete _widget;
}

void GameHost::ShowWindow() {
    if (!_widget) {
        // The aspect is fixed here, 540 / 960 = 0.5625 by default; a later SetHeadlessSize does
        // not alter an existing window.
        _widget = new GameWidget(_scene, _renderer,
                                 static_cast<double>(_options.width) / static_cast<double>(_options.height));
        _widget->setWindowTitle(QString::fromStdString(_options.title));
        _widget->resize(_options.width, _options.height);
    }
    _widget->show();
    _timer.start();
}

void GameHost::Stop() {
    _timer.stop();
    // Closing only hides the widget, so ShowWindow can bring it back.
    if (_widget) _widget->close();
}

void GameHost::Frame() {
    if (_options.beforeTick) _options.beforeTick();
    _scene.Tick();
    ++_frames;
    // Listed after the tick, so the window gets the state just computed. _frames is already
    // raised, so the first afterTick receives 1.
    if (_widget) _widget->ShowFrame(Runtime::BuildDrawList(_scene));
    if (_options.afterTick) _options.afterTick(_frames);
}

QImage GameHost::PaintFrame(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    _renderer.Paint(painter, _scene, QRectF(0, 0, size.width(), size.height()));
    return image;
}

QImage GameHost::RunHeadless(int frames) {
    QSize size(_options.width, _options.height);
    _scene.SetScreenSize(static_cast<float>(size.width()), static_cast<float>(size.height()));
    QImage last;
    for (int i = 0; i < frames; ++i) {
        // Lets timers and queued results arrive before the tick, since this loop does not return
        // to Qt's event loop between frames.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        Frame();
        // Every frame is painted, as in the window, so the frame time is the real one.
        last = PaintFrame(size);
    }
    // With frames at 0 or less nothing was painted yet, so the current state is painted without a
    // tick.
    if (last.isNull()) last = PaintFrame(size);
    return last;
}

}  // namespace PlatformQt
