// Pixel words (see KwPixelAllocator.h) encoded in memory through
// ImageMagick. A block is released only with KwFreeEncodedImage.
#pragma once

#include <cstdint>

// When ImageMagick cannot build the image (also for a side of 0 or less or a
// pixel count beyond 32 bits) "Unable to allocate image." is pushed onto
// kwGlobalMessages and blob and length are left as they were. A failed
// encoding gives a null block and length 0 without a message.
void KwEncodeJpeg(char** blob, long* length, const uint32_t* pixels, int width, int height,
                  int quality);
void KwEncodeXpm(char** blob, long* length, const uint32_t* pixels, int width, int height);

// Releases the block and sets the pointer null; a null block is allowed.
void KwFreeEncodedImage(char** blob);
