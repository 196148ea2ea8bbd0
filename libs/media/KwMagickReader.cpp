#include "KwMagickReader.h"

#include "KwMagickPixels.h"
#include "KwMagickSession.h"

#include <Kw/messages>

#include <magick/MagickCore.h>

#include <sys/stat.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

// The file's bytes, read straight into a block of the size the file has:
// one copy of them, as ImageMagick's blob wants. A file that grows while
// it is read (or a pipe) is still read to its end.
bool readWholeFile(const char* path, std::unique_ptr<char[]>* bytes, size_t* size) {
    FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    struct stat facts;
    size_t capacity = fstat(fileno(file), &facts) == 0 && facts.st_size > 0
                          ? static_cast<size_t>(facts.st_size) + 1  // + 1: its end is seen at once
                          : 65536;
    bytes->reset(new char[capacity]);
    *size = 0;
    size_t n;
    while ((n = std::fread(bytes->get() + *size, 1, capacity - *size, file)) > 0) {
        *size += n;
        if (*size < capacity) continue;
        std::unique_ptr<char[]> larger(new char[capacity * 2]);
        std::memcpy(larger.get(), bytes->get(), *size);
        bytes->swap(larger);
        capacity *= 2;
    }
    bool complete = !std::ferror(file);
    std::fclose(file);
    return complete;
}

// A neutral name that keeps only the path's extension, the hint ImageMagick
// falls back on when the bytes do not tell the format. Anything else of the
// name could make ImageMagick run a command ("|cmd"), force a coder
// ("gray:") or pick sub-images ("[1]").
std::string formatHintName(const char* path) {
    const char* name = std::strrchr(path, '/');
    name = name ? name + 1 : path;
    const char* dot = std::strrchr(name, '.');
    if (!dot || dot[1] == '\0') return "";
    std::string extension(dot + 1);
    if (extension.size() > 16) return "";
    for (char c : extension) {
        if (!std::isalnum(static_cast<unsigned char>(c))) return "";
    }
    return "frame." + extension;
}

Image* decodeFile(const char* path) {
    std::unique_ptr<char[]> bytes;
    size_t size = 0;
    if (!readWholeFile(path, &bytes, &size) || size == 0) return nullptr;
    ImageInfo* info = AcquireImageInfo();
    CopyMagickString(info->filename, formatHintName(path).c_str(), MaxTextExtent);
    ExceptionInfo* exception = AcquireExceptionInfo();
    Image* image = BlobToImage(info, bytes.get(), size, exception);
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

// Rows from the bottom up, as the pixel buffer wants them; null when the
// pixels cannot be had (when not even the first row can, the allocator is
// not called).
uint32_t* packedPixels(Image* image, const char* path, KwPixelAllocator allocate, void* user) {
    const size_t count = image->columns * image->rows;
    const bool gray = isGray(image), matte = image->matte != MagickFalse;
    auto unreadable = [path] {
        KwAddGlobalError("Unable to read values from image \"%s\".", path);
        return nullptr;
    };
    if (count > INT_MAX || !KwImageBottomRowReadable(image)) return unreadable();
    uint32_t* pixels = allocate(static_cast<int>(count), user);
    if (!pixels) return nullptr;
    if (!KwImageToPixelWords(image, gray, matte, pixels)) return unreadable();
    return pixels;
}

}  // namespace

uint32_t* KwReadMagickImage(const char* path, int* width, int* height, KwPixelAllocator allocate,
                            void* user) {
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
