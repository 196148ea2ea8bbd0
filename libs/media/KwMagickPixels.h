// ImageMagick's pixels of a decoded image (16-bit samples) turned into the
// system's values: single-precision planes, or straight into pixel words
// (see KwPixelAllocator.h). Both give the same bytes: a word's byte is its
// plane value v as (int)((double)(v × 255) + 0.5).
#pragma once

#include <cstdint>

typedef struct _Image Image;

// Fills each given plane (columns x rows values, top row first) with 0..1:
// red, green, blue, and alpha with 1 opaque. red is required; for a grey
// image it carries the grey value.
bool KwImageToFloatPlanes(Image* image, float* red, float* green, float* blue, float* alpha);

// Whether ImageMagick hands out the image's bottom row, the first the
// words need; checked before the caller obtains the words' buffer.
bool KwImageBottomRowReadable(Image* image);

// Fills words (columns x rows, bottom row first) band by band of rows, on
// up to ImageMagick's own thread limit: nothing of the image's size is
// allocated besides the words. gray takes the grey value from red; without
// matte every alpha is 255. False when some rows cannot be read (the words
// are then incomplete).
bool KwImageToPixelWords(Image* image, bool gray, bool matte, uint32_t* words);
