/*
 * Turns a tiled IFF file into one buffer of pixels and hands it out as tiles or as packed 32-bit
 * words. open checks the header and fills the description; decodeImage, run by readTile or
 * KwReadIffImage when pixels is empty, then reads the tiles, and later readTile calls copy from
 * the buffer. A tile goes from its chunk into a scratch buffer and through the raw or the
 * run-length path to its place. The rows are reversed once, after the last tile.
 */
#include "IffInput.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstring>
#include <new>

namespace {

// A run of two bytes yields at most 128: no honest file decodes to more than
// 64 times the bytes it holds after the bitmap's start.
constexpr uint64_t kMaxRunLengthExpansion = 64;

// Index of the more significant byte within a native 16-bit value; placeCompressed uses it to put
// separate byte planes straight into native channels.
constexpr int kHighByte = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? 1 : 0;
constexpr int kLowByte = 1 - kHighByte;

const char* const kRunLengthName = "rle";

// Goes through a native uint16_t, so 0x12 and 0x34 become the number 0x1234 on either byte order;
// memcpy makes the target's alignment irrelevant.
void storeChannel16(uint8_t* channel, uint8_t high, uint8_t low) {
    const uint16_t value = uint16_t(high << 8 | low);
    std::memcpy(channel, &value, sizeof value);
}

// Scales 16 bits to 8 with rounding: 65535 gives 255, 128 gives 0 and 129 gives 1. The largest
// sum, 65535 * 255 + 32767, still fits 32 bits.
uint8_t channelByte(const uint8_t* pixel, int channel, bool wide) {
    if (!wide) return pixel[channel];
    uint16_t value = 0;
    std::memcpy(&value, pixel + 2 * channel, sizeof value);
    return uint8_t((uint32_t(value) * 255 + 32767) / 65535);
}

void setTextAttribute(ImageDescription& description, const char* name, const char* text) {
    // A text value is the pointer itself, so the pointer's address is passed; the characters are
    // not copied and must outlive the description.
    description.setAttribute(name, kTypeString, &text);
}

}  // namespace

IffInput::~IffInput() { close(); }

bool IffInput::close() {
    if (file) std::fclose(file);
    file = nullptr;
    fileName.clear();
    // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
    // An empty vector also tells readTile to decode again.
    std::vector<uint8_t>().swap(pixels);
    return true;
}

int IffInput::report(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int written = std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    return written;
}

// The format must take exactly one string, the file name. The report comes before close, which
// clears that name.
bool IffInput::refuse(const char* format) {
    report(format, fileName.c_str());
    close();
    return false;
}

bool IffInput::open(TextView name, ImageDescription& result) {
    close();
    // read leaves author and date alone when the file has no such chunks, so a fresh header keeps
    // an earlier file's texts out.
    header = IffHeader();
    fileName = name.cString();
    file = openFile(fileName, "rb");
    if (!file) {
        report("Could not open file \"%s\"", fileName.c_str());
        return false;
    }
    if (!header.read(file)) return refuse("\"%s\": could not read iff header");
    if (header.tileWidth == 0 && header.tileHeight == 0) return refuse("\"%s\": wrong tile size");
    if (!sizeFitsFile()) return refuse("\"%s\": image too large");
    describeImage();
    bitmapStart = header.bitmapStart;
    result = description;
    return true;
}

// The header may claim any size: the pixel count must fit an int (the
// allocator's count), and the decoded bytes must be within reach of the
// file's remaining bytes.
bool IffInput::sizeFitsFile() {
    const uint64_t pixelCount = uint64_t(header.width) * header.height;
    if (pixelCount > uint64_t(INT_MAX)) return false;
    const uint64_t fileSize = iffFileSize(file);
    const uint64_t bitmapBytes = fileSize > header.bitmapStart ? fileSize - header.bitmapStart : 0;
    const uint64_t pixelBytes = uint64_t(header.channels) * (header.bits == 8 ? 1 : 2);
    // A 100 x 100 image of three 8-bit channels needs 30000 bytes, so at least 469 bytes must
    // follow the bitmap's start: 468 * 64 is 29952. With the pixel count already within an int,
    // the products here cannot overflow.
    return pixelCount * pixelBytes <= kMaxRunLengthExpansion * bitmapBytes;
}

void IffInput::describeImage() {
    const DataType format(header.bits == 8 ? DataType::UInt8 : DataType::UInt16);
    description = ImageDescription(int(header.width), int(header.height), header.channels, format);
    description.x = int32_t(header.x);
    description.y = int32_t(header.y);
    description.displayWidth = description.width;
    description.displayHeight = description.height;
    description.tileWidth = header.tileWidth;
    description.tileHeight = header.tileHeight;
    description.tileDepth = 1;
    if (header.compression == 1) setTextAttribute(description, "compression", kRunLengthName);
    // c_str() ends the visible text at its first zero byte, so zero padding kept in the string
    // does not show.
    if (!header.author.empty()) setTextAttribute(description, "Artist", header.author.c_str());
    if (!header.date.empty()) setTextAttribute(description, "DateTime", header.date.c_str());
}

