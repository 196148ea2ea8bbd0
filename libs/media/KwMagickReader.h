// Every image kind without a reader of its own, through ImageMagick
// (MagickCore), as pixel words (see KwPixelAllocator.h). ImageMagick gets the
// file's bytes, never its name. Errors go onto kwGlobalMessages.
#pragma once

#include "KwPixelAllocator.h"

#include <cstdint>

typedef struct _Image Image;

// Width and height are stored as soon as the image is decoded, also when a
// later step fails.
uint32_t* KwReadMagickImage(const char* path, int* width, int* height, KwPixelAllocator allocate,
                            void* user);
void KwReadMagickSize(const char* path, int* width, int* height);

// Fills each given plane (columns x rows values, top row first) with 0..1:
// red, green, blue, and alpha with 1 opaque. red is required; for a grey
// image it carries the grey value.
bool KwImageToFloatPlanes(Image* image, float* red, float* green, float* blue, float* alpha);
