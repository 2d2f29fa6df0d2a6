#pragma once
// Paints one frame of a scene with QPainter from the runtime's draw list: world sprites through
// the camera (sorted), then the canvases on top, scaled from their reference resolution. The
// same code paints into the window and into an image (headless).
#include <QRectF>
#include <QString>

#include <memory>

#include "platform/qt/SpriteLibrary.h"

class QPainter;

namespace Runtime {
class Scene;
struct DrawCommand;
struct DrawList;
}  // namespace Runtime

namespace PlatformQt {

class TextPainter;

class Renderer {
public:
    // `spritesDir`: the folder with the sprite art (assets/sprites). While it exists the
    // renderer measures text and finds links for the runtime's UI.
    explicit Renderer(QString spritesDir);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Paints the scene into `viewport` (painter coordinates; the scene's screen size in pixels).
    void Paint(QPainter& painter, Runtime::Scene& scene, const QRectF& viewport);
    // Paints a frame listed before (the window lists each frame once, to see whether it changed).
    void Paint(QPainter& painter, const Runtime::DrawList& list, const QRectF& viewport);

    SpriteLibrary& Sprites() { return *_sprites; }

private:
    void PaintImage(QPainter& painter, const Runtime::DrawCommand& command, const QColor& colour);

    std::unique_ptr<SpriteLibrary> _sprites;
    std::unique_ptr<TextPainter> _text;
};

}  // namespace PlatformQt
