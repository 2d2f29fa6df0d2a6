#pragma once
// The platform's picture decoder: PNG or JPEG bytes in, straight RGBA pixels out, delivered
// later on the main thread. The decoder reads the picture's header first and refuses one whose
// dimensions pass the limits before any pixel memory is taken, so a small file that claims
// huge dimensions (a picture bomb) costs nothing. Decoding runs off the main thread.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Platform {

struct ImageLimits {
    int maxWidth = 4096;
    int maxHeight = 4096;
    long long maxPixels = 4096ll * 4096ll;
};

struct DecodedImage {
    std::string error;  // empty on success
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
};

using DecodeCallback = std::function<void(DecodedImage)>;

class IImageDecoder {
public:
    virtual ~IImageDecoder() = default;
    // Starts decoding. `done` runs exactly once, on the main thread, never from inside Decode.
    virtual void Decode(std::string bytes, ImageLimits limits, DecodeCallback done) = 0;
};

// The process-wide decoder, set by the app (or a test); null until then.
inline IImageDecoder*& ImageDecoderSlot() {
    static IImageDecoder* decoder = nullptr;
    return decoder;
}
inline IImageDecoder* GetImageDecoder() {
    return ImageDecoderSlot();
}
inline void SetImageDecoder(IImageDecoder* decoder) {
    ImageDecoderSlot() = decoder;
}

}  // namespace Platform
