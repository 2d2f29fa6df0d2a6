// The platform's picture decoder on arbitrary bytes, as downloaded message pictures reach it:
// the format check, the size bound read from the header before any pixels are taken, and the
// decode. Whatever the bytes, it answers with an error and no pixels, or with pixels of the size
// it reports, within the limits. The limits are small, so a picture bomb that slipped past the
// header check would show as a size beyond them (and a slow input) at once.
#include <QCoreApplication>

#include <cstdint>
#include <memory>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "platform/qt/QtImageDecoder.h"

namespace {

// Qt finds its image format plugins (JPEG) through the application object.
void EnsureApplication() {
    static int argc = 1;
    static char name[] = "fuzz_image_decoder";
    static char* argv[] = {name, nullptr};
    static std::unique_ptr<QCoreApplication> app =
        QCoreApplication::instance() ? nullptr : std::make_unique<QCoreApplication>(argc, argv);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    EnsureApplication();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    Platform::ImageLimits limits;
    limits.maxWidth = 64;
    limits.maxHeight = 48;
    limits.maxPixels = 64 * 32;
    const Platform::DecodedImage image = PlatformQt::QtImageDecoder::DecodeNow(bytes, limits);
    if (!image.error.empty()) {
        FUZZ_CHECK(image.rgba.empty() && image.width == 0 && image.height == 0,
                   "an error with pixels: " + image.error);
        return 0;
    }
    FUZZ_CHECK(image.width > 0 && image.height > 0, "a picture without pixels and without an error");
    FUZZ_CHECK(
        image.width <= limits.maxWidth && image.height <= limits.maxHeight &&
            static_cast<long long>(image.width) * image.height <= limits.maxPixels,
        "a picture beyond the limits: " + std::to_string(image.width) + " x " + std::to_string(image.height));
    FUZZ_CHECK(image.rgba.size() == static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4,
               "the pixels do not match the size");
    return 0;
}
