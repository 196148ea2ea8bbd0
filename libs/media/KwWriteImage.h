// Image files written from pixel words (see KwPixelAllocator.h) or from
// 16-bit grey values (bottom row first as well) through ImageMagick.
// ImageMagick encodes in memory and never sees the path, so nothing in a
// path ("|cmd", "%d", "[1]", "png:") changes what is written or where.
// The file is replaced only by a complete image (see KwReplaceFile.h): a
// failed write leaves an existing one as it was. Failures push one error
// onto kwGlobalMessages; nothing is returned.
#pragma once

#include <cstdint>

// Kinds: 0 SGI, 1 JPEG at the caller's quality, 2 PPM, 5 PNG without alpha
// (PNG24), 6 PNG with alpha (PNG32); the others write nothing. Formats but
// JPEG are written at quality 100.
void KwWriteImage(const char* path, int width, int height, int quality, const uint32_t* pixels,
                  int kind);
void KwWriteSgi(const char* path, int width, int height, const uint32_t* pixels);
void KwWritePpm(const char* path, int width, int height, const uint32_t* pixels);
// target is an ImageMagick format name (letters and digits), a colon and
// the path. A failure pushes "Could not write image to file.", after
// "Unable to allocate image." when the pixel count exceeds 32 bits.
void KwWriteImageFile(const char* target, int width, int height, int quality,
                      const uint32_t* pixels);

// Kind 3 writes a 16-bit grey PNG, kind 4 an 8-bit palette PNG; other kinds
// write nothing. The fourth argument is not used.
void KwWriteGrayImage(const char* path, int width, int height, int unused, const uint16_t* values,
                      int kind);
// bits is 16 or 8. A failure pushes "Could not write PNG image to file."
void KwWriteGrayPngFile(const char* path, int width, int height, const uint16_t* values,
                        int bits);
