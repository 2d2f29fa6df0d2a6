/*
 * Does the geometry and colour arithmetic on small copyable structs. Affine is built from a
 * translation, rotation and scale by Trs, chained by multiplication, undone by Inverse and taken
 * apart again by RotationDegrees and Scale. Colour text goes through FromHexText into FromHex,
 * which turns packed bytes into floats.
 */
#pragma once
// Small value types of the runtime: vectors, colours, rectangles and a 2D affine matrix.
// World and canvas coordinates are y-up; screen pixels are y-down with (0, 0) at the top left.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

namespace Runtime {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kDegToRad = kPi / 180.0f;

struct Vec2 {
    float x = 0, y = 0;
    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
    constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
    constexpr Vec2 operator-() const { return {-x, -y}; }
    Vec2& operator+=(Vec2 o) { return *this = *this + o; }
    Vec2& operator-=(Vec2 o) { return *this = *this - o; }
    constexpr bool operator==(const Vec2&) const = default;
    float Length() const { return std::sqrt(x * x + y * y); }
};

struct Vec3 {
    float x = 0, y = 0, z = 0;
    constexpr Vec3() = default;
    constexpr Vec3(float x_, float y_, float z_ = 0) : x(x_), y(y_), z(z_) {}
    constexpr explicit Vec3(Vec2 v, float z_ = 0) : x(v.x), y(v.y), z(z_) {}
    constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
    constexpr Vec3 operator-() const { return {-x, -y, -z}; }
    Vec3& operator+=(Vec3 o) { return *this = *this + o; }
    Vec3& operator-=(Vec3 o) { return *this = *this - o; }
    constexpr bool operator==(const Vec3&) const = default;
    constexpr Vec2 XY() const { return {x, y}; }
    float Length() const { return std::sqrt(x * x + y * y + z * z); }
    static constexpr Vec3 One() { return {1, 1, 1}; }
};

// Colour with straight (not premultiplied) alpha, each channel 0..1.
struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}
    constexpr bool operator==(const Color&) const = default;
    constexpr Color WithAlpha(float alpha) const { return {r, g, b, alpha}; }
    static constexpr Color White() { return {1, 1, 1, 1}; }
    static constexpr Color Black() { return {0, 0, 0, 1}; }
    static constexpr Color Clear() { return {0, 0, 0, 0}; }
    static constexpr Color Red() { return {1, 0, 0, 1}; }
    // From 0xRRGGBB or 0xRRGGBBAA (with hasAlpha).
    static constexpr Color FromHex(std::uint32_t v, bool hasAlpha = false) {
        // Six-digit values move up one byte and get full alpha, so 0xFF8000 becomes 0xFF8000FF and
        // both forms unpack the same way.
        if (!hasAlpha) v = (v << 8) | 0xFFu;
        return {((v >> 24) & 0xFF) / 255.0f, ((v >> 16) & 0xFF) / 255.0f, ((v >> 8) & 0xFF) / 255.0f,
                (v & 0xFF) / 255.0f};
    }
    // From text "#RRGGBB" or "#RRGGBBAA" (the '#' may be left out; hex digits in either case);
    // none for anything else. The one parser of colour texts: scene values, settings, text tags.
    static constexpr std::optional<Color> FromHexText(std::string_view text) {
        if (!text.empty() && text.front() == '#') text.remove_prefix(1);
        // At most eight digits get past this check, so v cannot overflow its 32 bits. An empty
        // text or a lone '#' also ends here.
        if (text.size() != 6 && text.size() != 8) return std::nullopt;
        std::uint32_t v = 0;
        for (char c : text) {
            std::uint32_t digit = 0;
            if (c >= '0' && c <= '9')
                digit = static_cast<std::uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                digit = static_cast<std::uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                digit = static_cast<std::uint32_t>(c - 'A' + 10);
            else
                return std::nullopt;
            v = (v << 4) | digit;
        }
        return FromHex(v, text.size() == 8);
    }
};

