// Whole-image planes from ImageMagick's pixels, one value per pixel and
// top row first, for the callers that want planes rather than pixel words.
#pragma once

#include <magick/MagickCore.h>

// Fills red and each other plane given (null: not wanted) with value() of
// the pixel's sample, alpha with alpha() of its opacity. False when the
// pixels cannot be had.
template <class T, class Value, class Alpha>
bool KwFillPlanes(Image* image, T* red, T* green, T* blue, T* alpha, Value value, Alpha alphaOf) {
    ExceptionInfo* exception = AcquireExceptionInfo();
    const PixelPacket* pixel =
        GetVirtualPixels(image, 0, 0, image->columns, image->rows, exception);
    DestroyExceptionInfo(exception);
    if (!pixel) return false;
    const size_t count = image->columns * image->rows;
    for (size_t i = 0; i < count; ++i, ++pixel) {
        red[i] = value(pixel->red);
        if (green) green[i] = value(pixel->green);
        if (blue) blue[i] = value(pixel->blue);
        if (alpha) alpha[i] = alphaOf(pixel->opacity);
    }
    return true;
}
