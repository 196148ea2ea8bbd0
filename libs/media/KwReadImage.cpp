/*
 * Reads a picture's pixels or size by asking the plugin registry first and falling back on a
 * built-in reader chosen by the file name. Every pixel path ends in an allocator callback, which
 * is how the same readers serve a new buffer, a caller's buffer or a caller's own allocator.
 * Errors gather in kwGlobalMessages, and an error there after the plugin attempt stops the
 * fallback. Nothing here clears that chain, so an error left from earlier has the same effect.
 */
#include "KwReadImage.h"

#include "IffInput.h"
#include "KwImageReaderPluginRegistry.h"
#include "KwMagickReader.h"
#include "KwTiffReader.h"

#include <Kw/files>
#include <Kw/str>

namespace {

// One slot for the whole process, set by KwReadImageIntoBuffer() and handed out by
// KwCallerPixelBuffer(), so such reads must not overlap.
uint32_t* callerBuffer = nullptr;

enum class BuiltInReader { iff, tiff, magick };

// Upper-casing a copy makes the match ignore case: "scan.Tif" picks tiff. Any other ending, or
// none, goes to magick.
BuiltInReader builtInReaderFor(const char* path) {
    KwStr name(path);
    name.toUpper();
    if (name.endsWith(".IFF")) return BuiltInReader::iff;
    if (name.endsWith(".TIF") || name.endsWith(".TIFF")) return BuiltInReader::tiff;
    return BuiltInReader::magick;
}

// KwNewPixelBuffer that remembers its buffer, so that one obtained by a
// reader that failed afterwards can be released.
uint32_t* newRememberedBuffer(int count, void* user) {
    // user is the address of the obtained pointer in readIntoNewBuffer().
    uint32_t** remembered = static_cast<uint32_t**>(user);
    *remembered = KwNewPixelBuffer(count, nullptr);
    return *remembered;
}

template <typename Read>
uint32_t* readIntoNewBuffer(Read read) {
    uint32_t* obtained = nullptr;
    uint32_t* pixels = read(newRememberedBuffer, &obtained);
    // A reader may fail after it got its buffer, and the null result would lose the only pointer
    // to it. If it failed earlier, obtained is still null and delete[] does nothing.
    if (!pixels) delete[] obtained;
    return pixels;
}

}  // namespace

bool KwCheckImageReadable(const char* path, KwMessageChain* chain) {
    bool readable = false;
    // A true result means the registry has settled the question, and readable is its answer, even
    // when that is false. The ordinary file check runs only if it left the matter open without an
    // error.
    if (KwImageReaderPluginRegistry::instance()->checkReadAccess(path, &readable, chain)) {
        return readable;
    }
    if (chain->hasError()) return false;
    return KwCheckReadable(path, chain);
}

uint32_t* KwReadImagePixels(const char* path, int* width, int* height, KwPixelAllocator allocate,
                            void* user) {
    if (!KwCheckImageReadable(path, &kwGlobalMessages)) return nullptr;
    if (uint32_t* pixels = KwReadPluginImage(path, width, height, allocate, user)) return pixels;
    // Tells a plugin that failed from no plugin having taken the file; only the latter goes on to
    // the built-in readers.
    if (kwGlobalMessages.hasError()) return nullptr;

    switch (builtInReaderFor(path)) {
    case BuiltInReader::iff: {
        uint32_t* pixels = KwReadIffImage(path, width, height, allocate, user);
        if (!pixels) KwAddGlobalError("Unable to read .iff image");
        return pixels;
    }
    case BuiltInReader::tiff:
        return KwReadTiffImage(path, width, height, allocate, user);
    case BuiltInReader::magick:
        break;
    }
    return KwReadMagickImage(path, width, height, allocate, user);
}

uint32_t* KwReadImage(const char* path, int* width, int* height) {
    return readIntoNewBuffer([&](KwPixelAllocator allocate, void* user) {
        return KwReadImagePixels(path, width, height, allocate, user);
    });
}

// Ignores the count, so the buffer must already have room for the whole picture; KwReadImageSize()
// can give the size beforehand.
uint32_t* KwCallerPixelBuffer(int, void*) { return callerBuffer; }

uint32_t* KwReadImageIntoBuffer(const char* path, int* width, int* height, uint32_t* buffer) {
    callerBuffer = buffer;
    return KwReadImagePixels(path, width, height, KwCallerPixelBuffer, nullptr);
}

uint32_t* KwReadPluginImage(const char* path, int* width, int* height, KwPixelAllocator allocate,
                            void* user) {
    return KwImageReaderPluginRegistry::instance()->readPixels(path, width, height, allocate, user,
                                                               &kwGlobalMessages);
}

uint32_t* KwReadPluginImage(const char* path, int* width, int* height) {
    return readIntoNewBuffer([&](KwPixelAllocator allocate, void* user) {
        return KwReadPluginImage(path, width, height, allocate, user);
    });
}

void KwReadImageSize(const char* path, int* width, int* height) {
    if (!KwCheckImageReadable(path, &kwGlobalMessages)) return;
    if (KwImageReaderPluginRegistry::instance()->imageSize(path, width, height,
                                                           &kwGlobalMessages) ||
        kwGlobalMessages.hasError()) {
        return;
    }
    switch (builtInReaderFor(path)) {
    case BuiltInReader::iff: {
        // The size comes from a full read here, and the pixels are thrown away. KwNewPixelBuffer
        // allocates with new[], which matches the delete[] below.
        uint32_t* pixels = KwReadIffImage(path, width, height, KwNewPixelBuffer, nullptr);
        if (!pixels) KwAddGlobalError("Unable to read .iff image");
        delete[] pixels;
        return;
    }
    case BuiltInReader::tiff:
        KwReadTiffSize(path, width, height);
        return;
    case BuiltInReader::magick:
        KwReadMagickSize(path, width, height);
        return;
    }
}
