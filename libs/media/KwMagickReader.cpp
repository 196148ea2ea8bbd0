/*
 * Decodes an image file from memory and packs it into 32-bit words. The file is read whole and
 * decoded under a neutral name; the samples then become float planes between 0 and 1, which are
 * rounded to bytes and written bottom row first. The size query takes the same decoding path but
 * stops before the planes. Both entry points hold a session around everything they do with the
 * image.
 */
#include "KwMagickReader.h"

#include "KwMagickSession.h"

#include <Kw/messages>

#include <magick/MagickCore.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool readWholeFile(const char* path, std::vector<char>* bytes) {
    FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    char block[65536];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, file)) > 0) {
        bytes->insert(bytes->end(), block, block + n);
    }
    // fread returns 0 at the end of the file and on an error alike; only ferror tells them apart,
    // and it must be asked before the file is closed.
    bool complete = !std::ferror(file);
    std::fclose(file);
    return complete;
}

// A neutral name that keeps only the path's extension, the hint ImageMagick
// falls back on when the bytes do not tell the format. Anything else of the
// name could make ImageMagick run a command ("|cmd"), force a coder
// ("gray:") or pick sub-images ("[1]").
std::string formatHintName(const char* path) {
    // The directory part is cut off first, so that a dot in it is not taken for the extension:
    // "/shots.v2/plate" gives an empty hint, "/shots.v2/plate.PNG" gives "frame.PNG".
    const char* name = std::strrchr(path, '/');
    name = name ? name + 1 : path;
    const char* dot = std::strrchr(name, '.');
    if (!dot || dot[1] == '\0') return "";
    std::string extension(dot + 1);
    if (extension.size() > 16) return "";
    for (char c : extension) {
        // One odd character drops the whole hint: "a.png[1]" yields an empty name, not
        // "frame.png". The cast matters because isalnum is undefined for negative char values.
        if (!std::isalnum(static_cast<unsigned char>(c))) return "";
    }
    return "frame." + extension;
}

Image* decodeFile(const char* path) {
    std::vector<char> bytes;
    if (!readWholeFile(path, &bytes) || bytes.empty()) return nullptr;
    ImageInfo* info = AcquireImageInfo();
    CopyMagickString(info->filename, formatHintName(path).c_str(), MaxTextExtent);
    ExceptionInfo* exception = AcquireExceptionInfo();
    // A file with several frames decodes to a list headed by its first image, which is why callers
    // free the result with DestroyImageList.
    Image* image = BlobToImage(info, bytes.data(), bytes.size(), exception);
    DestroyExceptionInfo(exception);
    DestroyImageInfo(info);
    return image;
}

bool isGray(Image* image) {
    ExceptionInfo* exception = AcquireExceptionInfo();
    bool gray = IsGrayImage(image, exception) != MagickFalse;
    DestroyExceptionInfo(exception);
    return gray;
}

// Expects 0 to 1 and rounds to the nearest byte: 0.5 becomes 127.5, then 128.0, giving 128, while
// 1.0 becomes 255.5 and is cut to 255.
uint32_t toByte(float value) {
    float scaled = value * 255.0f;
    return static_cast<uint32_t>(static_cast<int>(static_cast<double>(scaled) + 0.5));
}

// Rows from the bottom up, as the pixel buffer wants them; null when the
// pixels cannot be had (the allocator is then not called).
uint32_t* packedPixels(Image* image, const char* path, KwPixelAllocator allocate, void* user) {
    const size_t columns = image->columns, rows = image->rows;
    const size_t count = columns * rows;
    const bool gray = isGray(image), matte = image->matte != MagickFalse;
    std::vector<float> red, green, blue, alpha;
    // The allocator takes the count as an int, so a larger image is turned down here, before
    // memory is spent on the planes.
    bool filled = count <= INT_MAX;
    if (filled) {
        red.resize(count);
        if (!gray) {
            green.resize(count);
            blue.resize(count);
        }
        if (matte) alpha.resize(count);
        filled = KwImageToFloatPlanes(image, red.data(), gray ? nullptr : green.data(),
                                      gray ? nullptr : blue.data(), matte ? alpha.data() : nullptr);
    }
    if (!filled) {
        KwAddGlobalError("Unable to read values from image \"%s\".", path);
        return nullptr;
    }
    uint32_t* pixels = allocate(static_cast<int>(count), user);
    if (!pixels) return nullptr;
    uint32_t* out = pixels;
    // The test comes before the decrement, so the unsigned counter also covers row 0 without
    // wrapping. For 2 columns and 3 rows, i runs 4, 5, 2, 3, 0, 1 while out only moves forward.
    for (size_t row = rows; row-- > 0;) {
        for (size_t i = row * columns; i < (row + 1) * columns; ++i) {
            uint32_t r = toByte(red[i]);
            uint32_t g = gray ? r : toByte(green[i]);
            uint32_t b = gray ? r : toByte(blue[i]);
            uint32_t a = matte ? toByte(alpha[i]) : 255;
            *out++ = r << 24 | g << 16 | b << 8 | a;
        }
    }
    return pixels;
}

}  // namespace

uint32_t* KwReadMagickImage(const char* path, int* width, int* height, KwPixelAllocator allocate,
                            void* user) {
    // Declared first so that it ends last: the image must be destroyed before ImageMagick may
    // stop.
    KwMagickSession session;
    Image* image = decodeFile(path);
    if (!image) {
        KwAddGlobalError("Unable to open \"%s\".", path);
        return nullptr;
    }
    *width = static_cast<int>(image->columns);
    *height = static_cast<int>(image->rows);
    uint32_t* pixels = packedPixels(image, path, allocate, user);
    DestroyImageList(image);
    return pixels;
}

// Decodes the complete image just to learn its size. On failure width and height keep their old
// values, and the pushed error is the only signal.
void KwReadMagickSize(const char* path, int* width, int* height) {
    KwMagickSession session;
    Image* image = decodeFile(path);
    if (!image) {
        KwAddGlobalError("Unable to open \"%s\"", path);
        return;
    }
    *width = static_cast<int>(image->columns);
    *height = static_cast<int>(image->rows);
    DestroyImageList(image);
}

bool KwImageToFloatPlanes(Image* image, float* red, float* green, float* blue, float* alpha) {
    ExceptionInfo* exception = AcquireExceptionInfo();
    // These pixels belong to the image's own cache, so they are not freed here and stay readable
    // after the exception record is gone.
    const PixelPacket* pixel =
        GetVirtualPixels(image, 0, 0, image->columns, image->rows, exception);
    DestroyExceptionInfo(exception);
    if (!pixel) return false;
    const float range = 65535.0f;
    const size_t count = image->columns * image->rows;
    for (size_t i = 0; i < count; ++i, ++pixel) {
        red[i] = pixel->red / range;
        if (green) green[i] = pixel->green / range;
        if (blue) blue[i] = pixel->blue / range;
        // Opacity runs opposite to alpha: 0 gives 1.0, opaque, and 65535 gives 0.0.
        if (alpha) alpha[i] = 1.0f - pixel->opacity / range;
    }
    return true;
}
