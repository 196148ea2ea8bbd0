// The IFF reader end to end: images written by the test writer in every
// channel width, tile kind and channel count read back to exact pixel
// words; the tile boundaries of the format; and hostile files, which must
// end with the reader's message (or none) and never touch memory they
// should not.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "IffInput.h"
#include "IffTestFile.h"
#include "TestSupport.h"

using namespace ifftest;

namespace {

// Feeds IFF files built in memory to the reader and compares the result with values worked out
// separately. One path goes through readIff, which writes the bytes to a temporary file, hands an
// Allocation to allocateWords as its user pointer, and returns a ReadResult with the words, size,
// allocator calls and error text. The second path opens the file with an IffInput and checks the
// description and tiles it gives. The last one calls the run-length decoder directly on byte
// strings. Parameterised suites cover the valid shapes, the broken files and the decoder cases;
// separate tests pin single boundaries.
struct Allocation {
    std::vector<uint32_t> words;
    int calls = 0;
    bool refuse = false;
};

// Serves as the allocation callback of KwReadIffImage, with user pointing at the test's
// Allocation. The call is counted before the refusal, so a refused request still shows up as one
// call. The returned memory belongs to the vector, so it lasts only as long as the Allocation and
// until the next call reassigns it.
uint32_t* allocateWords(int count, void* user) {
    Allocation* allocation = static_cast<Allocation*>(user);
    ++allocation->calls;
    if (allocation->refuse) return nullptr;
    // The fill is a marker: a word the reader leaves unwritten keeps 0xDEADBEEF and breaks the
    // comparison, which is how the tests can tell a pixel set to zero from one that was skipped.
    allocation->words.assign(size_t(count), 0xDEADBEEF);
    return allocation->words.data();
}

// An empty words member means that the read returned null, so tests assert on it before they
// dereference it. The size starts at -7, a value no image can have, which shows whether a failed
// read wrote to it.
struct ReadResult {
    std::optional<std::vector<uint32_t>> words;
    int width = -7, height = -7;  // untouched unless the read succeeds
    int allocatorCalls = 0;
    std::string errors;
};

// Runs one complete read and gathers everything observable about it. The words are copied out of
// the local Allocation, because the pointer that the reader returns refers to storage that ends
// with this function.
ReadResult readIff(const std::string& bytes, bool refuseAllocation = false) {
    testsupport::TempDir dir;
    const std::string path = dir.file("image.iff");
    testsupport::writeFile(path, bytes);
    ReadResult result;
    Allocation allocation;
    allocation.refuse = refuseAllocation;
    // The capture must enclose the read and be ended by GetCapturedStderr before any further
    // capture starts, since googletest allows one stderr capture at a time.
    testing::internal::CaptureStderr();
    const uint32_t* words =
        KwReadIffImage(path.c_str(), &result.width, &result.height, allocateWords, &allocation);
    result.errors = testing::internal::GetCapturedStderr();
    // Copied only on success; after a refused or failed read the optional stays empty.
    if (words) result.words = allocation.words;
    result.allocatorCalls = allocation.calls;
    // Messages name the file; tests compare them without the temporary path.
    for (size_t at; (at = result.errors.find(path)) != std::string::npos;)
        result.errors.replace(at, path.size(), "F");
    return result;
}

// Packs one pixel with red in the highest byte and alpha in the lowest: word(1, 2, 3, 255) is
// 0x010203FF. Each argument must be at most 255, or it would spill into the neighbouring channel.
uint32_t word(uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha) {
    return red << 24 | green << 16 | blue << 8 | alpha;
}

// ---------------------------------------------------------------------------
// Round trips over every channel width, tile kind, channel count and shape.

struct Shape {
    // The name becomes part of a googletest test name, so it must be unique within the table and
    // hold only letters, digits and underscores.
    const char* name;
    uint32_t width, height, tileWidth, tileHeight;
    bool reverseTiles;
};

// Several sizes are deliberately not multiples of their tile size. With 20 x 16 pixels in 8 x 8
// tiles, the third tile column has only 4 pixels inside the image; with 5 x 7 in 2 x 3 tiles, the
// last column is one pixel wide and the last row of tiles one pixel high.
const Shape kShapes[] = {
    {"SinglePixel", 1, 1, 64, 64, false},
    {"OneRow", 7, 1, 3, 1, false},                 // a single row is not flipped
    {"OddHeight", 5, 7, 2, 3, true},               // the middle row stays put
    {"OneTileWithLongRuns", 20, 16, 20, 16, false},  // runs and literals past 128
    {"EdgeTilesCutByImage", 20, 16, 8, 8, true},
    {"OnePixelTiles", 3, 2, 1, 1, true},
};

// Long repeats first (runs of more than 128 bytes), then values that change
// from pixel to pixel in both bytes.
std::vector<uint16_t> makeValues(const Image& image) {
    // Values are interleaved by pixel, row after row. The image's size, channels and bits must
    // therefore be set before this is called.
    std::vector<uint16_t> values;
    const uint32_t pixels = image.width * image.height;
    for (uint32_t i = 0; i < pixels; ++i)
        for (int c = 0; c < image.channels; ++c) {
            // The first 150 pixels hold one constant per channel, so a plane of the 20 x 16 single
            // tile starts with 150 equal bytes, more than one 128-byte run can carry. The other
            // 170 pixels change at each step, which calls for more than one literal run as well.
            // Pixel 150 of channel 0 gives (1050 + 3) & 0xFF = 29.
            const uint32_t high = i < 150 ? 40 + 50 * c : (i * 7 + c * 29 + 3) & 0xFF;
            // The low byte differs from the high one, so 16-bit data with its bytes swapped gives
            // different values: the first value of channel 0 is 0x2880.
            const uint32_t low = i < 150 ? 0x80 + c : (i * 13 + c) & 0xFF;
            values.push_back(uint16_t(image.bits == 8 ? high : high << 8 | low));
        }
    return values;
}

// Adding 0.5 before the truncating cast rounds to the nearest byte. For 16 bits, 128 scales to
// about 0.498 and becomes 0, while 129 scales to about 0.502 and becomes 1.
uint32_t toByte(int bits, uint16_t value) {
    return bits == 8 ? value : uint32_t(value / 65535.0f * 255.0f + 0.5f);
}

// File row y is word row y: the words count rows from the bottom.
std::vector<uint32_t> expectedWords(const Image& image) {
    std::vector<uint32_t> words;
    for (uint32_t y = 0; y < image.height; ++y)
        for (uint32_t x = 0; x < image.width; ++x) {
            const auto channel = [&](int c) { return toByte(image.bits, image.value(x, y, c)); };
            // Images without an alpha channel are expected to come back fully opaque, hence the
            // 255.
            words.push_back(word(channel(0), channel(1), channel(2),
                                 image.channels == 4 ? channel(3) : 255));
        }
    return words;
}

// Googletest finds this through argument-dependent lookup, so it has to stay in the namespace of
// Shape. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const Shape& shape, std::ostream* out) { *out << shape.name; }

using RoundTrip = std::tuple<Shape, int, bool, int>;  // shape, bits, run-length, channels

class IffRoundTrip : public testing::TestWithParam<RoundTrip> {};

// Encodes one combination, reads it back and compares all the words. Six shapes, two bit widths,
// two storage kinds and two channel counts make 48 cases.
TEST_P(IffRoundTrip, GivesTheExactWordsBottomRowFirst) {
    const auto& [shape, bits, runLength, channels] = GetParam();
    Image image;
    image.width = shape.width;
    image.height = shape.height;
    image.tileWidth = shape.tileWidth;
    image.tileHeight = shape.tileHeight;
    image.reverseTiles = shape.reverseTiles;
    image.bits = bits;
    image.runLength = runLength;
    image.channels = channels;
    // Has to follow the assignments above, because makeValues reads the size, channel count and
    // bits from the image.
    image.values = makeValues(image);

    const ReadResult result = readIff(encode(image));

    ASSERT_TRUE(result.words) << result.errors;
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(result.allocatorCalls, 1);
    EXPECT_EQ(result.width, int(shape.width));
    EXPECT_EQ(result.height, int(shape.height));
    EXPECT_EQ(*result.words, expectedWords(image));
}

// Builds names such as OddHeight_16bit_RunLength_4channels. Each of the four parameters appears in
// the name, which keeps the combinations distinct; googletest rejects duplicates.
std::string roundTripName(const testing::TestParamInfo<RoundTrip>& info) {
    const auto& [shape, bits, runLength, channels] = info.param;
    return std::string(shape.name) + "_" + std::to_string(bits) + "bit_" +
           (runLength ? "RunLength_" : "Raw_") + std::to_string(channels) + "channels";
}

INSTANTIATE_TEST_SUITE_P(AllKinds, IffRoundTrip,
                         testing::Combine(testing::ValuesIn(kShapes), testing::Values(8, 16),
                                          testing::Bool(), testing::Values(3, 4)),
                         roundTripName);

// ---------------------------------------------------------------------------
// Tile boundaries and placement.

// One 2 x 2 tile of three 8-bit channels: raw data is 12 bytes, so a chunk
// of 20 bytes is raw and one of 19 is run-length.
const Header kTwoByTwo = [] {
    Header h;
    h.width = 2;
    h.height = 2;
    return h;
}();

// Raw pixels are stored blue, green, red, so the bytes 3, 2, 1 must come back as word(1, 2, 3,
// 255). The 8 bytes of the rectangle and 12 of data make exactly the 20 that mark a raw tile.
TEST(IffInput, ChunkOfExactlyRawSizeIsRaw) {
    const std::string data = std::string("\x03\x02\x01", 3) + std::string("\x06\x05\x04", 3) +
                             std::string("\x09\x08\x07", 3) + std::string("\x0c\x0b\x0a", 3);
    const ReadResult result = readIff(file(kTwoByTwo, chunk("RGBA", rect(0, 0, 1, 1) + data)));
    ASSERT_TRUE(result.words) << result.errors;
    EXPECT_EQ(*result.words, (std::vector<uint32_t>{word(1, 2, 3, 255), word(4, 5, 6, 255),
                                                    word(7, 8, 9, 255), word(10, 11, 12, 255)}));
}

// Run-length data holds one plane per channel. A control byte with its high bit set repeats the
// next byte, and its low seven bits plus one give the count: 0x83 means 3 + 1 = 4 copies, one for
// each pixel of the tile. Six bytes of runs, five of filler and the 8-byte rectangle make 19.
TEST(IffInput, ChunkOneByteBelowRawSizeIsRunLength) {
    const std::string planes = std::string("\x83\x30", 2)    // blue: 4 x 0x30
                               + std::string("\x83\x20", 2)  // green: 4 x 0x20
                               + std::string("\x83\x10", 2)  // red: 4 x 0x10
                               + std::string(5, '\x77');     // unused rest of the chunk
    const ReadResult result = readIff(file(kTwoByTwo, chunk("RGBA", rect(0, 0, 1, 1) + planes)));
    ASSERT_TRUE(result.words) << result.errors;
    EXPECT_EQ(*result.words, std::vector<uint32_t>(4, word(0x10, 0x20, 0x30, 255)));
}

// The control byte 0xff asks for 127 + 1 = 128 copies, but a 4 x 4 plane takes 16. The surplus
// must be dropped and not carried over into the green plane, which starts at the next control
// byte.
TEST(IffInput, RunLongerThanItsPlaneIsCut) {
    Header h;
    h.width = 4;
    h.height = 4;
    const std::string planes = std::string("\xff\x03", 2)    // blue: 128 repeats for 16 bytes
                               + std::string("\xff\x02", 2)  // green
                               + std::string("\xff\x01", 2);  // red
    const ReadResult result = readIff(file(h, chunk("RGBA", rect(0, 0, 3, 3) + planes)));
    ASSERT_TRUE(result.words) << result.errors;
    EXPECT_EQ(*result.words, std::vector<uint32_t>(16, word(1, 2, 3, 255)));
}

// The red values sit on both sides of rounding steps: 128 goes to 0 and 129 to 1, while 32768
// scales to about 127.502 and goes to 128. Blue and green hold the extremes of the range.
TEST(IffInput, SixteenBitValuesScaleToNearestByte) {
    Header h;
    h.width = 5;
    h.channelWidth = 1;
    std::string data;
    for (uint16_t red : {0, 128, 129, 32768, 65535})
        data += be16(65535) + be16(0) + be16(red);  // blue, green, red
    const ReadResult result = readIff(file(h, chunk("RGBA", rect(0, 0, 4, 0) + data)));
    ASSERT_TRUE(result.words) << result.errors;
    EXPECT_EQ(*result.words, (std::vector<uint32_t>{word(0, 0, 255, 255), word(0, 0, 255, 255),
                                                    word(1, 0, 255, 255), word(128, 0, 255, 255),
                                                    word(255, 0, 255, 255)}));
}

// Tile rectangles include both corners, so the first one covers x and y from 1 to 2, and with
// index = y * 4 + x that is words 5, 6, 9 and 10. The second tile covers only (2, 2), word 10, and
// replaces it.
TEST(IffInput, UncoveredPixelsAreZeroAndLaterTilesWin) {
    Header h;
    h.width = 4;
    h.height = 4;
    h.flags = kColour | kAlpha;
    h.tiles = 2;
    const std::string first = chunk("RGBA", rect(1, 1, 2, 2) + std::string(16, '\x11'));
    // With an alpha channel the stored order is alpha, blue, green, red, so these bytes come back
    // as red 0x11, green 0x22, blue 0x33 and alpha 0x44.
    const std::string second = chunk("RGBA", rect(2, 2, 2, 2) + std::string("\x44\x33\x22\x11", 4));
    const ReadResult result = readIff(file(h, first + second));
    ASSERT_TRUE(result.words) << result.errors;
    // Zero here also means zero alpha: pixels outside both tiles must be cleared by the reader,
    // because the allocator hands out 0xDEADBEEF.
    std::vector<uint32_t> expected(16, 0);
    for (int index : {5, 6, 9}) expected[index] = 0x11111111;
    expected[10] = word(0x11, 0x22, 0x33, 0x44);
    EXPECT_EQ(*result.words, expected);
}

// Foreign data stands before the image form, before its header chunk, and between that and the
// bitmap form. The JUNK payloads of 2 and 5 bytes are not multiples of four, so skipping them by
// their bare size, without the padding, would lose the position of the next chunk.
TEST(IffInput, SkipsForeignFormsAndChunksAroundTheImage) {
    Header h;
    h.tiles = 1;
    const std::string tile = chunk("RGBA", rect(0, 0, 0, 0) + std::string("\x03\x02\x01", 3));
    const std::string image = foreignForm("XXXX", std::string(12, 'x')) +  // before the image
                              form("CIMG", chunk("JUNK", "zz") + chunk("TBHD", headerData(h)) +
                                               foreignForm("YYYY", std::string(8, 'y')) +
                                               chunk("JUNK", "zzzzz") + form("TBMP", tile));
    const ReadResult result = readIff(image);
    ASSERT_TRUE(result.words) << result.errors;
    EXPECT_EQ(*result.words, std::vector<uint32_t>{word(1, 2, 3, 255)});
}

// The second pixel loses all three of its bytes while the chunk still declares them. They count as
// zeros, and alpha is still filled in as 255, so the pixel becomes opaque black. A tile with no
// data bytes left in the file is a failure instead, as TileDataMissingFromTheFile checks.
TEST(IffInput, FileCutShortInsideATileReadsTheRestAsZeros) {
    Header h;
    h.width = 2;
    const std::string image = file(h, chunk("RGBA", rect(0, 0, 1, 0) + "\x03\x02\x01\x06\x05\x04"));
    const ReadResult result = readIff(image.substr(0, image.size() - 5));  // 2 pad + 3 data bytes
    ASSERT_TRUE(result.words) << result.errors;
    EXPECT_EQ(*result.words, (std::vector<uint32_t>{word(1, 2, 3, 255), word(0, 0, 0, 255)}));
}

// The file itself is readable, so the refused buffer is the only cause of failure. The size must
// not be reported either, even though the reader knew it when it asked for memory.
TEST(IffInput, NullBufferFromTheAllocatorFails) {
    const ReadResult result =
        readIff(file(Header(), chunk("RGBA", rect(0, 0, 0, 0) + "abc")), true);
    EXPECT_FALSE(result.words);
    EXPECT_EQ(result.allocatorCalls, 1);
    EXPECT_EQ(result.width, -7);
}

// ---------------------------------------------------------------------------
// Hostile and broken files: no pixels, no allocator call, the size left
// alone, and exactly the reader's message.

struct Hostile {
    // Used as the googletest case name, with the same limits on its characters as the names of the
    // shapes.
    const char* name;
    std::string bytes;
    // The whole expected stderr text, with F in place of the path as readIff leaves it. An empty
    // string demands that the read fail without a message.
    const char* errors;
};

// Returns a default header with one change applied, so each table entry shows just the field that
// matters. The parameter is a plain function pointer, so the lambdas passed in cannot capture
// anything.
Header with(void (*change)(Header&)) {
    Header h;
    change(h);
    return h;
}

// A one-pixel tile: the rectangle includes its corners, so four zeros cover pixel (0, 0), and
// three raw bytes fill its channels.
const std::string kPixel = chunk("RGBA", rect(0, 0, 0, 0) + "abc");
// The messages end without a newline, and the comparison is exact, so adding one in the reader
// would fail these cases.
const char* const kHeaderMessage = "\"F\": could not read iff header";
const char* const kTooLarge = "\"F\": image too large";

std::vector<Hostile> hostileFiles() {
    // A readable image, placed after the oversized JUNK chunk. If the padded size wrapped, the
    // read would succeed and return pixels, and the case would fail.
    const std::string valid = file(Header(), kPixel);
    // Several sizes sit on integer limits. 65536 x 32768 is 2^31, one more than an int can hold,
    // and a 65536-square tile has 2^32 pixels, which is 0 in 32 bits. 40000 x 40000 is 1.6 billion
    // and does fit, so only the comparison with the small file can reject it. In
    // RepeatWithoutItsByte the first two planes decode, the third gets two literal bytes, and then
    // 0x83 is the last byte of the chunk.
    return {
        {"NotIff", "plain text, no chunks at all\n", kHeaderMessage},
        {"Empty", "", kHeaderMessage},
        {"HeaderChunkOf28Bytes",
         form("CIMG", chunk("TBHD", headerData(Header()) + "1234") + form("TBMP", kPixel)),
         kHeaderMessage},
        {"HeaderCutShort", form("CIMG", chunkSized("TBHD", 24, headerData(Header()).substr(0, 10))),
         kHeaderMessage},
        {"NoTiles", file(with([](Header& h) { h.tiles = 0; }), kPixel), kHeaderMessage},
        {"CompressionTwo", file(with([](Header& h) { h.compression = 2; }), kPixel),
         kHeaderMessage},
        {"AuthorOfSizeZero", file(Header(), kPixel, chunk("AUTH", "")), kHeaderMessage},
        {"AuthorClaiming4GiBAtTheEnd",
         form("CIMG", chunk("TBHD", headerData(Header())) + chunkSized("AUTH", 0xFFFFFFF0, "Alice")),
         kHeaderMessage},
        // Padded in 32 bits this size would wrap to 0 and land on the image.
        {"ChunkSizeNear4GiBBeforeTheImage", chunkSized("JUNK", 0xFFFFFFFD, "") + valid,
         kHeaderMessage},
        {"NoBitmapForm", form("CIMG", chunk("TBHD", headerData(Header()))), kHeaderMessage},
        {"FirstTilePastTheWidth", file(Header(), chunk("RGBA", rect(0, 0, 1, 0) + "abcabc")),
         kHeaderMessage},
        {"FirstTileUpsideDown",
         file(with([](Header& h) { h.height = 2; }), chunk("RGBA", rect(0, 1, 0, 0) + "abcabc")),
         kHeaderMessage},
        {"FirstTileShorterThanItsRectangle", file(Header(), chunkSized("RGBA", 4, rect(0, 0, 0, 0))),
         kHeaderMessage},
        {"PixelCountBeyondInt",
         file(with([](Header& h) { h.width = 65536; h.height = 32768; }), kPixel), kTooLarge},
        {"WidthBeyondInt", file(with([](Header& h) { h.width = 0x80000000; }), kPixel), kTooLarge},
        {"WidthAllBits", file(with([](Header& h) { h.width = 0xFFFFFFFF; }), kPixel), kTooLarge},
        {"ImageFarLargerThanItsFile",
         file(with([](Header& h) { h.width = 40000; h.height = 40000; }), kPixel), kTooLarge},
        {"FirstTile65536Square",
         file(with([](Header& h) { h.width = 65536; h.height = 65536; }),
              chunkSized("RGBA", 8, rect(0, 0, 65535, 65535))),
         "\"F\": wrong tile size"},
        {"AlphaOnly", file(with([](Header& h) { h.flags = kAlpha; }), kPixel),
         "\"F\": unsupported number of channels for tile"},
        {"DepthBuffer", file(with([](Header& h) { h.flags = kDepth; }), kPixel),
         "\"F\": unsupported number of bits per pixel for tile"},
        {"NoChannels", file(with([](Header& h) { h.flags = 0; }), kPixel),
         "\"F\": unsupported number of bits per pixel for tile"},
        {"MoreTilesDeclaredThanPresent", file(with([](Header& h) { h.tiles = 3; }), kPixel), ""},
        {"SecondTileOutsideTheImage",
         file(with([](Header& h) { h.tiles = 2; }), kPixel + chunk("RGBA", rect(1, 0, 1, 0) + "abc")),
         ""},
        // Its rectangle would be read from the next bytes, leaving -4 data bytes.
        {"SecondTileShorterThanItsRectangle",
         file(with([](Header& h) { h.tiles = 2; }),
              kPixel + chunkSized("RGBA", 4, rect(0, 0, 0, 0) + std::string("abc\0", 4))),
         ""},
        {"TileWithoutDataBytes", file(Header(), chunk("RGBA", rect(0, 0, 0, 0))), ""},
        {"TileDataMissingFromTheFile", file(Header(), chunkSized("RGBA", 11, rect(0, 0, 0, 0))), ""},
        // A literal run of 4 bytes with only 3 left in the chunk.
        {"RunPastTheTileData",
         file(with([](Header& h) { h.width = 2; h.height = 2; }),
              chunk("RGBA", rect(0, 0, 1, 1) + std::string("\x03\x01\x02", 3))),
         ""},
        // A repeat run whose byte would be the first one after the chunk.
        {"RepeatWithoutItsByte",
         file(with([](Header& h) { h.width = 2; h.height = 2; }),
              chunk("RGBA", rect(0, 0, 1, 1) + std::string("\x83\x01\x83\x02\x01\xaa\xbb\x83", 8)) +
                  chunk("RGBA", rect(0, 0, 0, 0) + "abc")),
         ""},
    };
}

// Shows a failing case by its name instead of dumping the struct, as the overload for Shape does.
void PrintTo(const Hostile& hostile, std::ostream* out) { *out << hostile.name; }

class IffHostileFile : public testing::TestWithParam<Hostile> {};

// Zero allocator calls is required even for entries whose tile data is bad, so the reader has to
// decode the tiles before it asks the caller for the buffer. The size must likewise stay at -7 for
// each entry.
TEST_P(IffHostileFile, FailsCleanlyWithTheReadersMessage) {
    const ReadResult result = readIff(GetParam().bytes);
    EXPECT_FALSE(result.words);
    EXPECT_EQ(result.allocatorCalls, 0);
    EXPECT_EQ(result.width, -7);
    EXPECT_EQ(result.height, -7);
    EXPECT_EQ(result.errors, GetParam().errors);
}

// ValuesIn copies the vector, so the temporary returned by hostileFiles does not have to outlive
// this statement.
INSTANTIATE_TEST_SUITE_P(Table, IffHostileFile, testing::ValuesIn(hostileFiles()),
                         [](const testing::TestParamInfo<Hostile>& info) {
                             return std::string(info.param.name);
                         });

// Calls the reader directly because readIff always creates its file first. The message is
// therefore compared with the full path and not with F.
TEST(IffInput, MissingFileCannotBeOpened) {
    testsupport::TempDir dir;
    const std::string path = dir.file("absent.iff");
    int width = -7, height = -7;
    Allocation allocation;
    testing::internal::CaptureStderr();
    EXPECT_EQ(KwReadIffImage(path.c_str(), &width, &height, allocateWords, &allocation), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Could not open file \"" + path + "\"");
    EXPECT_EQ(allocation.calls, 0);
    EXPECT_EQ(width, -7);
}

// ---------------------------------------------------------------------------
// The reader object: its description and its tiles.

class IffReader : public testing::Test {
protected:
    // Writes to the same path and uses the same reader and description on each call, so a test
    // that opens twice also checks that nothing of the first image remains.
    bool openImage(const std::string& bytes) {
        testsupport::writeFile(path, bytes);
        return reader.open(path, description);
    }

