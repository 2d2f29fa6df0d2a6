#pragma once
// Pictures made at run time from decoded pixels (a downloaded message picture, a cached NFT
// image). Each gets a sprite name of its own ("@image/<n>"), so an Image or a SpriteRenderer
// shows it like any sprite from the assets. The pixels live while a handle to them does; when
// the last handle goes the name no longer resolves and the renderer drops its copy.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Runtime {

struct ImagePixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // width * height * 4 bytes, straight (not premultiplied) alpha
};

class RuntimeImage {
public:
    RuntimeImage(std::string sprite, std::shared_ptr<const ImagePixels> pixels)
        : _sprite(std::move(sprite)), _pixels(std::move(pixels)) {}
    ~RuntimeImage();
    RuntimeImage(const RuntimeImage&) = delete;
    RuntimeImage& operator=(const RuntimeImage&) = delete;

    const std::string& Sprite() const { return _sprite; }
    int Width() const { return _pixels->width; }
    int Height() const { return _pixels->height; }

private:
    std::string _sprite;
    std::shared_ptr<const ImagePixels> _pixels;
};

using ImageHandle = std::shared_ptr<const RuntimeImage>;

class Images {
public:
    static constexpr std::string_view Prefix = "@image/";
    // Registers the pixels under a new sprite name; null for pixels that do not add up.
    static ImageHandle Add(ImagePixels pixels);
    // The pixels of a living runtime image; null for any other name.
    static std::shared_ptr<const ImagePixels> Find(std::string_view sprite);
    static bool IsRuntimeImage(std::string_view sprite) { return sprite.substr(0, Prefix.size()) == Prefix; }
    static size_t LiveCount();
};

}  // namespace Runtime
