/*
 * Turns a draw list into QPainter calls: the background first, then the commands in list order, so
 * a later command covers an earlier one. Every command that is not fully transparent gets its own
 * clip and transform between a save and a restore, and goes by its kind to the sprite library, the
 * text painter or PaintImage. The constructor also hooks the text painter into the static UiSystem
 * for measuring and link look-up, and the destructor unhooks it. A frame ends with
 * TextPainter::EndFrame, which relies on all of the frame's texts having been painted before it.
 */
#include "platform/qt/Renderer.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "platform/qt/TextPainter.h"
#include "runtime/DrawList.h"
#include "runtime/Scene.h"
#include "runtime/Ui.h"

namespace PlatformQt {

namespace {

QColor ToQColor(const Runtime::Color& c) {
    // Adding 0.5 before the cast rounds to nearest: 0.5 gives 128. The clamp keeps values outside
    // 0..1 within what QColor accepts, so 1.2 gives 306 and then 255.
    auto channel = [](float v) { return std::clamp(static_cast<int>(v * 255.0f + 0.5f), 0, 255); };
    return QColor(channel(c.r), channel(c.g), channel(c.b), channel(c.a));
}

// Argument order matters: Qt maps x to a*x + c*y + tx and y to b*x + d*y + ty.
QTransform ToQTransform(const Runtime::Affine& m) {
    return QTransform(m.a, m.b, m.c, m.d, m.tx, m.ty);
}

QRectF ToQRect(const Runtime::Rect& r) {
    return {r.x, r.y, r.width, r.height};
}

// A UI element's rectangle in its own space with y down, as the draw list gives it.
QRectF OwnRectYDown(const Runtime::UiRect& r) {
    // The upper edge, y + height, becomes the top once the sign of y is turned: y = -10 with
    // height 30 spans -10..20 upwards, so the result starts at -20.
    const Runtime::Rect& lr = r.LocalRect();
    return {lr.x, -(lr.y + lr.height), lr.width, lr.height};
}

}  // namespace

// The text painter keeps a reference to the sprite library, so _sprites must stay declared before
// _text: it is then built first and destroyed last. Both callbacks capture `this`, which ties them
// to this object's address.
Renderer::Renderer(QString spritesDir)
    : _sprites(std::make_unique<SpriteLibrary>(std::move(spritesDir))),
      _text(std::make_unique<TextPainter>(*_sprites)) {
    Runtime::UiSystem::SetTextMeasurer([this](const Runtime::Text& text, float maxWidth) {
        return _text->Measure(TextSpec::From(text), maxWidth);
    });
    Runtime::UiSystem::SetLinkResolver([this](const Runtime::Text& text, Runtime::Vec2 local) -> std::string {
        auto* rect = text.GetComponent<Runtime::UiRect>();
        if (!rect) return {};
        // The local point has y up while layouts have y down, hence the negated y. The rectangle
        // must match the one used for painting, or the link would be sought in a differently
        // wrapped text.
        return _text->LinkAt(TextSpec::From(text), OwnRectYDown(*rect), QPointF(local.x, -local.y));
    });
}

// The callbacks hold a pointer to this object, so they must be gone before its members are.
Renderer::~Renderer() {
    Runtime::UiSystem::SetTextMeasurer({});
    Runtime::UiSystem::SetLinkResolver({});
}

// The clips set here are not undone here; the caller must wrap the call in save and restore, as
// Paint does.
void Renderer::PaintImage(QPainter& painter, const Runtime::DrawCommand& c, const QColor& colour) {
    QRectF target = ToQRect(c.rect);
    if (colour.alpha() == 0 || target.isEmpty()) return;
    if (c.preserveAspect && !c.sprite.empty()) {
        QSizeF natural = _sprites->NaturalSize(c.sprite);
        if (!natural.isEmpty()) {
            // Fits the art inside the target and centres it: a 100 x 50 sprite in a 200 x 200
            // target becomes 200 x 100, with 50 free above and below.
            QSizeF fitted = natural.scaled(target.size(), Qt::KeepAspectRatio);
            target = QRectF(target.center().x() - fitted.width() / 2,
                            target.center().y() - fitted.height() / 2, fitted.width(), fitted.height());
        }
    }
    float amount = c.fillAmount;
    if (c.fill != Runtime::ImageFill::None && amount <= 0.0f) return;
    // A partial fill cuts the image with a clip instead of shrinking it, so the visible part keeps
    // its scale and place.
    switch (c.fill) {
        case Runtime::ImageFill::Horizontal:
            painter.setClipRect(QRectF(target.left(), target.top(), target.width() * amount, target.height()),
                                Qt::IntersectClip);
            break;
        case Runtime::ImageFill::Vertical: {
            // Fills from the bottom up; with y down the strip starts at bottom - h. Height 80 at
            // 0.25 shows the lowest 20.
            double h = target.height() * amount;
            painter.setClipRect(QRectF(target.left(), target.bottom() - h, target.width(), h),
                                Qt::IntersectClip);
            break;
        }
        case Runtime::ImageFill::Radial: {
            // Clockwise from the top, as a radial fill shows a timer.
            QPainterPath pie;
            pie.moveTo(target.center());
            // The full diagonal as radius makes the pie reach past the corners: a 30 x 40 target
            // gets 50, while its corners are 25 from the centre. Qt counts angles anticlockwise
            // from three o'clock, so the sweep starts at 90 and is negative; 0.25 ends at three
            // o'clock.
            double r = std::hypot(target.width(), target.height());
            pie.arcTo(QRectF(target.center().x() - r, target.center().y() - r, 2 * r, 2 * r), 90,
                      -360.0 * amount);
            pie.closeSubpath();
            painter.setClipPath(pie, Qt::IntersectClip);
            break;
        }
        case Runtime::ImageFill::None:
            break;
    }
    // Round corners: a plain colour fills the rounded shape (antialiased); a sprite is clipped
    // to it.
    const double radius = std::min<double>(c.cornerRadius, std::min(target.width(), target.height()) / 2);
    // The radius is at most half the shorter side: 50 on a 100 x 40 target becomes 20. The clip of
    // a partial fill still applies to the rounded shape.
    if (radius > 0) {
        QPainterPath shape;
        shape.addRoundedRect(target, radius, radius);
        if (c.sprite.empty()) {
            painter.fillPath(shape, colour);
            return;
        }
        painter.setClipPath(shape, Qt::IntersectClip);
    }
    if (c.sprite.empty()) {
        painter.fillRect(target, colour);
    } else {
        _sprites->Draw(painter, c.sprite, target, colour);
    }
}

void Renderer::Paint(QPainter& painter, Runtime::Scene& scene, const QRectF& viewport) {
    Paint(painter, Runtime::BuildDrawList(scene), viewport);
}

void Renderer::Paint(QPainter& painter, const Runtime::DrawList& list, const QRectF& viewport) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.fillRect(viewport, list.hasCamera ? ToQColor(list.background) : QColor(Qt::black));
    const QTransform base = painter.transform();
    const QTransform toViewport = QTransform::fromTranslate(viewport.x(), viewport.y());
    for (const Runtime::DrawCommand& c : list.commands) {
        QColor colour = ToQColor(c.color);
        if (colour.alpha() == 0) continue;
        painter.save();
        if (c.hasClip) {
            // The clip is given in viewport coordinates, and Qt maps a clip by the transform in
            // force when it is set. It must therefore be set under the base transform, before the
            // element's own.
            painter.setTransform(base);
            painter.setClipRect(ToQRect(c.clip).translated(viewport.topLeft()), Qt::IntersectClip);
        }
        // Qt applies the left factor first: element space to scene, then the viewport's offset,
        // then whatever transform the caller had set.
        painter.setTransform(ToQTransform(c.transform) * toViewport * base);
        QRectF rect = ToQRect(c.rect);
        switch (c.kind) {
            case Runtime::DrawKind::Sprite:
            case Runtime::DrawKind::Particle:
                // A sprite renderer without a sprite shows nothing (an empty board square's
                // piece); a particle without one is a plain square of its colour.
                if (c.kind == Runtime::DrawKind::Sprite && c.sprite.empty()) break;
                if (c.flipX) {
                    // Mirrors about the rectangle's own centre, x to 2 * centre - x, so it stays
                    // in place: for 10..30 the shift is 40 and the edge at 10 lands on 30.
                    painter.translate(rect.center().x() * 2, 0);
                    painter.scale(-1, 1);
                }
                if (c.sprite.empty()) {
                    painter.fillRect(rect, colour);
                } else {
                    _sprites->Draw(painter, c.sprite, rect, colour);
                }
                break;
            case Runtime::DrawKind::Image:
                PaintImage(painter, c, colour);
                break;
            case Runtime::DrawKind::Text:
                _text->Paint(painter, TextSpec::From(c), rect, colour);
                break;
        }
        painter.restore();
    }
    _text->EndFrame();
    painter.restore();
}

}  // namespace PlatformQt
