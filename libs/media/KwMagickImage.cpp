/*
 * Converts between plain arrays of pixel values and ImageMagick images, and encodes an image in
 * memory. Both constitute functions share one template that checks the size, reverses the rows if
 * asked and lets ImageMagick build the image. ImageMagick's own error details are discarded, so a
 * null or false result is the only sign of failure.
 */
#include "KwMagickImage.h"

#include "KwMagickPlanes.h"

#include "KwPixelCount.h"
#include "KwReversedRows.h"

#include <magick/MagickCore.h>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "pixel words are read as ABGR bytes");

namespace {

// An image of width x height values laid out as map says, each channel of
// the given storage type; flip turns bottom-row-first values top row first.
template <typename T>
Image* constitute(int width, int height, const T* values, bool flip, const char* map,
                  StorageType storage) {
    if (KwPixelCount(width, height) <= 0) return nullptr;
    std::unique_ptr<T[]> topRowFirst;
    if (flip) {
        topRowFirst = KwReversedRows(values, width, height);
        if (!topRowFirst) return nullptr;
        // ConstituteImage copies the values into the image, so the reversed rows may be freed on
        // return.
        values = topRowFirst.get();
    }
    ExceptionInfo* exception = AcquireExceptionInfo();
    Image* image = ConstituteImage(width, height, map, storage, values, exception);
    DestroyExceptionInfo(exception);
    return image;
}

}  // namespace

// For example the word 0x11223344 lies in memory as 44 33 22 11, which the map reads as alpha
// 0x44, blue 0x33, green 0x22 and red 0x11.
Image* KwConstituteImage(int width, int height, const uint32_t* pixels, bool flip) {
    // A little-endian word holds its bytes as alpha, blue, green, red.
    return constitute(width, height, pixels, flip, "ABGR", CharPixel);
}

Image* KwConstituteGrayImage(int width, int height, const uint16_t* values) {
    return constitute(width, height, values, true, "I", ShortPixel);
}

bool KwImageToBytePlanes(Image* image, uint16_t* red, uint16_t* green, uint16_t* blue,
                         uint16_t* alpha) {
    // A sample of 0x80FF gives 128; opacity 0 gives 255 and opacity 65535 gives 0.
    return KwFillPlanes(
        image, red, green, blue, alpha, [](Quantum sample) -> uint16_t { return sample >> 8; },
        [](Quantum opacity) -> uint16_t { return 255 - (opacity >> 8); });
}

char* KwMagickImageToBlob(const ImageInfo* settings, Image* image, const char* format,
                          size_t* length) {
    // This overwrites the format name held in the caller's image.
    CopyMagickString(image->magick, format, MaxTextExtent);
    *length = 0;
    ExceptionInfo* exception = AcquireExceptionInfo();
    void* blob = ImageToBlob(settings, image, length, exception);
    DestroyExceptionInfo(exception);
    if (!blob) *length = 0;
    return static_cast<char*>(blob);
}
