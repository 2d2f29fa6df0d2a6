/*
 * Finds the art for a sprite name, keeps it, and draws it from raster copies made at the needed
 * pixel size and tint. Has, NaturalSize and Draw all go through Load, which fills one cache entry
 * per name, failures included. Draw then asks Raster for an image, which is stored inside that
 * entry. Entries for ordinary names stay for the library's lifetime, while those of run-time
 * pictures go in DropUnusedImages once the picture is gone.
 */
#include "platform/qt/SpriteLibrary.h"

#include <string_view>

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

#include "runtime/Images.h"

namespace PlatformQt {

namespace {

// Loads FreeSerif once; the system's font configuration may not list it for the offscreen platform.
QString PieceFontFamily() {
    static QString family = [] {
        for (const char* path : {"/usr/share/fonts/truetype/freefont/FreeSerif.ttf",
                                 "/usr/share/fonts/opentype/freefont/FreeSerif.otf"}) {
            int id = QFontDatabase::addApplicationFont(path);
            // A negative id means that the font could not be loaded, so the next path is tried. If
            // neither works, the bare family name is returned and Qt picks the nearest font it
            // has.
            if (id >= 0) {
                auto families = QFontDatabase::applicationFontFamilies(id);
                if (!families.isEmpty()) return families.front();
            }
        }
        return QString("FreeSerif");
    }();
    return family;
}

// Multiplies every pixel by the tint (premultiplied: colour channels by tint colour and alpha).
void ApplyTint(QImage& image, const QColor& tint) {
    if (tint.rgba() == 0xFFFFFFFFu) return;
    // The image must be 32-bit premultiplied, as Raster makes it. The tint is premultiplied as
    // well, which keeps colours no larger than alpha: red 200 at alpha 128 gives fr = 100, so an
    // opaque pixel with red 255 becomes red 100, alpha 128.
    const int fa = tint.alpha(), fr = tint.red() * fa / 255, fg = tint.green() * fa / 255,
              fb = tint.blue() * fa / 255;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            QRgb p = line[x];
            line[x] =
                qRgba(qRed(p) * fr / 255, qGreen(p) * fg / 255, qBlue(p) * fb / 255, qAlpha(p) * fa / 255);
        }
    }
}

}  // namespace

// Both sides share the same solid glyph and differ only in `isWhite`: "piece_white_king" gives
// 0x265A and true. `isWhite` may be null and is written only on a match.
char32_t PieceGlyph(const std::string& name, bool* isWhite) {
    static const std::pair<const char*, char32_t> kinds[] = {{"king", 0x265A},   {"queen", 0x265B},
                                                             {"rook", 0x265C},   {"bishop", 0x265D},
                                                             {"knight", 0x265E}, {"pawn", 0x265F}};
    std::string rest;
    bool white;
    if (name.rfind("piece_white_", 0) == 0) {
        white = true;
        rest = name.substr(12);
    } else if (name.rfind("piece_black_", 0) == 0) {
        white = false;
        rest = name.substr(12);
    } else {
        return 0;
    }
    for (const auto& [kind, glyph] : kinds) {
        if (rest == kind) {
            if (isWhite) *isWhite = white;
            return glyph;
        }
    }
    return 0;
}

SpriteLibrary::SpriteLibrary(QString spritesDir, ErrorLog onError)
    : _dir(std::move(spritesDir)), _onError(std::move(onError)) {}

SpriteLibrary::~SpriteLibrary() = default;

SpriteLibrary::Art& SpriteLibrary::Load(const std::string& name) {
    auto it = _art.find(name);
    if (it != _art.end()) return it->second;
    // The entry is created before the art is sought, so a failed name is not looked up or logged
    // again. The returned reference survives later insertions, since std::map does not move its
    // elements.
    Art& art = _art[name];
    if (Runtime::Images::IsRuntimeImage(name)) {
        // A picture made at run time: a copy of its pixels, dropped when the picture goes.
        if (auto pixels = Runtime::Images::Find(name)) {
            // The view borrows the picture's buffer, with rows of width * 4 bytes; the conversion
            // to another format makes the copy that outlives it.
            QImage view(pixels->rgba.data(), pixels->width, pixels->height, pixels->width * 4,
                        QImage::Format_RGBA8888);
            art.image = view.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        } else {
            art.missing = true;
        }
        return art;
    }
    bool white = false;
    // Piece names are tried before the files. If the font yields no outline the box is empty, and
    // the name falls through to a file of that name.
    if (char32_t glyph = PieceGlyph(name, &white)) {
        QFont font(PieceFontFamily());
        font.setPixelSize(100);
        QPainterPath path;
        path.addText(0, 0, font, QString::fromUcs4(&glyph, 1));
        QRectF box = path.boundingRect();
        if (!box.isEmpty()) {
            // Fit the glyph into 88% of a unit square, centred.
            double scale = 0.88 / std::max(box.width(), box.height());
            // The steps apply to the path in reverse order: centre to the origin, scale, then move
            // to (0.5, 0.5). A 50 x 80 glyph gets scale 0.011 and ends up 0.55 x 0.88.
            QTransform t;
            t.translate(0.5, 0.5);
            t.scale(scale, scale);
            t.translate(-box.center().x(), -box.center().y());
            art.glyph = t.map(path);
            art.whitePiece = white;
            return art;
        }
    }
    // Names are plain words, or "ui/" and a plain word (the interface art's folder); anything
    // that could leave the sprite folder has no art.
    std::string_view word = name;
    if (word.substr(0, 3) == "ui/") word.remove_prefix(3);
    bool safe = !word.empty() && word.find("..") == std::string::npos &&
                word.find('/') == std::string::npos && word.find('\\') == std::string::npos;
    // The check ignores a leading "ui/" but the path keeps it: "ui/close" is sought in the ui
    // folder, while "a/b" and "ui/a/b" get no file.
    QString base = _dir + "/" + QString::fromStdString(name);
    // An SVG is preferred to a PNG; one that does not parse is dropped and the PNG gets its turn.
    if (safe && QFile::exists(base + ".svg")) {
        art.svg = std::make_unique<QSvgRenderer>(base + ".svg");
        if (art.svg->isValid()) return art;
        art.svg.reset();
    }
    if (safe && QFile::exists(base + ".png") && art.image.load(base + ".png")) {
        art.image = art.image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        return art;
    }
    art.missing = true;
    if (_onError) _onError("Sprite \"" + name + "\" has no art in " + _dir.toStdString());
    return art;
}

