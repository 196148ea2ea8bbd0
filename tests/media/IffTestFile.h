// A small writer of IFF image files for the reader's tests: big-endian
// fields, padded chunks and forms, the header chunk, tiles (raw or
// run-length) and whole images made from a table of channel values.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace ifftest {

inline std::string be16(uint32_t value) {
    return {char(value >> 8 & 0xFF), char(value & 0xFF)};
}

inline std::string be32(uint32_t value) { return be16(value >> 16) + be16(value & 0xFFFF); }

// A chunk: tag, the data's length, the data and its padding to a multiple
// of 4.
inline std::string chunk(const std::string& tag, const std::string& data) {
    return tag + be32(uint32_t(data.size())) + data + std::string((4 - data.size() % 4) % 4, '\0');
}

// Tag, size field and data as given, without padding: for chunks that lie.
inline std::string chunkSized(const std::string& tag, uint32_t size, const std::string& data) {
    return tag + be32(size) + data;
}

// An image or bitmap form: its size counts the form type, as writers do.
inline std::string form(const std::string& type, const std::string& content) {
    return "FOR4" + be32(uint32_t(content.size() + 4)) + type + content;
}

// A form the reader must skip: it skips the size counted from the end of
// the form type, so the size here leaves the type out.
inline std::string foreignForm(const std::string& type, const std::string& content) {
    return "FOR4" + be32(uint32_t(content.size())) + type + content;
}

enum Flags : uint32_t { kColour = 1, kAlpha = 2, kDepth = 4 };

struct Header {
    uint32_t width = 1, height = 1;
    uint32_t flags = kColour;
    uint16_t channelWidth = 0;  // 0: 8-bit channels
    uint16_t tiles = 1;
    uint32_t compression = 0;
    bool withOrigin = false;  // the 32-byte form
    uint32_t x = 0, y = 0;
};

inline std::string headerData(const Header& h) {
    std::string data = be32(h.width) + be32(h.height) + be16(1) + be16(1) + be32(h.flags) +
                       be16(h.channelWidth) + be16(h.tiles) + be32(h.compression);
    return h.withOrigin ? data + be32(h.x) + be32(h.y) : data;
}

inline std::string rect(uint32_t x1, uint32_t y1, uint32_t x2, uint32_t y2) {
    return be16(x1) + be16(y1) + be16(x2) + be16(y2);
}

// A whole file: the image form with its header, the texts and a bitmap
// form around the tile chunks.
inline std::string file(const Header& h, const std::string& tiles,
                        const std::string& beforeBitmap = "") {
    return form("CIMG", chunk("TBHD", headerData(h)) + beforeBitmap + form("TBMP", tiles));
}

// Run-length streams as an encoder writes them: repeats of 2 to 128 bytes
// as one run, everything else as literal runs of up to 128 bytes.
inline std::string runLength(const std::string& plane) {
    std::string out;
    size_t i = 0;
    while (i < plane.size()) {
        size_t repeat = 1;
        while (i + repeat < plane.size() && repeat < 128 && plane[i + repeat] == plane[i]) ++repeat;
        if (repeat >= 2) {
            out += char(0x80 | (repeat - 1));
            out += plane[i];
            i += repeat;
            continue;
        }
        size_t literal = 1;
        while (i + literal < plane.size() && literal < 128 &&
               !(i + literal + 1 < plane.size() && plane[i + literal] == plane[i + literal + 1]))
            ++literal;
        out += char(literal - 1);
        out += plane.substr(i, literal);
        i += literal;
    }
    return out;
}

// An image given as channel values (red, green, blue[, alpha]) per pixel,
// rows in file order, cut into tiles.
struct Image {
    uint32_t width = 1, height = 1;
    int channels = 3;
    int bits = 8;
    bool runLength = false;
    uint32_t tileWidth = 64, tileHeight = 64;
    bool reverseTiles = false;  // write the last tile first
    std::vector<uint16_t> values;

    uint16_t value(uint32_t x, uint32_t y, int channel) const {
        return values[(size_t(y) * width + x) * channels + channel];
    }
};

inline std::string tileData(const Image& image, uint32_t x1, uint32_t y1, uint32_t x2,
                            uint32_t y2) {
    const bool wide = image.bits == 16;
    std::string data;
    if (!image.runLength) {
        for (uint32_t y = y1; y <= y2; ++y)
            for (uint32_t x = x1; x <= x2; ++x)
                for (int c = image.channels - 1; c >= 0; --c) {
                    const uint16_t v = image.value(x, y, c);
                    data += wide ? be16(v) : std::string(1, char(v));
                }
        return data;
    }
    // Planes: channels last first; for 16 bits the high bytes' planes first.
    for (int byte = 0; byte < (wide ? 2 : 1); ++byte)
        for (int c = image.channels - 1; c >= 0; --c) {
            std::string plane;
            for (uint32_t y = y1; y <= y2; ++y)
                for (uint32_t x = x1; x <= x2; ++x) {
                    const uint16_t v = image.value(x, y, c);
                    plane += char(wide && byte == 0 ? v >> 8 : v & 0xFF);
                }
            data += runLength(plane);
        }
    return data;
}

// Run-length data where it is shorter than raw data, as an encoder chooses
// (the reader tells the two apart by size alone).
inline std::string tileChunk(const Image& image, uint32_t x1, uint32_t y1, uint32_t x2,
                             uint32_t y2) {
    Image raw = image;
    raw.runLength = false;
    const std::string rawData = tileData(raw, x1, y1, x2, y2);
    const std::string data = image.runLength ? tileData(image, x1, y1, x2, y2) : rawData;
    return chunk("RGBA", rect(x1, y1, x2, y2) + (data.size() < rawData.size() ? data : rawData));
}

inline std::string encode(const Image& image) {
    std::vector<std::string> tiles;
    for (uint32_t y1 = 0; y1 < image.height; y1 += image.tileHeight)
        for (uint32_t x1 = 0; x1 < image.width; x1 += image.tileWidth) {
            const uint32_t x2 = std::min(x1 + image.tileWidth, image.width) - 1;
            const uint32_t y2 = std::min(y1 + image.tileHeight, image.height) - 1;
            tiles.push_back(tileChunk(image, x1, y1, x2, y2));
        }
    Header h;
    h.width = image.width;
    h.height = image.height;
    h.flags = image.channels == 4 ? kColour | kAlpha : kColour;
    h.channelWidth = image.bits == 16 ? 1 : 0;
    h.tiles = uint16_t(tiles.size());
    h.compression = image.runLength ? 1 : 0;
    std::string bitmap;
    for (size_t i = 0; i < tiles.size(); ++i)
        bitmap += tiles[image.reverseTiles ? tiles.size() - 1 - i : i];
    return file(h, bitmap);
}

}  // namespace ifftest
