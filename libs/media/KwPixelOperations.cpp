/*
 * Changes the colours or alpha of packed pixel words in place, tests alpha, and copies alternate
 * rows into a new buffer. Each operation takes its length from KwCheckedPixelCount(); the in-place
 * loops and the alpha test need no separate check, because a refused count of -1 or an empty
 * picture's 0 gives them no iterations. Both row extractions share extractRows() and differ in the
 * first row.
 */
#include "KwPixelOperations.h"

#include "KwPixelCount.h"

#include <cmath>
#include <cstring>

namespace {

const uint32_t alphaMask = 0xFF;

// Values outside the byte (a gamma of 0 or less, a factor outside 0..1)
// would spill into the neighbouring channel, and NaN has no byte at all.
uint32_t clampToByte(double value) {
    // Written as a negation so that NaN, which fails every comparison, also gives 0.
    if (!(value > 0)) return 0;
    if (value > 255) return 255;
    return static_cast<uint32_t>(value);
}

uint32_t* extractRows(int firstRow, int* rowsOut, const uint32_t* pixels, int width, int height,
                      KwPixelAllocator allocate, void* user) {
    if (width < 0 || height < 0) return nullptr;
    // The first row decides who gets the extra row of an odd height: of 5 rows, the even set takes
    // 3 (0, 2, 4) and the odd set 2 (1, 3).
    const int rows = firstRow == 0 ? height - height / 2 : height / 2;
    const int count = KwCheckedPixelCount(width, rows);
    if (count < 0) return nullptr;
    // A count of 0 is still passed on, so an empty picture can yield a non-null buffer. rowsOut is
    // written only on success.
    uint32_t* buffer = allocate(count, user);
    if (!buffer) return nullptr;
    const size_t rowBytes = static_cast<size_t>(width) * sizeof(uint32_t);
    for (int row = 0; row < rows; ++row) {
        std::memcpy(buffer + static_cast<size_t>(row) * width,
                    pixels + static_cast<size_t>(firstRow + 2 * row) * width, rowBytes);
    }
    *rowsOut = rows;
    return buffer;
}

}  // namespace

void KwApplyGamma(uint32_t* pixels, int width, int height, float gamma) {
    uint32_t curve[256];
    // One table entry per byte value saves a pow() per channel and pixel. With gamma 2, 64 becomes
    // sqrt(64 / 255) * 255 = 127.7, cut to 127.
    for (int i = 0; i < 256; ++i) curve[i] = clampToByte(std::pow(i / 255.0, 1.0 / gamma) * 255);
    const int count = KwCheckedPixelCount(width, height);
    for (int i = 0; i < count; ++i) {
        const uint32_t p = pixels[i];
        pixels[i] = curve[p >> 24] << 24 | curve[(p >> 16) & 0xFF] << 16 |
                    curve[(p >> 8) & 0xFF] << 8 | (p & alphaMask);
    }
}

void KwInvertAlpha(uint32_t* pixels, int width, int height) {
    const int count = KwCheckedPixelCount(width, height);
    // Flipping all eight bits equals 255 - a, so 200 becomes 55, and a second call restores the
    // picture.
    for (int i = 0; i < count; ++i) pixels[i] ^= alphaMask;
}

void KwScaleAlpha(uint32_t* pixels, int width, int height, float factor) {
    const int count = KwCheckedPixelCount(width, height);
    for (int i = 0; i < count; ++i) {
        const float scaled = static_cast<float>(pixels[i] & alphaMask) * factor;
        // Adding 0.5 before floor rounds halves up: 101 x 0.5 = 50.5 gives 51. An alpha of 200 x 2
        // is held at 255.
        pixels[i] = (pixels[i] & ~alphaMask) | clampToByte(std::floor(scaled + 0.5));
    }
}

uint32_t* KwExtractOddRows(int* rowsOut, const uint32_t* pixels, int width, int height,
                           KwPixelAllocator allocate, void* user) {
    return extractRows(1, rowsOut, pixels, width, height, allocate, user);
}

uint32_t* KwExtractOddRows(int* rowsOut, const uint32_t* pixels, int width, int height) {
    return KwExtractOddRows(rowsOut, pixels, width, height, KwNewPixelBuffer, nullptr);
}

uint32_t* KwExtractEvenRows(int* rowsOut, const uint32_t* pixels, int width, int height,
                            KwPixelAllocator allocate, void* user) {
    return extractRows(0, rowsOut, pixels, width, height, allocate, user);
}

uint32_t* KwExtractEvenRows(int* rowsOut, const uint32_t* pixels, int width, int height) {
    return KwExtractEvenRows(rowsOut, pixels, width, height, KwNewPixelBuffer, nullptr);
}

bool KwImageHasAlpha(const uint32_t* pixels, int width, int height) {
    const int count = KwCheckedPixelCount(width, height);
    for (int i = 0; i < count; ++i) {
        // Stops at the first pixel that is not opaque; a picture without pixels gives false.
        if ((pixels[i] & alphaMask) != alphaMask) return true;
    }
    return false;
}