bool IffInput::decodeImage() {
    if (!file) return false;
    fseeko(file, off_t(bitmapStart), SEEK_SET);  // a failure shows at the first read
    try {
        // Starts from zeros, so pixels that no tile covers stay 0.
        pixels.assign(description.imageBytes(false), 0);
    } catch (const std::bad_alloc&) {
        report("\"%s\": image too large", fileName.c_str());
        return false;
    }
    std::vector<uint8_t> scratch;
    // Counts tile chunks alone, while searchBitmap counts other chunks too. Running out of chunks
    // before the count is reached fails the decode.
    for (int tile = 0; tile < header.tiles;) {
        IffChunk chunk;
        if (!iffReadChunk(file, chunk)) return false;
        if (chunk.tag != kIffTileChunk) {
            if (!iffSkip(file, chunk.paddedSize())) return false;
            continue;
        }
        if (!decodeTile(chunk, scratch)) return false;
        ++tile;
    }
    flipRows();
    return true;
}

// Expects the file just after the chunk's header and, on success, leaves it at the end of the
// padded chunk or of a shorter file. The caller passes scratch in so that its memory is reused
// from tile to tile.
bool IffInput::decodeTile(const IffChunk& chunk, std::vector<uint8_t>& scratch) {
    IffTileRect rect;
    // The size check also keeps the subtraction in readTileData from wrapping, and fitsIn keeps
    // the placing loops inside pixels.
    if (chunk.size < IffTileRect::kBytes || !iffReadTileRect(file, rect) ||
        !rect.fitsIn(uint64_t(description.width), uint64_t(description.height)))
        return false;
    const uint64_t rawBytes = uint64_t(rect.width()) * rect.height() * header.channels *
                              uint64_t(description.format.size());
    // The chunk's size decides, not the header's compression field: a 64 x 64 tile of four 8-bit
    // channels has 16384 raw bytes, and a chunk with fewer after its rectangle is taken as
    // run-length data. Raw input is therefore at least as long as placeRaw needs.
    const bool compressed = chunk.size < rawBytes + IffTileRect::kBytes;
    if (header.bits != 8 && header.bits != 16) {
        report("\"%s\": unsupported number of bits per pixel for tile", fileName.c_str());
        return false;
    }
    if (header.channels != 3 && header.channels != 4) {
        report("\"%s\": unsupported number of channels for tile", fileName.c_str());
        return false;
    }
    TileBytes input;
    if (!readTileData(chunk, scratch, input)) return false;
    if (compressed) return placeCompressed(rect, input);
    placeRaw(rect, input);
    return true;
}

// Reads no more than the file holds; the rest of the chunk counts as zeros.
bool IffInput::readTileData(const IffChunk& chunk, std::vector<uint8_t>& scratch,
                            TileBytes& input) {
    const uint64_t length = chunk.paddedSize() - IffTileRect::kBytes;
    const uint64_t wanted = std::min(length, iffBytesLeft(file));
    if (wanted == 0) return false;
    scratch.resize(wanted);
    const size_t got = std::fread(scratch.data(), 1, wanted, file);
    if (got == 0) return false;
    input = TileBytes{scratch.data(), got, length};
    return true;
}

// Raw pixels hold their channels last first; 16-bit ones big-endian.
void IffInput::placeRaw(const IffTileRect& rect, const TileBytes& input) {
    const int channels = header.channels;
    const bool wide = header.bits == 16;
    const uint64_t pixelBytes = description.pixelBytes(false);
    uint64_t in = 0;
    for (uint32_t row = 0; row < rect.height(); ++row) {
        uint8_t* out = &pixels[((uint64_t(rect.y1) + row) * uint64_t(description.width) + rect.x1) *
                               pixelBytes];
        for (uint32_t column = 0; column < rect.width(); ++column, out += pixelBytes) {
            for (int channel = channels - 1; channel >= 0; --channel) {
                if (!wide) {
                    out[channel] = input[in++];
                    continue;
                }
                // The high byte is read in a statement of its own because the order in which
                // function arguments are evaluated is not fixed.
                const uint8_t high = input[in++];
                storeChannel16(out + 2 * channel, high, input[in++]);
            }
        }
    }
}

