#pragma once
// The phone-or-tablet test used for layout.

namespace Torvan {

class DeviceTypeChecker {
public:
    // Diagonal of the platform screen in inches.
    static float DeviceDiagonalSizeInInches();
    // True for a phone: aspect 2:1 or more (integer quotient of the sides), or a diagonal of
    // at most 6.5 inches. False for a tablet.
    static bool GetDeviceType();

    // The same rules for a given screen.
    static float DiagonalInches(int widthPx, int heightPx, float dpi);
    static bool IsPhone(int widthPx, int heightPx, float dpi);
};

}  // namespace Torvan
