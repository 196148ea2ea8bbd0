/*
 * Encodes pixel words or grey values with ImageMagick and stores the resulting bytes under the
 * given path. The colour functions all end in KwWriteImageFile, which splits a "format:path"
 * target, while the grey ones end in KwWriteGrayPngFile. Both check format and size, build an
 * image inside a session, and share encodeToFile for encoding and replacing the file. The inner
 * functions only return false; the message is pushed once, by the public function that called
 * them.
 */
#include "KwWriteImage.h"

#include "KwMagickImage.h"
#include "KwMagickSession.h"
#include "KwPixelCount.h"
#include "KwReplaceFile.h"

#include <Kw/messages>

#include <magick/MagickCore.h>

#include <cctype>
#include <cstring>
#include <string>

namespace {

const int fullQuality = 100;

struct ColourKind {
    int kind;
    const char* format;
    bool callersQuality;
};

// A kind without a row here, such as 3 or 4, makes KwWriteImage return without writing or
// reporting anything.
const ColourKind colourKinds[] = {
    {0, "SGI", false}, {1, "JPG", true}, {2, "PPM", false}, {5, "PNG24", false}, {6, "PNG32", false},
};

// Letters and digits only: the name can pick a coder and nothing else.
bool isFormatName(const std::string& name) {
    if (name.empty()) return false;
    for (char c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

// Encodes in memory and writes the bytes itself: ImageMagick, given the
// path, would run "|cmd" as a shell pipe, number "%d", act on "[...]" and
// take a "fmt:" prefix as the format. An image that cannot be written
// whole leaves the old file in place.
bool encodeToFile(const ImageInfo* settings, Image* image, const char* format, const char* path) {
    size_t length = 0;
    char* blob = KwMagickImageToBlob(settings, image, format, &length);
    // With no blob the file is not touched at all. The blob belongs to this function and is
    // released whether or not the replacement worked.
    bool written = blob && KwReplaceFile(path, blob, length);
    RelinquishMagickMemory(blob);
    return written;
}

bool writeColourImage(const std::string& format, const char* path, int width, int height,
                      int quality, const uint32_t* pixels) {
    // Format and size are checked before any ImageMagick object exists, so this return has nothing
    // to release.
    if (!isFormatName(format) || KwCheckedPixelCount(width, height) <= 0) return false;
    // The session object lives until the function returns, so it outlasts the image and the
    // settings destroyed below.
    KwMagickSession session;
    Image* image = KwConstituteImage(width, height, pixels, true);
    if (!image) return false;
    ImageInfo* settings = CloneImageInfo(nullptr);
    settings->colorspace = RGBColorspace;
    settings->dither = MagickFalse;
    settings->type = TrueColorType;
    settings->quality = static_cast<size_t>(quality);
    SyncImageSettings(settings, image);
    bool written = encodeToFile(settings, image, format.c_str(), path);
    DestroyImage(image);
    DestroyImageInfo(settings);
    return written;
}

bool writeGrayPng(const char* path, int width, int height, const uint16_t* values, int bits) {
    // Bits of 16 choose "png" and 8 chooses "PNG8"; another depth leaves format null and is
    // refused on the next line, before any image is built.
    const char* format = bits == 16 ? "png" : bits == 8 ? "PNG8" : nullptr;
    if (!format || KwCheckedPixelCount(width, height) <= 0) return false;
    KwMagickSession session;
    Image* image = KwConstituteGrayImage(width, height, values);
    if (!image) return false;
    image->colors = 256;
    ImageInfo* settings = CloneImageInfo(nullptr);
    bool written = encodeToFile(settings, image, format, path);
    DestroyImage(image);
    DestroyImageInfo(settings);
    return written;
}

}  // namespace

void KwWriteImage(const char* path, int width, int height, int quality, const uint32_t* pixels,
                  int kind) {
    for (const ColourKind& c : colourKinds) {
        if (c.kind != kind) continue;
        // Kind 1 with path "a:b.jpg" gives "JPG:a:b.jpg". KwWriteImageFile splits at the first
        // colon, and the format names hold none, so a colon in the path survives.
        std::string target = std::string(c.format) + ":" + path;
        KwWriteImageFile(target.c_str(), width, height, c.callersQuality ? quality : fullQuality,
                         pixels);
    }
}

void KwWriteSgi(const char* path, int width, int height, const uint32_t* pixels) {
    KwWriteImage(path, width, height, fullQuality, pixels, 0);
}

void KwWritePpm(const char* path, int width, int height, const uint32_t* pixels) {
    KwWriteImage(path, width, height, fullQuality, pixels, 2);
}

void KwWriteImageFile(const char* target, int width, int height, int quality,
                      const uint32_t* pixels) {
    const char* colon = std::strchr(target, ':');
    // A target without a colon fails like one that cannot be written. For ":x.png" the format is
    // empty, which isFormatName refuses.
    if (!colon || !writeColourImage(std::string(target, colon), colon + 1, width, height, quality,
                                    pixels)) {
        KwAddGlobalError("Could not write image to file.");
    }
}

void KwWriteGrayImage(const char* path, int width, int height, int, const uint16_t* values,
                      int kind) {
    if (kind == 3) KwWriteGrayPngFile(path, width, height, values, 16);
    if (kind == 4) KwWriteGrayPngFile(path, width, height, values, 8);
}

void KwWriteGrayPngFile(const char* path, int width, int height, const uint16_t* values,
                        int bits) {
    if (!writeGrayPng(path, width, height, values, bits))
        KwAddGlobalError("Could not write PNG image to file.");
}
