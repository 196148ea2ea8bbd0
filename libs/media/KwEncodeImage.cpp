/*
 * Turns pixel words into a JPEG or XPM block in memory. Both encoders share one helper, which
 * builds an image, encodes it and releases everything but the block; the caller frees that later.
 */
#include "KwEncodeImage.h"

#include "KwMagickImage.h"
#include "KwMagickSession.h"

#include <Kw/messages>

#include <magick/MagickCore.h>

namespace {

const size_t defaultQuality = 0;  // ImageMagick's "undefined"

void encode(char** blob, long* length, const uint32_t* pixels, int width, int height,
            const char* format, size_t quality) {
    // Declared first and so destroyed last: the session spans each ImageMagick call in this
    // function.
    KwMagickSession session;
    Image* image = KwConstituteImage(width, height, pixels, true);
    if (!image) {
        KwAddGlobalError("Unable to allocate image.");
        return;
    }
    image->quality = quality;
    ImageInfo* settings = AcquireImageInfo();
    size_t size = 0;
    *blob = KwMagickImageToBlob(settings, image, format, &size);
    *length = static_cast<long>(size);
    // Only the image and the settings end here; the encoded block passes to the caller.
    DestroyImage(image);
    DestroyImageInfo(settings);
}

}  // namespace

void KwEncodeJpeg(char** blob, long* length, const uint32_t* pixels, int width, int height,
                  int quality) {
    encode(blob, length, pixels, width, height, "JPEG", static_cast<size_t>(quality));
}

void KwEncodeXpm(char** blob, long* length, const uint32_t* pixels, int width, int height) {
    encode(blob, length, pixels, width, height, "XPM", defaultQuality);
}

void KwFreeEncodedImage(char** blob) {
    *blob = static_cast<char*>(RelinquishMagickMemory(*blob));
}
