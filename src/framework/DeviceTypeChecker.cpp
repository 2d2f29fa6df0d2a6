/*
 * Classifies a screen by its pixels and density; the parameterless methods read the platform
 * screen on every call and hand it to the pure static ones.
 */
#include "framework/DeviceTypeChecker.h"

#include <algorithm>
#include <cmath>

#include "platform/Platform.h"

namespace Torvan {

float DeviceTypeChecker::DiagonalInches(int widthPx, int heightPx, float dpi) {
    // An unknown density yields 0 inches, which IsPhone then counts as a phone.
    if (dpi <= 0.0f) return 0.0f;
    float w = static_cast<float>(widthPx) / dpi;
    float h = static_cast<float>(heightPx) / dpi;
    return std::sqrt(w * w + h * h);
}

bool DeviceTypeChecker::IsPhone(int widthPx, int heightPx, float dpi) {
    int longer = std::max(widthPx, heightPx);
    int shorter = std::min(widthPx, heightPx);
    // Integer quotient: 2340x1080 gives 2, a phone at any size; 1920x1080 gives 1, so the diagonal
    // decides.
    if (shorter > 0 && longer / shorter > 1) return true;
    return DiagonalInches(widthPx, heightPx, dpi) <= 6.5f;
}

float DeviceTypeChecker::DeviceDiagonalSizeInInches() {
    auto screen = Platform::Screen();
    return DiagonalInches(screen.width, screen.height, screen.dpi);
}

bool DeviceTypeChecker::GetDeviceType() {
    auto screen = Platform::Screen();
    return IsPhone(screen.width, screen.height, screen.dpi);
}

}  // namespace Torvan