// Axis-aligned rectangle: (x, y) is the minimum corner.
struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    constexpr Rect() = default;
    constexpr Rect(float x_, float y_, float w_, float h_) : x(x_), y(y_), width(w_), height(h_) {}
    constexpr float XMax() const { return x + width; }
    constexpr float YMax() const { return y + height; }
    constexpr Vec2 Min() const { return {x, y}; }
    constexpr Vec2 Max() const { return {x + width, y + height}; }
    constexpr Vec2 Center() const { return {x + width / 2, y + height / 2}; }
    constexpr Vec2 Size() const { return {width, height}; }
    // All four edges count as inside, so a point on the shared edge of two adjacent rectangles
    // lies in both, and a rectangle of zero size still contains its corner.
    constexpr bool Contains(Vec2 p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
    constexpr bool operator==(const Rect&) const = default;
    // The overlap of two rectangles (empty, with zero size, when they do not meet).
    Rect Intersect(const Rect& o) const {
        float x0 = std::max(x, o.x), y0 = std::max(y, o.y);
        float x1 = std::min(XMax(), o.XMax()), y1 = std::min(YMax(), o.YMax());
        // Without the clamp, rectangles that do not meet would get a negative size: x spans 0..2
        // and 5..6 give x0 = 5 and x1 = 2, hence width 0 instead of -3.
        return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
    }
};

// t is not clamped, so values outside 0..1 extrapolate: Lerp(10, 20, 1.5) is 25.
inline float Lerp(float a, float b, float t) { return a + (b - a) * t; }
inline Vec2 Lerp(Vec2 a, Vec2 b, float t) { return a + (b - a) * t; }
inline Vec3 Lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }
inline Color Lerp(Color a, Color b, float t) {
    return {Lerp(a.r, b.r, t), Lerp(a.g, b.g, t), Lerp(a.b, b.b, t), Lerp(a.a, b.a, t)};
}
inline float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// 2D affine transform: | a c tx |
//                      | b d ty |
struct Affine {
    // (a, b) is where the x axis lands and (c, d) where the y axis lands; the defaults form the
    // identity.
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static Affine Trs(Vec2 t, float degrees, Vec2 s) {
        float r = degrees * kDegToRad;
        float cs = std::cos(r), sn = std::sin(r);
        // Scale acts first, then rotation, then translation. Positive angles turn
        // counter-clockwise in y-up coordinates: with 90 degrees and scale (2, 3), the point (1,
        // 0) goes to about (0, 2) before t is added.
        return {cs * s.x, sn * s.x, -sn * s.y, cs * s.y, t.x, t.y};
    }
    // The right operand acts first: (A * B).Apply(p) equals A.Apply(B.Apply(p)) up to rounding, so
    // a parent's matrix belongs on the left of its child's.
    Affine operator*(const Affine& o) const {
        return {a * o.a + c * o.b, b * o.a + d * o.b, a * o.c + c * o.d,
                b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
    }
    Vec2 Apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    Vec2 ApplyVector(Vec2 v) const { return {a * v.x + c * v.y, b * v.x + d * v.y}; }
    // The axis-aligned bounds of the transformed rectangle.
    Rect ApplyBounds(const Rect& r) const {
        // After a rotation any corner may be the extreme one, so all four are mapped before taking
        // the minimum and maximum. A unit square turned by 45 degrees gets bounds about 1.41 wide
        // and high.
        Vec2 corners[4] = {Apply(r.Min()), Apply({r.XMax(), r.y}), Apply({r.x, r.YMax()}), Apply(r.Max())};
        float x0 = corners[0].x, x1 = corners[0].x, y0 = corners[0].y, y1 = corners[0].y;
        for (const Vec2& p : corners) {
            x0 = std::min(x0, p.x);
            x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y);
            y1 = std::max(y1, p.y);
        }
        return {x0, y0, x1 - x0, y1 - y0};
    }
    Affine Inverse() const {
        float det = a * d - b * c;
        // A zero scale on either axis makes the determinant zero, and the identity is returned
        // instead of dividing by it. A uniform scale below about 0.000001 ends here too, as its
        // square is the determinant.
        if (std::fabs(det) < 1e-12f) return {};
        float ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
        // The translation goes through the inverted 2x2 part and is negated, because it has to be
        // undone before the rotation and scale are.
        return {ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
    }
    // Measures the direction of the mapped x axis, so the result stays within -180..180 and a
    // negative x scale reads as an extra half turn.
    float RotationDegrees() const { return std::atan2(b, a) / kDegToRad; }
    Vec2 Scale() const {
        float sx = std::sqrt(a * a + b * b);
        float det = a * d - b * c;
        // sx is a length and cannot be negative, so a mirror shows up in sy: an unrotated scale of
        // (-1, 1) comes back as (1, -1), which fits the half turn from RotationDegrees. With a
        // collapsed x axis, the plain length of the y axis is used.
        float sy = sx > 0 ? det / sx : std::sqrt(c * c + d * d);
        return {sx, sy};
    }
};

}  // namespace Runtime
