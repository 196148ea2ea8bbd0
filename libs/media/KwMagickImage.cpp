#include "KwMagickImage.h"

#include "KwPixelCount.h"
#include "KwReversedRows.h"

#include <magick/MagickCore.h>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "pixel words are read as ABGR bytes");

Image* KwConstituteImage(int width, int height, const uint32_t* pixels, bool flip) {
    if (KwPixelCount(width, height) <= 0) return nullptr;
    std::unique_ptr<uint32_t[]> topRowFirst;
    if (flip) {
        topRowFirst = KwReversedRows(pixels, width, height);
        if (!topRowFirst) return nullptr;
        pixels = topRowFirst.get();
    }
    // A little-endian word holds its bytes as alpha, blue, green, red.
    ExceptionInfo* exception = AcquireExceptionInfo();
    Image* image = ConstituteImage(width, height, "ABGR", CharPixel, pixels, exception);
    DestroyExceptionInfo(exception);
    return image;
}

bool KwImageToBytePlanes(Image* image, uint16_t* red, uint16_t* green, uint16_t* blue,
                         uint16_t* alpha) {
    ExceptionInfo* exception = AcquireExceptionInfo();
    const PixelPacket* pixel =
        GetVirtualPixels(image, 0, 0, image->columns, image->rows, exception);
    DestroyExceptionInfo(exception);
    if (!pixel) return false;
    const size_t count = image->columns * image->rows;
    for (size_t i = 0; i < count; ++i, ++pixel) {
        red[i] = pixel->red >> 8;
        if (green) green[i] = pixel->green >> 8;
        if (blue) blue[i] = pixel->blue >> 8;
        if (alpha) alpha[i] = 255 - (pixel->opacity >> 8);
    }
    return true;
}

char* KwMagickImageToBlob(const ImageInfo* settings, Image* image, const char* format,
                          size_t* length) {
    CopyMagickString(image->magick, format, MaxTextExtent);
    *length = 0;
    ExceptionInfo* exception = AcquireExceptionInfo();
    void* blob = ImageToBlob(settings, image, length, exception);
    DestroyExceptionInfo(exception);
    if (!blob) *length = 0;
    return static_cast<char*>(blob);
}