    // The directory must be declared before path, whose initializer uses it. Members are destroyed
    // in reverse order, so the reader goes before the directory that holds its file.
    testsupport::TempDir dir;
    std::string path = dir.file("image.iff");
    IffInput reader;
    ImageDescription description;
};

// The data of a string attribute is a pointer to the characters, not the characters themselves, so
// the pointer is copied out first. A missing attribute gives null, which EXPECT_STREQ reports as a
// mismatch. The text is not owned by the caller.
const char* textAttribute(const ImageDescription& description, const char* name) {
    const ImageAttribute* attribute = description.findAttribute(name, kTypeString, true);
    if (!attribute) return nullptr;
    const char* text = nullptr;
    std::memcpy(&text, attribute->data(), sizeof text);
    return text;
}

TEST_F(IffReader, DescribesTheImageItOpened) {
    Header h;
    h.width = 3;
    h.height = 2;
    h.flags = kColour | kAlpha;
    h.channelWidth = 1;
    h.compression = 1;
    h.withOrigin = true;
    h.x = 0x01020304;
    h.y = 7;
    const std::string texts = chunk("AUTH", "Alice") + chunk("DATE", "20231031");
    // The rectangle runs from 1 to 2 across and 0 to 1 down, so the tile is 2 x 2. Four pixels of
    // four 16-bit channels take 32 bytes, which makes this tile raw although the header declares
    // compression 1.
    ASSERT_TRUE(openImage(file(h, chunk("RGBA", rect(1, 0, 2, 1) + std::string(32, '\0')), texts)));

    EXPECT_EQ(description.width, 3);
    EXPECT_EQ(description.height, 2);
    EXPECT_EQ(description.x, 0x01020304);
    EXPECT_EQ(description.y, 7);
    // The display size follows the image size and is not enlarged by the origin.
    EXPECT_EQ(description.displayWidth, 3);
    EXPECT_EQ(description.displayHeight, 2);
    EXPECT_EQ(description.tileWidth, 2);
    EXPECT_EQ(description.tileHeight, 2);
    EXPECT_EQ(description.tileDepth, 1);
    EXPECT_EQ(description.channels, 4);
    EXPECT_EQ(description.format.base, DataType::UInt16);
    EXPECT_EQ(description.channelNames, (std::vector<std::string>{"R", "G", "B", "A"}));
    EXPECT_EQ(description.alphaChannel, 3);
    // Must be an ASSERT, since the lines below index the attributes. Their order is checked too:
    // compression first, then the author, then the date.
    ASSERT_EQ(description.attributes.size(), 3u);
    EXPECT_EQ(description.attributes[0].name, "compression");
    EXPECT_EQ(description.attributes[1].name, "Artist");
    EXPECT_EQ(description.attributes[2].name, "DateTime");
    EXPECT_STREQ(textAttribute(description, "compression"), "rle");
    EXPECT_STREQ(textAttribute(description, "Artist"), "Alice");
    // Eight letters fill the chunk with no padding zero; the text still ends.
    EXPECT_STREQ(textAttribute(description, "DateTime"), "20231031");
}

// With no compression and no text chunks in the file, no attribute may appear, not even one with
// an empty text.
TEST_F(IffReader, PlainImageHasNoAttributes) {
    ASSERT_TRUE(openImage(file(Header(), kPixel)));
    EXPECT_EQ(description.x, 0);
    EXPECT_EQ(description.format.base, DataType::UInt8);
    EXPECT_TRUE(description.attributes.empty());
}

TEST_F(IffReader, TilesComeFromTheFlippedBufferClippedAtTheEdges) {
    Image image;
    image.width = 5;
    image.height = 3;
    image.tileWidth = 2;
    image.tileHeight = 2;
    // Each sample gets its own value, (y * 5 + x) * 3 + c in file coordinates, so a wrong row,
    // column or channel shows in the result.
    for (uint16_t i = 0; i < 15 * 3; ++i) image.values.push_back(i);
    ASSERT_TRUE(openImage(encode(image)));

    // Buffer row r is file row 2 - r; a tile's rows lie tileWidth pixels apart.
    std::vector<uint8_t> tile(2 * 2 * 3, 0xEE);
    // Buffer row 0 is file row 2, whose first pixel is number 10 and starts at value 30; the row
    // below is file row 1 and starts at 15. Two pixels of each give the 12 expected bytes.
    ASSERT_TRUE(reader.readTile(0, 0, 0, tile.data()));
    EXPECT_EQ(tile, (std::vector<uint8_t>{30, 31, 32, 33, 34, 35, 15, 16, 17, 18, 19, 20}));

    tile.assign(tile.size(), 0xEE);
    // Of this corner tile only pixel (4, 2) lies inside the image. It is the last pixel of file
    // row 0, with values 12 to 14, and the reader must leave the other nine bytes as they were.
    ASSERT_TRUE(reader.readTile(4, 2, 0, tile.data()));
    EXPECT_EQ(tile, (std::vector<uint8_t>{12, 13, 14, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE,
                                          0xEE, 0xEE}));

    tile.assign(tile.size(), 0xEE);
    EXPECT_TRUE(reader.readTile(5, 0, 0, tile.data()));  // right of the image: nothing
    EXPECT_EQ(tile, std::vector<uint8_t>(tile.size(), 0xEE));
    // A negative position is an error, while one beyond the right edge succeeds and writes
    // nothing.
    EXPECT_FALSE(reader.readTile(-1, 0, 0, tile.data()));
}

// The file stores each channel high byte first. Comparing through uint16_t checks that the reader
// has converted to the host's order, whichever that is.
TEST_F(IffReader, SixteenBitChannelsAreHeldInMachineOrder) {
    Header h;
    h.flags = kColour | kAlpha;
    h.channelWidth = 1;
    ASSERT_TRUE(openImage(file(h, chunk("RGBA", rect(0, 0, 0, 0) + be16(0xA1A2) + be16(0xB1B2) +
                                                     be16(0xC1C2) + be16(0xD1D2)))));
    uint16_t channels[4] = {};
    ASSERT_TRUE(reader.readTile(0, 0, 0, channels));
    EXPECT_EQ(channels[0], 0xD1D2);  // red is stored last
    EXPECT_EQ(channels[1], 0xC1C2);
    EXPECT_EQ(channels[2], 0xB1B2);
    EXPECT_EQ(channels[3], 0xA1A2);
}

// The second close checks that closing an already closed reader succeeds. The second image has no
// AUTH chunk, so nothing in that file would overwrite the old author; opening has to reset it.
TEST_F(IffReader, CloseEmptiesTheReaderAndReopeningForgetsTheOldImage) {
    ASSERT_TRUE(openImage(file(Header(), kPixel, chunk("AUTH", "Bob"))));
    EXPECT_TRUE(reader.close());
    EXPECT_EQ(reader.file, nullptr);
    EXPECT_EQ(reader.fileName, "");
    EXPECT_TRUE(reader.pixels.empty());
    EXPECT_TRUE(reader.close());

    ASSERT_TRUE(openImage(file(Header(), kPixel)));
    EXPECT_EQ(reader.header.author, "");
    EXPECT_TRUE(description.attributes.empty());
}

// ---------------------------------------------------------------------------
// The run-length decoder on its own.

struct RunCase {
    const char* name;
    std::string input;
    uint64_t storedCount;  // bytes really held; the rest of input reads as 0
    // The index in input where decoding begins; consumed is counted from here and not from the
    // beginning of input.
    uint64_t start;
    uint64_t length;
    std::string output;
    // The number of input bytes used, or -1 on failure, in which case output is not compared.
    int64_t consumed;
};

// A run cut by the output length still counts as fully consumed: the literal of 4 cut to 2 bytes
// uses all 5 input bytes. In the zero tail each pair of zeros is a control byte for one literal
// and its value, so 2 output bytes use 4. Some literals are split, as in "\x02" "abc", because a
// hex escape would otherwise swallow the following letters a to f.
const RunCase kRunCases[] = {
    {"Literal", "\x02" "abc", 4, 0, 3, "abc", 4},
    {"Repeat", "\x83z", 2, 0, 4, "zzzz", 2},
    {"Mixed", std::string("\x81y\x01pq", 5), 5, 0, 4, "yypq", 5},
    {"LongestRepeat", "\xffq", 2, 0, 128, std::string(128, 'q'), 2},
    {"LongestLiteral", "\x7f" + std::string(128, 'L'), 129, 0, 128, std::string(128, 'L'), 129},
    {"RepeatCutAtTheEnd", "\x85k", 2, 0, 3, "kkk", 2},
    {"LiteralCutAtTheEnd", "\x03wxyz", 5, 0, 2, "wx", 5},
    {"StartsAtAnOffset", "..\x81m", 4, 2, 2, "mm", 2},
    {"ZeroTailDecodesAsLiterals", std::string(4, '\0'), 0, 0, 2, std::string(2, '\0'), 4},
    {"NothingToProduce", "", 0, 0, 0, "", 0},
    {"NoControlByte", "", 0, 0, 1, "", -1},
    {"RepeatWithoutItsByte", "\x83", 1, 0, 4, "", -1},
    {"LiteralPastTheInput", "\x03" "ab", 3, 0, 4, "", -1},
};

void PrintTo(const RunCase& run, std::ostream* out) { *out << run.name; }

class IffRunLength : public testing::TestWithParam<RunCase> {};

TEST_P(IffRunLength, DecodesWithinBothBuffers) {
    const RunCase& run = GetParam();
    // The fields are the bytes, the number really held and the declared size. The pointer refers
    // to the parameter's own string, which lives through the test.
    const IffInput::TileBytes input{reinterpret_cast<const uint8_t*>(run.input.data()),
                                    run.storedCount, run.input.size()};
    // The guard byte lies just past the permitted length, so a single byte written too far is
    // noticed. It also gives the decoder a real buffer when length is 0.
    std::vector<uint8_t> output(run.length + 1, '#');  // one guard byte
    const int64_t consumed = IffInput::decodeRunLength(input, run.start, output.data(), run.length);
    EXPECT_EQ(consumed, run.consumed);
    if (consumed >= 0) {
        EXPECT_EQ(std::string(output.begin(), output.end() - 1), run.output);
    }
    // Checked for failing input as well, since a run that is rejected must not have written past
    // the end beforehand.
    EXPECT_EQ(output.back(), '#');
}

INSTANTIATE_TEST_SUITE_P(Table, IffRunLength, testing::ValuesIn(kRunCases),
                         [](const testing::TestParamInfo<RunCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
