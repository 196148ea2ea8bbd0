// ImageMagick images made from pixel words (see KwPixelAllocator.h) and
// read back as byte planes. ImageMagick must be running (hold a
// KwMagickSession) for as long as such an image lives.
#pragma once

#include <cstdint>

#include <cstddef>

typedef struct _Image Image;
typedef struct _ImageInfo ImageInfo;

// An 8-bit RGBA image of the words; with flip the bottom-row-first buffer
// becomes the image's top-row-first order, without it the words must
// already be top row first. Null when a side is 0 or less, the pixel count
// exceeds 32 bits, memory runs out or ImageMagick refuses; nothing is
// pushed. The caller destroys the image.
Image* KwConstituteImage(int width, int height, const uint32_t* pixels, bool flip);

// The same for bottom-row-first 16-bit grey values: a one-channel image.
Image* KwConstituteGrayImage(int width, int height, const uint16_t* values);

// Fills each given plane (columns x rows values, top row first) with the
// high byte of its 16-bit sample, unrounded: red, green, blue, and alpha
// with 255 opaque. red is required. False when the pixels cannot be had.
bool KwImageToBytePlanes(Image* image, uint16_t* red, uint16_t* green, uint16_t* blue,
                         uint16_t* alpha);

// The image encoded as the named ImageMagick format under the image's and
// these settings, in a block released with RelinquishMagickMemory; null, and
// length 0, when ImageMagick cannot encode it. No file is involved.
char* KwMagickImageToBlob(const ImageInfo* settings, Image* image, const char* format,
                          size_t* length);
