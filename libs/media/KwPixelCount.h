// The pixel count of a width x height buffer is a 32-bit int (see
// KwPixelAllocator.h); these keep a larger product from wrapping around
// before anything is allocated or walked.
#pragma once

// width x height; 0 when a side is 0 or less, -1 when the product exceeds
// the 32-bit count.
int KwPixelCount(int width, int height);

// The same, but a product beyond the count also pushes "Unable to allocate
// image." onto kwGlobalMessages.
int KwCheckedPixelCount(int width, int height);