// One byte plane per stream, channels last first; for 16 bits all the high
// bytes' planes come before the low bytes'.
bool IffInput::placeCompressed(const IffTileRect& rect, const TileBytes& input) {
    const int channels = header.channels;
    const bool wide = header.bits == 16;
    const uint64_t pixelBytes = description.pixelBytes(false);
    const uint64_t planeBytes = uint64_t(rect.width()) * rect.height();
    std::vector<uint8_t> plane(planeBytes);
    uint64_t offset = 0;
    // Three 16-bit channels make six planes: k = 0 holds the high bytes of channel 2 and k = 3 its
    // low bytes, which go to bytes 5 and 4 of the pixel on a little-endian machine.
    for (int k = 0; k < channels * (wide ? 2 : 1); ++k) {
        const int64_t used = decodeRunLength(input, offset, plane.data(), planeBytes);
        if (used < 0) return false;
        offset += uint64_t(used);
        const int channel = channels - 1 - k % channels;
        const int byteInPixel = wide ? 2 * channel + (k < channels ? kHighByte : kLowByte) : channel;
        const uint8_t* in = plane.data();
        for (uint32_t row = 0; row < rect.height(); ++row) {
            uint8_t* out = &pixels[((uint64_t(rect.y1) + row) * uint64_t(description.width) +
                                    rect.x1) * pixelBytes + byteInPixel];
            for (uint32_t column = 0; column < rect.width(); ++column, out += pixelBytes)
                *out = *in++;
        }
    }
    return true;
}

int64_t IffInput::decodeRunLength(const TileBytes& input, uint64_t start, uint8_t* output,
                                  uint64_t length) {
    // For a length of 4, the hex bytes 82 07 01 05 06 give 07 07 07 05: 82 repeats the next byte
    // three times, and 01 announces two literal bytes, of which one is kept. Both literals are
    // still consumed, so 5 is returned and the next plane starts after them.
    uint64_t in = start;
    uint64_t produced = 0;
    while (produced < length) {
        if (in >= input.length) return -1;
        const uint8_t control = input[in++];
        const uint64_t count = (control & 0x7F) + 1;
        const uint64_t kept = std::min(count, length - produced);
        if (control & 0x80) {
            if (in >= input.length) return -1;
            std::memset(output + produced, input[in++], kept);
        } else {
            if (input.length - in < count) return -1;
            for (uint64_t i = 0; i < kept; ++i) output[produced + i] = input[in + i];
            in += count;
        }
        produced += kept;
    }
    return int64_t(in - start);
}

void IffInput::flipRows() {
    const uint64_t rowBytes = uint64_t(description.width) * description.pixelBytes(false);
    const int height = description.height;
    // The middle row of an odd height stays put: with 5 rows, 0 swaps with 4 and 1 with 3.
    for (int top = 0; top < height / 2; ++top) {
        uint8_t* upper = &pixels[uint64_t(top) * rowBytes];
        uint8_t* lower = &pixels[uint64_t(height - 1 - top) * rowBytes];
        std::swap_ranges(upper, upper + rowBytes, lower);
    }
}

bool IffInput::readTile(int x, int y, int /*z*/, void* data) {
    if (pixels.empty() && !decodeImage()) return false;
    if (x < 0 || y < 0) return false;
    const int64_t width = description.width;
    const int64_t tileWidth = description.tileWidth;
    // Clips the tile at the image's right edge: width 100, tiles of 64 and x = 64 give 36 columns.
    // Bytes of data outside the clipped part are left untouched.
    const int64_t columns = std::min<int64_t>(x + tileWidth, width) - x;
    const int64_t rowEnd = std::min<int64_t>(int64_t(y) + description.tileHeight, description.height);
    const uint64_t pixelBytes = description.pixelBytes(false);
    uint8_t* out = static_cast<uint8_t*>(data);
    if (columns <= 0) return true;
    for (int64_t row = y; row < rowEnd; ++row, out += tileWidth * pixelBytes)
        std::memcpy(out, &pixels[(uint64_t(row) * width + x) * pixelBytes], columns * pixelBytes);
    return true;
}

uint32_t* IffInput::packWords(KwPixelAllocator allocate, void* user) const {
    const int width = description.width;
    const int height = description.height;
    const bool wide = header.bits == 16;
    const bool hasAlpha = header.channels == 4;
    const uint64_t pixelBytes = description.pixelBytes(false);
    // The product fits an int because open refuses larger images through sizeFitsFile.
    uint32_t* words = allocate(width * height, user);
    if (!words) return nullptr;
    const uint8_t* pixel = pixels.data();
    for (int row = 0; row < height; ++row) {
        // Reverses the buffer's rows, which undoes flipRows: the words end up in the row order of
        // the file's tile rectangles.
        uint32_t* out = words + uint64_t(height - 1 - row) * width;
        for (int column = 0; column < width; ++column, pixel += pixelBytes) {
            const uint32_t alpha = hasAlpha ? channelByte(pixel, 3, wide) : 255;
            out[column] = uint32_t(channelByte(pixel, 0, wide)) << 24 |
                          uint32_t(channelByte(pixel, 1, wide)) << 16 |
                          uint32_t(channelByte(pixel, 2, wide)) << 8 | alpha;
        }
    }
    return words;
}

uint32_t* KwReadIffImage(const char* path, int* width, int* height, KwPixelAllocator allocate,
                         void* user) {
    IffInput reader;
    ImageDescription description;
    uint32_t* words = nullptr;
    if (reader.open(path, description) && (!reader.pixels.empty() || reader.decodeImage()))
        words = reader.packWords(allocate, user);
    if (words) {
        *width = description.width;
        *height = description.height;
    }
    reader.close();
    return words;
}
