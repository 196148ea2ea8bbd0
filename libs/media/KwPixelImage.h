// A picture as pixel words (see KwPixelAllocator.h) with its size. The
// record does not own its pixels: whoever made the array releases it.
#pragma once

#include <cstdint>

struct KwPixelImage {
    int width = 0;
    int height = 0;
    uint32_t* pixels = nullptr;

    // Gives destination a new array (released with delete[]) holding this
    // picture turned: kind 1 and kind 2 are the two quarter turns, each
    // undoing the other, kind 3 the half turn. Its former array is not
    // released. Other kinds, a picture without pixels and a pixel count
    // beyond 32 bits (refused with "Unable to allocate image.") leave
    // destination alone.
    void rotateInto(KwPixelImage* destination, int kind) const;
};
