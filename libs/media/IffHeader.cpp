/*
 * Parses the start of a tiled IFF image and writes such a start. Reading is one forward pass: find
 * the image form, find its header chunk, decode the fields, then walk on to the first tile for its
 * dimensions, keeping author and date texts met on the way. Each step starts at the file position
 * the previous one left, so the order is fixed. Width, height and tile count must be decoded
 * before the tile search, which depends on them.
 */
#include "IffHeader.h"

#include <algorithm>

#include "IffChunk.h"

namespace {

// Tested in the order colour, alpha, depth: flags of 7 give four channels, and the depth bit then
// has no effect.
enum FlagBits : uint32_t { kColour = 1, kAlpha = 2, kDepthBuffer = 4 };

bool findImageForm(FILE* file) {
    IffChunk chunk;
    while (iffReadChunk(file, chunk)) {
        if (chunk.tag == kIffForm) {
            uint32_t type = 0;
            if (!iffRead32(file, type)) return false;
            if (type == kIffImageForm) return true;
        }
        if (!iffSkip(file, chunk.paddedSize())) return false;
    }
    return false;
}

bool findHeaderChunk(FILE* file, IffChunk& chunk) {
    while (iffReadChunk(file, chunk)) {
        if (chunk.tag == kIffHeaderChunk) return true;
        if (!iffSkip(file, chunk.paddedSize())) return false;
    }
    return false;
}

// Holds no more than the file has left, however large the chunk claims to be.
bool readText(FILE* file, const IffChunk& chunk, std::string& text) {
    const uint64_t wanted = std::min(chunk.paddedSize(), iffBytesLeft(file));
    if (wanted == 0) return false;
    std::string bytes(wanted, '\0');
    const size_t got = std::fread(&bytes[0], 1, wanted, file);
    if (got == 0) return false;
    bytes.resize(got);
    text = std::move(bytes);
    return true;
}

}  // namespace

bool IffHeader::read(FILE* file) {
    IffChunk chunk;
    if (!findImageForm(file) || !findHeaderChunk(file, chunk)) return false;
    // The fields without the origin take 4+4+2+2+4+2+2+4 = 24 bytes; the two 32-bit origin values
    // make it 32.
    if (chunk.size != 24 && chunk.size != 32) return false;
    return readHeaderChunk(file, chunk.size) && findFirstTile(file);
}

bool IffHeader::readHeaderChunk(FILE* file, uint32_t size) {
    uint16_t unused = 0, channelWidth = 0;
    uint32_t flags = 0;
    if (!iffRead32(file, width) || !iffRead32(file, height) || !iffRead16(file, unused) ||
        !iffRead16(file, unused) || !iffRead32(file, flags) || !iffRead16(file, channelWidth) ||
        !iffRead16(file, tiles) || !iffRead32(file, compression))
        return false;
    x = y = 0;
    if (size == 32 && !(iffRead32(file, x) && iffRead32(file, y))) return false;
    if (tiles == 0 || compression > 1) return false;

    const uint8_t channelBits = channelWidth == 0 ? 8 : 16;
    channels = bits = 0;
    if (flags & kColour) {
        channels = flags & kAlpha ? 4 : 3;
        bits = channelBits;
    } else if (flags & kAlpha) {
        channels = 1;
        bits = channelBits;
    } else if (flags & kDepthBuffer) {
        channels = 1;
        bits = 32;
    }
    return true;
}

bool IffHeader::findFirstTile(FILE* file) {
    IffChunk chunk;
    while (iffReadChunk(file, chunk)) {
        if (chunk.tag == kIffAuthorChunk || chunk.tag == kIffDateChunk) {
            if (!readText(file, chunk, chunk.tag == kIffAuthorChunk ? author : date)) return false;
            // readText has already consumed the padded chunk, so it must not be skipped again. A
            // repeated chunk replaces the earlier text.
            continue;
        }
        if (chunk.tag == kIffForm) {
            uint32_t type = 0;
            if (!iffRead32(file, type)) return false;
            if (type == kIffBitmapForm) {
                // Taken before the search moves on, because decodeImage later seeks back here to
                // read the tiles from the first one.
                bitmapStart = uint32_t(ftello(file));
                const TileSearch search = searchBitmap(file);
                if (search != TileSearch::notFound) return search == TileSearch::found;
                continue;
            }
        }
        if (!iffSkip(file, chunk.paddedSize())) return false;
    }
    return false;
}

// Looks at the first `tiles` chunks of a bitmap form for the first tile.
IffHeader::TileSearch IffHeader::searchBitmap(FILE* file) {
    for (int examined = 0; examined < tiles; ++examined) {
        IffChunk chunk;
        if (!iffReadChunk(file, chunk)) return TileSearch::failed;
        if (chunk.tag != kIffTileChunk) {
            if (!iffSkip(file, chunk.paddedSize())) return TileSearch::failed;
            continue;
        }
        IffTileRect rect;
        // A chunk smaller than the rectangle would let the read run into the next chunk.
        if (chunk.size < IffTileRect::kBytes || !iffReadTileRect(file, rect) ||
            !rect.fitsIn(width, height))
            return TileSearch::failed;
        tileWidth = uint16_t(rect.width());
        tileHeight = uint16_t(rect.height());
        return TileSearch::found;
    }
    return TileSearch::notFound;
}

bool IffHeader::write(FILE* file) {
    // The field order must mirror readHeaderChunk. The 32-byte layout is used even for an origin
    // of 0, and both form sizes are written as 0.
    const bool started =
        iffWrite32(file, kIffForm) && iffWrite32(file, 0) && iffWrite32(file, kIffImageForm) &&
        iffWrite32(file, kIffHeaderChunk) && iffWrite32(file, 32) && iffWrite32(file, width) &&
        iffWrite32(file, height) && iffWrite16(file, 1) && iffWrite16(file, 1) &&
        iffWrite32(file, channels == 3 ? kColour : kColour | kAlpha) &&
        iffWrite16(file, bits == 8 ? 0 : 1) && iffWrite16(file, tiles) &&
        iffWrite32(file, compression) && iffWrite32(file, x) && iffWrite32(file, y);
    if (!started) return false;
    // Taken before the tag is written, so it addresses the bitmap form's tag and not its contents.
    formStart = uint32_t(ftello(file));
    return iffWrite32(file, kIffForm) && iffWrite32(file, 0) && iffWrite32(file, kIffBitmapForm);
}
