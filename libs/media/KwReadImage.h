// Reading a still image file into pixel words (see KwPixelAllocator.h). A
// file goes first to the image-reader plug-ins; when none supports it, a name
// ending in ".IFF" goes to the IFF reader, ".TIF" or ".TIFF" (any case) to
// libtiff and every other name to ImageMagick. Failures push errors onto
// kwGlobalMessages and give null.
#pragma once

#include "KwPixelAllocator.h"

#include <Kw/messages>

#include <cstdint>

uint32_t* KwReadImagePixels(const char* path, int* width, int* height, KwPixelAllocator allocate,
                            void* user);
// The pixels in a new array the caller deletes with delete[].
uint32_t* KwReadImage(const char* path, int* width, int* height);
// Reads into buffer, which must hold the image's width x height words
// (nothing checks that). Not re-entrant.
uint32_t* KwReadImageIntoBuffer(const char* path, int* width, int* height, uint32_t* buffer);
// The buffer of the running KwReadImageIntoBuffer call; count and user are
// ignored.
uint32_t* KwCallerPixelBuffer(int count, void* user);

// Plug-ins only: null when no plug-in supports the file or the one that does
// fails (its messages are then on kwGlobalMessages).
uint32_t* KwReadPluginImage(const char* path, int* width, int* height, KwPixelAllocator allocate,
                            void* user);
uint32_t* KwReadPluginImage(const char* path, int* width, int* height);

// A supporting plug-in's verdict, else the file must open for reading and be
// no directory; false also when chain already holds an error.
bool KwCheckImageReadable(const char* path, KwMessageChain* chain);

// The picture size alone; width and height are left alone on failure.
void KwReadImageSize(const char* path, int* width, int* height);
