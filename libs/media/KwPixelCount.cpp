/*
 * Multiplies picture sides without overflow and reports a product too large for an int.
 */
#include "KwPixelCount.h"

#include <Kw/messages>

#include <climits>
#include <cstdint>

int KwPixelCount(int width, int height) {
    if (width <= 0 || height <= 0) return 0;
    // Widened before multiplying: 65536 x 65536 does not fit an int.
    int64_t count = static_cast<int64_t>(width) * height;
    return count > INT_MAX ? -1 : static_cast<int>(count);
}

int KwCheckedPixelCount(int width, int height) {
    int count = KwPixelCount(width, height);
    if (count < 0) KwAddGlobalError("Unable to allocate image.");
    return count;
}
