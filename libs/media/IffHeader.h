// What the header of a tiled IFF image (a "FOR4" form of type "CIMG") says,
// read from or written to an open file. The record owns its texts.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

struct IffHeader {
    uint32_t x = 0, y = 0;  // origin; 0 unless the header chunk has 32 bytes
    uint32_t width = 0, height = 0;
    uint32_t compression = 0;  // 0 none, 1 run-length
    uint8_t bits = 0;          // per channel: 8, 16, 32 (depth) or 0
    uint8_t channels = 0;      // 0, 1, 3 or 4
    uint16_t tiles = 0;
    uint16_t tileWidth = 0, tileHeight = 0;  // of the first tile
    std::string author, date;  // whole padded chunk data, padding included
    uint32_t bitmapStart = 0;  // just after the "TBMP" form type
    uint32_t formStart = 0;    // where write put the "TBMP" form

    // Reads from the file's position up to and including the first tile's
    // rectangle; false for anything malformed. Only bytes the file holds are
    // read: a text chunk cut short by the end of the file keeps what is there.
    bool read(FILE* file);
    // Writes the image form's start, the header chunk and the start of the
    // "TBMP" form; false at the first write that fails.
    bool write(FILE* file);

private:
    enum class TileSearch { found, notFound, failed };

    bool readHeaderChunk(FILE* file, uint32_t size);
    bool findFirstTile(FILE* file);
    TileSearch searchBitmap(FILE* file);
};
