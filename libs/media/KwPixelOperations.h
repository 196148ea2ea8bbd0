// Work on pixel words (see KwPixelAllocator.h) in place or into a new
// buffer. A side of 0 or less means no pixels; a pixel count beyond 32 bits
// is refused with "Unable to allocate image." on kwGlobalMessages and the
// buffer is left alone.
#pragma once

#include "KwPixelAllocator.h"

#include <cstdint>

// Red, green and blue through the curve (value / 255) ^ (1 / gamma),
// truncated to a byte; alpha stays.
void KwApplyGamma(uint32_t* pixels, int width, int height, float gamma);
// Alpha a becomes 255 - a.
void KwInvertAlpha(uint32_t* pixels, int width, int height);
// Alpha a becomes a x factor rounded, held to 0..255 (a factor outside 0..1
// saturates); the colours stay.
void KwScaleAlpha(uint32_t* pixels, int width, int height, float factor);

// The rows 1, 3, 5, ... (counted from the buffer's first, bottom row) into
// a new buffer from allocate, their number in rowsOut. Null when a side is
// negative, the count is refused or the allocator gives null.
uint32_t* KwExtractOddRows(int* rowsOut, const uint32_t* pixels, int width, int height,
                           KwPixelAllocator allocate, void* user);
uint32_t* KwExtractOddRows(int* rowsOut, const uint32_t* pixels, int width, int height);
// The same for the rows 0, 2, 4, ...
uint32_t* KwExtractEvenRows(int* rowsOut, const uint32_t* pixels, int width, int height,
                            KwPixelAllocator allocate, void* user);
uint32_t* KwExtractEvenRows(int* rowsOut, const uint32_t* pixels, int width, int height);

// True when some pixel's alpha is not 255.
bool KwImageHasAlpha(const uint32_t* pixels, int width, int height);
