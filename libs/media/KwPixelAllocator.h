// The pixel buffer every image reader and writer shares: one 32-bit word per
// pixel, red in the top byte, then green, blue and alpha (255 = opaque), rows
// from the bottom of the picture up. Readers get the buffer from the caller's
// allocator, and the caller owns it afterwards.
#pragma once

#include <cstdint>

// Returns room for count pixel words, or null; user is the caller's own
// pointer, handed through unchanged. A reader calls it at most once per image.
typedef uint32_t* (*KwPixelAllocator)(int count, void* user);

// A new uint32_t[count] the caller releases with delete[]; user is ignored.
// A negative count fails like an exhausted allocation.
uint32_t* KwNewPixelBuffer(int count, void* user);
