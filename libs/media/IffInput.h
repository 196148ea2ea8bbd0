// Reader of tiled IFF images ("FOR4" form "CIMG"): 8- or 16-bit channels,
// three or four of them, in raw or run-length tiles. The file is untrusted:
// sizes are checked against the int range and against what the file can
// hold before anything is allocated. Diagnostics go straight to standard
// error, without a line end.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "IffChunk.h"
#include "IffHeader.h"
#include "ImageInput.h"
#include "TextView.h"

// The image readers' pixel allocator: receives the pixel count (width x
// height) and the caller's pointer, returns the words to fill.
typedef uint32_t* (*KwPixelAllocator)(int count, void* user);

// Reads a whole IFF image into words from allocate: red in the top byte,
// alpha in the low one (255 for three channels), bottom row first; the
// caller owns them. Returns null on failure, with width and height
// untouched; allocate is called once, only after the image has decoded (a
// null buffer from it is a failure too).
uint32_t* KwReadIffImage(const char* path, int* width, int* height, KwPixelAllocator allocate,
                         void* user);

class IffInput : public ImageInput {
public:
    // One tile chunk's data: the bytes the file held, followed by zeros up
    // to the chunk's padded length when the file ended early.
    struct TileBytes {
        const uint8_t* stored = nullptr;
        uint64_t storedCount = 0;
        uint64_t length = 0;

        uint8_t operator[](uint64_t index) const { return index < storedCount ? stored[index] : 0; }
    };

    IffInput() = default;
    ~IffInput() override;

    bool close() override;
    // Opens and checks the file and copies the image's description into
    // result. Its text attributes point into this reader's header: they
    // last while the reader lives and is not opened again.
    virtual bool open(TextView name, ImageDescription& result);
    // Copies the tile whose first pixel is (x, y) of the decoded buffer
    // (bottom row first) into data, rows tileWidth pixels apart; decodes the
    // image first when needed. z is not used.
    virtual bool readTile(int x, int y, int z, void* data);

    bool decodeImage();
    // Decodes one run-length stream from input[start] into length bytes of
    // output. Returns the input bytes it took, or -1 when a run reaches past
    // the input; a last run longer than the output needs is cut.
    static int64_t decodeRunLength(const TileBytes& input, uint64_t start, uint8_t* output,
                                   uint64_t length);
    int report(const char* format, ...) __attribute__((format(printf, 2, 3)));

    FILE* file = nullptr;
    std::string fileName;
    IffHeader header;
    std::vector<uint8_t> pixels;  // decoded image, bottom row first
    uint32_t bitmapStart = 0;

private:
    bool refuse(const char* format);
    bool sizeFitsFile();
    void describeImage();
    bool decodeTile(const IffChunk& chunk, std::vector<uint8_t>& scratch);
    bool readTileData(const IffChunk& chunk, std::vector<uint8_t>& scratch, TileBytes& input);
    void placeRaw(const IffTileRect& rect, const TileBytes& input);
    bool placeCompressed(const IffTileRect& rect, const TileBytes& input);
    void flipRows();
    uint32_t* packWords(KwPixelAllocator allocate, void* user) const;

    friend uint32_t* KwReadIffImage(const char*, int*, int*, KwPixelAllocator, void*);
};
