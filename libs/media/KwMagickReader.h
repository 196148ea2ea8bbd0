// Every image kind without a reader of its own, through ImageMagick
// (MagickCore), as pixel words (see KwPixelAllocator.h). ImageMagick gets the
// file's bytes, never its name. Errors go onto kwGlobalMessages.
#pragma once

#include "KwPixelAllocator.h"

#include <cstdint>

// Width and height are stored as soon as the image is decoded, also when a
// later step fails.
uint32_t* KwReadMagickImage(const char* path, int* width, int* height, KwPixelAllocator allocate,
                            void* user);
void KwReadMagickSize(const char* path, int* width, int* height);

