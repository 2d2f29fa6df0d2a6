#pragma once
// Sprite art by name. A name maps to assets/sprites/<name>.svg or <name>.png; the chess pieces
// ("piece_white_king" ... "piece_black_pawn") are FreeSerif's chess glyphs drawn as filled,
// outlined shapes, so white pieces read as white on any square. Unknown names draw nothing
// (logged once per name). Names made by Runtime::Images draw the pictures made at run time.
#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <string>

class QPainter;
class QSvgRenderer;

namespace PlatformQt {

class SpriteLibrary {
public:
    using ErrorLog = std::function<void(const std::string&)>;

    explicit SpriteLibrary(QString spritesDir, ErrorLog onError = {});
    ~SpriteLibrary();

    // Draws the sprite into `target` (device coordinates of the painter), tinted by `tint`
    // (multiplied; alpha fades). Returns false when the name has no art.
    bool Draw(QPainter& painter, const std::string& name, const QRectF& target, const QColor& tint);
    bool Has(const std::string& name);
    // Forgets the copies of runtime pictures ("@image/...") that no longer exist.
    void DropUnusedImages();

    // Natural size in pixels (SVG view box or PNG size; pieces are square); empty when unknown.
    QSizeF NaturalSize(const std::string& name);

private:
    struct Art {
        std::unique_ptr<QSvgRenderer> svg;
        QImage image;
        QPainterPath glyph;  // pieces: a path in a 1 x 1 box
        bool whitePiece = false;
        bool missing = false;
        // Tinted raster copies, keyed by target pixel size and tint.
        std::map<std::tuple<int, int, QRgb>, QImage> cache;
    };

    Art& Load(const std::string& name);
    const QImage& Raster(Art& art, QSize size, const QColor& tint);

    QString _dir;
    ErrorLog _onError;
    std::map<std::string, Art> _art;
};

// The glyph of a piece sprite name, or 0 when the name is not a piece.
char32_t PieceGlyph(const std::string& name, bool* isWhite);

}  // namespace PlatformQt
