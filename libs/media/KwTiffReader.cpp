/*
 * Decodes a TIFF into pixel words from the caller's allocator, or reports its size alone. Both
 * entry points open the file, pass its size through one check and close the handle whatever came
 * of it. The picture goes into a temporary raster first, and the allocator is called only once
 * decoding has succeeded. Messages build up from the specific reason to the general one.
 */
#include "KwTiffReader.h"

#include <Kw/messages>

#include <tiffio.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

namespace {

const char* const tiffFailure = "Unable to read .tif image";

// A size the pixel-word buffer can hold: both sides present, not 0, and a
// pixel count within the allocator's int.
bool readUsableSize(TIFF* tif, uint32_t* width, uint32_t* height) {
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, width) ||
        !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, height)) {
        KwAddGlobalError("The image has no width or height.");
        return false;
    }
    // Multiplied in 64 bits: 65536 x 65536 gives 4294967296 and is refused, where 32 bits would
    // wrap to 0. As neither side is 0, each one that passes also fits an int, which the callers
    // rely on when they narrow it.
    if (*width == 0 || *height == 0 || static_cast<uint64_t>(*width) * *height > INT_MAX) {
        KwAddGlobalError("Unsupported image size %u x %u.", *width, *height);
        return false;
    }
    return true;
}

TIFF* openTiff(const char* path) {
    TIFF* tif = TIFFOpen(path, "r");
    if (!tif) KwAddGlobalError("Unable to open \"%s\".", path);
    return tif;
}

uint32_t* decodedPixels(TIFF* tif, int width, int height, KwPixelAllocator allocate, void* user) {
    const int count = width * height;
    uint32_t* raster = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) * count));
    if (!raster || !KwReadTiffPixels(tif, width, height, raster, ORIENTATION_BOTLEFT)) {
        KwAddGlobalError("Unable to read tif image.");
        std::free(raster);
        return nullptr;
    }
    uint32_t* pixels = allocate(count, user);
    // A raster word 0xAABBGGRR becomes 0xRRGGBBAA. When the allocator gives null, the raster is
    // still freed and the caller adds the general message.
    if (pixels) {
        // libtiff puts red in the low byte and alpha in the top one.
        for (int i = 0; i < count; ++i) pixels[i] = __builtin_bswap32(raster[i]);
    }
    std::free(raster);
    return pixels;
}

}  // namespace

uint32_t* KwReadTiffImage(const char* path, int* width, int* height, KwPixelAllocator allocate,
                          void* user) {
    TIFF* tif = openTiff(path);
    if (!tif) {
        KwAddGlobalError(tiffFailure);
        return nullptr;
    }
    uint32_t w = 0, h = 0;
    uint32_t* pixels = nullptr;
    if (!readUsableSize(tif, &w, &h)) {
        KwAddGlobalError("Unable to read tif image.");
    } else if ((pixels = decodedPixels(tif, w, h, allocate, user))) {
        *width = w;
        *height = h;
    }
    TIFFClose(tif);
    if (!pixels) KwAddGlobalError(tiffFailure);
    return pixels;
}

void KwReadTiffSize(const char* path, int* width, int* height) {
    TIFF* tif = openTiff(path);
    if (!tif) return;
    uint32_t w = 0, h = 0;
    if (readUsableSize(tif, &w, &h)) {
        *width = w;
        *height = h;
    } else {
        KwAddGlobalError(tiffFailure);
    }
    TIFFClose(tif);
}

bool KwReadTiffPixels(TIFF* tif, int width, int height, uint32_t* raster, int orientation) {
    uint16_t extraCount = 0;
    uint16_t* extraKinds = nullptr;
    if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraKinds)) {
        for (int i = 0; i < extraCount; ++i) {
            // extraKinds points at libtiff's own array for the open file, so this changes what the
            // RGBA reader below sees, not the file on disk.
            if (extraKinds[i] == EXTRASAMPLE_UNASSALPHA) extraKinds[i] = EXTRASAMPLE_ASSOCALPHA;
        }
    }
    // The handler is global to libtiff, so the previous one is put back straight after the read,
    // whether it worked or not.
    TIFFErrorHandler previous = TIFFSetErrorHandler(KwTiffErrorHandler);
    // The last argument makes libtiff stop at the first error, so a damaged picture counts as a
    // failure instead of coming back partly decoded.
    int read = TIFFReadRGBAImageOriented(tif, width, height, raster, orientation, 1);
    TIFFSetErrorHandler(previous);
    return read != 0;
}

void KwTiffErrorHandler(const char* module, const char* format, va_list arguments) {
    char text[1024];
    std::vsnprintf(text, sizeof text, format, arguments);
    KwAddGlobalError("%s: %s", module ? module : "", text);
}
