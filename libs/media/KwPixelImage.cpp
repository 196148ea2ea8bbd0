#include "KwPixelImage.h"

#include "KwPixelCount.h"

#include <cstddef>

namespace {

// Where a turn of a w x h picture takes the pixel at column x of row y, as
// an index into the turned picture (h wide after a quarter turn).
size_t turnedIndex(int kind, int x, int y, int w, int h) {
    switch (kind) {
    case 1:  // column h - 1 - y of row x
        return static_cast<size_t>(x) * h + (h - 1 - y);
    case 2:  // column y of row w - 1 - x
        return static_cast<size_t>(w - 1 - x) * h + y;
    default:  // column w - 1 - x of row h - 1 - y
        return static_cast<size_t>(h - 1 - y) * w + (w - 1 - x);
    }
}

}  // namespace

void KwPixelImage::rotateInto(KwPixelImage* destination, int kind) const {
    if (!pixels || kind < 1 || kind > 3) return;
    const int count = KwCheckedPixelCount(width, height);
    if (count <= 0) return;
    uint32_t* turned = new uint32_t[count];
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            turned[turnedIndex(kind, x, y, width, height)] = pixels[static_cast<size_t>(y) * width + x];
    }
    const bool quarterTurn = kind != 3;
    destination->width = quarterTurn ? height : width;
    destination->height = quarterTurn ? width : height;
    destination->pixels = turned;
}