void SpriteLibrary::DropUnusedImages() {
    for (auto it = _art.begin(); it != _art.end();) {
        // This also removes a run-time name that was cached as missing and whose picture is still
        // absent, so a later Load looks for it afresh.
        if (Runtime::Images::IsRuntimeImage(it->first) && !Runtime::Images::Find(it->first)) {
            it = _art.erase(it);
        } else {
            ++it;
        }
    }
}

bool SpriteLibrary::Has(const std::string& name) {
    return !Load(name).missing;
}

QSizeF SpriteLibrary::NaturalSize(const std::string& name) {
    Art& art = Load(name);
    if (art.svg) return art.svg->viewBoxF().size();
    if (!art.image.isNull()) return art.image.size();
    // Glyphs have no pixel size of their own; 100 x 100 just states the square shape. The default
    // QSizeF below counts as empty, which PaintImage tests for.
    if (!art.glyph.isEmpty()) return {100, 100};
    return {};
}

// The reference points into the entry's cache and may die with the clear below, so use it before
// the next Raster call for the same art, as Draw does. The clear runs before the insertion, so a
// cache holds at most 65 images.
const QImage& SpriteLibrary::Raster(Art& art, QSize size, const QColor& tint) {
    auto key = std::make_tuple(size.width(), size.height(), tint.rgba());
    auto it = art.cache.find(key);
    if (it != art.cache.end()) return it->second;
    if (art.cache.size() > 64) art.cache.clear();  // sizes change with the window; keep it bounded
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before ApplyTint writes to the pixels directly.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QRectF box(0, 0, size.width(), size.height());
        if (art.svg) {
            art.svg->render(&p, box);
        } else if (!art.image.isNull()) {
            p.drawImage(box, art.image);
        } else if (!art.glyph.isEmpty()) {
            QTransform t;
            t.scale(size.width(), size.height());
            QPainterPath path = t.map(art.glyph);
            // The outline is 2.5% of the width but at least one pixel: 2 at 80 pixels, 1 at 20.
            double outline = std::max(1.0, size.width() * 0.025);
            QColor fill = art.whitePiece ? QColor(250, 248, 240) : QColor(28, 28, 32);
            QColor edge = art.whitePiece ? QColor(30, 30, 30) : QColor(215, 215, 215);
            p.setPen(QPen(edge, outline, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(fill);
            p.drawPath(path);
        }
    }
    ApplyTint(image, tint);
    return art.cache.emplace(key, std::move(image)).first->second;
}

bool SpriteLibrary::Draw(QPainter& painter, const std::string& name, const QRectF& target,
                         const QColor& tint) {
    Art& art = Load(name);
    if (art.missing || target.isEmpty()) return false;
    // A fully transparent tint still reports true, because the result tells whether the name has
    // art, not whether pixels changed.
    if (tint.alpha() == 0) return true;
    // Rasterise at the size the target has on the device, so sprites stay sharp at any scale.
    QRectF device = painter.transform().mapRect(target);
    qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // A 100-unit target under a 1.5 scale and a pixel ratio of 2 gets 300 pixels. The minimum of 1
    // keeps tiny targets from asking for an empty image.
    QSize size(std::max(1, static_cast<int>(std::lround(device.width() * dpr))),
               std::max(1, static_cast<int>(std::lround(device.height() * dpr))));
    // Caps the memory of one copy: 8192 x 2048 becomes 4096 x 1024, and drawImage stretches it
    // back over the target.
    if (size.width() > 4096 || size.height() > 4096) size = size.scaled(4096, 4096, Qt::KeepAspectRatio);
    painter.drawImage(target, Raster(art, size, tint));
    return true;
}

}  // namespace PlatformQt
