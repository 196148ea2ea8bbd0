// Framing of IFF image files: four-character tags, big-endian fields,
// chunk sizes padded to 4 bytes and the tile rectangle that opens each
// "RGBA" chunk. Every read reports failure rather than guessing.
#pragma once

#include <cstdint>
#include <cstdio>

constexpr uint32_t iffTag(const char (&name)[5]) {
    return uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16 |
           uint32_t(uint8_t(name[2])) << 8 | uint32_t(uint8_t(name[3]));
}

constexpr uint32_t kIffForm = iffTag("FOR4");
constexpr uint32_t kIffImageForm = iffTag("CIMG");
constexpr uint32_t kIffBitmapForm = iffTag("TBMP");
constexpr uint32_t kIffHeaderChunk = iffTag("TBHD");
constexpr uint32_t kIffAuthorChunk = iffTag("AUTH");
constexpr uint32_t kIffDateChunk = iffTag("DATE");
constexpr uint32_t kIffTileChunk = iffTag("RGBA");

struct IffChunk {
    uint32_t tag = 0;
    uint32_t size = 0;  // data bytes, padding not included

    // The size rounded up to a multiple of 4, in 64 bits: a size near 4 GiB
    // would wrap to 0 in 32.
    uint64_t paddedSize() const { return (uint64_t(size) + 3) & ~uint64_t(3); }
};

// The inclusive pixel rectangle at the start of a tile chunk's data.
struct IffTileRect {
    static constexpr uint32_t kBytes = 8;

    uint16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;

    uint32_t width() const { return uint32_t(x2) - x1 + 1; }
    uint32_t height() const { return uint32_t(y2) - y1 + 1; }
    bool fitsIn(uint64_t imageWidth, uint64_t imageHeight) const {
        return x1 <= x2 && y1 <= y2 && x2 < imageWidth && y2 < imageHeight;
    }
};

bool iffRead16(FILE* file, uint16_t& value);
bool iffRead32(FILE* file, uint32_t& value);
bool iffReadChunk(FILE* file, IffChunk& chunk);
bool iffReadTileRect(FILE* file, IffTileRect& rect);
bool iffWrite16(FILE* file, uint16_t value);
bool iffWrite32(FILE* file, uint32_t value);
// Moves forward; a target past the end is only noticed by the next read.
bool iffSkip(FILE* file, uint64_t bytes);
// Size of the file behind the stream; 0 when it has none (a pipe).
uint64_t iffFileSize(FILE* file);
// Bytes from the current position to the end of the file.
uint64_t iffBytesLeft(FILE* file);
