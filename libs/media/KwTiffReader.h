// TIFF frames through libtiff: the whole picture as pixel words (see
// KwPixelAllocator.h). Errors go onto kwGlobalMessages.
#pragma once

#include "KwPixelAllocator.h"

#include <cstdarg>
#include <cstdint>

typedef struct tiff TIFF;

uint32_t* KwReadTiffImage(const char* path, int* width, int* height, KwPixelAllocator allocate,
                          void* user);
// Width and height are stored only when both are known and usable.
void KwReadTiffSize(const char* path, int* width, int* height);

// Reads the open file into raster (width x height words, libtiff's byte
// order: red in the low byte). Unassociated alpha is marked associated in the
// file's directory first, so colours come out unmultiplied.
bool KwReadTiffPixels(TIFF* tif, int width, int height, uint32_t* raster, int orientation);

// Installed during KwReadTiffPixels: pushes "module: text" as an error.
void KwTiffErrorHandler(const char* module, const char* format, va_list arguments);
