// The IFF header record: what it learns from the chunks before the first
// tile, and the header it writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "IffHeader.h"
#include "IffTestFile.h"
#include "TestSupport.h"

using namespace ifftest;

namespace {

class IffHeaderTest : public testing::Test {
protected:
    // Reads a header from bytes written to a file; the stream stays open
    // for tests that look at its position.
    bool read(const std::string& bytes) {
        testsupport::writeFile(path, bytes);
        stream = std::fopen(path.c_str(), "rb");
        return stream && header.read(stream);
    }
    // Writes the header to the file and returns the file's bytes.
    std::string written() {
        stream = std::fopen(path.c_str(), "wb");
        EXPECT_TRUE(header.write(stream));
        std::fclose(stream);
        stream = nullptr;
        return testsupport::readFile(path);
    }
    ~IffHeaderTest() override {
        if (stream) std::fclose(stream);
    }

    testsupport::TempDir dir;
    std::string path = dir.file("header.iff");
    FILE* stream = nullptr;
    IffHeader header;
};

const std::string kPixel = chunk("RGBA", rect(0, 0, 0, 0) + "abc");

TEST_F(IffHeaderTest, ShortHeaderChunkHasNoOrigin) {
    Header h;
    h.width = 300;
    h.height = 200;
    h.tiles = 12;
    h.compression = 1;
    ASSERT_TRUE(read(file(h, chunk("RGBA", rect(16, 32, 79, 95)))));
    EXPECT_EQ(header.width, 300u);
    EXPECT_EQ(header.height, 200u);
    EXPECT_EQ(header.tiles, 12);
    EXPECT_EQ(header.compression, 1u);
    EXPECT_EQ(header.x, 0u);
    EXPECT_EQ(header.y, 0u);
    EXPECT_EQ(header.tileWidth, 64);
    EXPECT_EQ(header.tileHeight, 64);
    EXPECT_EQ(header.bitmapStart, 4u + 4 + 4 + 8 + 24 + 4 + 4 + 4);
    EXPECT_EQ(ftell(stream), long(header.bitmapStart) + 8 + 8);  // after the rectangle
}

TEST_F(IffHeaderTest, LongHeaderChunkGivesTheOriginBigEndian) {
    Header h;
    h.withOrigin = true;
    h.x = 0x01020304;
    h.y = 0xA0B0C0D0;
    ASSERT_TRUE(read(file(h, kPixel)));
    EXPECT_EQ(header.x, 0x01020304u);
    EXPECT_EQ(header.y, 0xA0B0C0D0u);
}

TEST_F(IffHeaderTest, FlagsGiveChannelsAndBits) {
    struct Case {
        uint32_t flags;
        uint16_t channelWidth;
        int channels, bits;
    };
    const Case cases[] = {
        {kColour, 0, 3, 8},           {kColour | kAlpha, 0, 4, 8}, {kColour, 1, 3, 16},
        {kColour | kAlpha, 7, 4, 16}, {kAlpha, 0, 1, 8},           {kAlpha, 1, 1, 16},
        {kDepth, 0, 1, 32},           {kColour | kDepth, 0, 3, 8}, {0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        Header h;
        h.flags = c.flags;
        h.channelWidth = c.channelWidth;
        header = IffHeader();
        ASSERT_TRUE(read(file(h, kPixel))) << "flags " << c.flags;
        EXPECT_EQ(header.channels, c.channels) << "flags " << c.flags;
        EXPECT_EQ(header.bits, c.bits) << "flags " << c.flags;
        std::fclose(stream);
        stream = nullptr;
    }
}

TEST_F(IffHeaderTest, TextsKeepTheirPaddingAndTheLastChunkWins) {
    const std::string texts = chunk("AUTH", "Carol") + chunk("DATE", "today") + chunk("AUTH", "Alice");
    ASSERT_TRUE(read(file(Header(), kPixel, texts)));
    EXPECT_EQ(header.author, std::string("Alice\0\0\0", 8));
    EXPECT_EQ(header.date, std::string("today\0\0\0", 8));
}

TEST_F(IffHeaderTest, TextCutShortByTheFileKeepsWhatIsThere) {
    const std::string bytes = form("CIMG", chunk("TBHD", headerData(Header())) +
                                               chunkSized("AUTH", 0xFFFFFFF0, "Alice"));
    EXPECT_FALSE(read(bytes));  // the file ends before any tile
    EXPECT_EQ(header.author, "Alice");
}

TEST_F(IffHeaderTest, TileSearchCountsForeignChunksAndLooksFurther) {
    Header h;
    h.tiles = 1;
    // The first bitmap form's one examined chunk is not a tile; a second
    // bitmap form then holds it.
    const std::string image = form("CIMG", chunk("TBHD", headerData(h)) +
                                               form("TBMP", chunk("JUNK", "x")) + form("TBMP", kPixel));
    ASSERT_TRUE(read(image));
    EXPECT_EQ(header.tileWidth, 1);
    EXPECT_EQ(header.bitmapStart, uint32_t(image.size() - kPixel.size()));  // the second form
}

TEST_F(IffHeaderTest, WritesTheImageFormHeaderAndBitmapStart) {
    header.width = 640;
    header.height = 480;
    header.channels = 4;
    header.bits = 16;
    header.tiles = 300;
    header.compression = 1;
    header.x = 5;
    header.y = 6;

    const std::string expected = std::string("FOR4") + be32(0) + "CIMG"  // form, size never filled
                                 + "TBHD" + be32(32)                      // header chunk
                                 + be32(640) + be32(480)                  // width, height
                                 + be16(1) + be16(1)                      // the fixed pair
                                 + be32(3)                                // flags: colour, alpha
                                 + be16(1)                                // 16-bit channels
                                 + be16(300)                              // tiles
                                 + be32(1)                                // run-length
                                 + be32(5) + be32(6)                      // origin
                                 + "FOR4" + be32(0) + "TBMP";             // bitmap form
    EXPECT_EQ(written(), expected);
    EXPECT_EQ(header.formStart, 52u);
}

TEST_F(IffHeaderTest, WritesThreeChannelsOfEightBits) {
    header.channels = 3;
    header.bits = 8;
    const std::string bytes = written();
    EXPECT_EQ(bytes.substr(32, 4), be32(1));  // flags: colour only
    EXPECT_EQ(bytes.substr(36, 2), be16(0));  // 8-bit channels
}

TEST_F(IffHeaderTest, WriteFailsOnAStreamThatTakesNothing) {
    testsupport::writeFile(path, "");
    stream = std::fopen(path.c_str(), "rb");
    EXPECT_FALSE(header.write(stream));
    EXPECT_EQ(ftell(stream), 0);
}

}  // namespace
