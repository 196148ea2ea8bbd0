// In-memory JPEG and XPM encodings of pixel words, and what is left when
// ImageMagick cannot build the image.
#include "KwEncodeImage.h"

#include "KwReadImage.h"

#include "MessageTexts.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

typedef std::vector<std::string> Texts;

class Encoding : public ::testing::Test {
protected:
    // The global chain is shared by the whole process, so it is emptied on both sides of a test;
    // the exact comparisons with globalTexts() would otherwise see another test's messages.
    void SetUp() override { kwGlobalMessages.clear(); }
    void TearDown() override { kwGlobalMessages.clear(); }
};

// Red is the high byte and alpha the low one: opaque red, green and blue, then white with alpha
// 0x80.
const std::vector<uint32_t> fourWords = {0xFF0000FF, 0x00FF00FF, 0x0000FFFF, 0xFFFFFF80};

TEST_F(Encoding, JpegBlockIsAWholeJpegThatDecodes) {
    char* blob = nullptr;
    long length = -1;
    KwEncodeJpeg(&blob, &length, fourWords.data(), 2, 2, 90);
    ASSERT_NE(blob, nullptr);
    ASSERT_GT(length, 4);
    // The bytes are copied out before the block is freed, since both the marker checks and the
    // decoding below need them.
    std::string bytes(blob, static_cast<size_t>(length));
    EXPECT_EQ(bytes.substr(0, 3), "\xFF\xD8\xFF");  // start of image, then a segment
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\xFF\xD9");  // end of image
    KwFreeEncodedImage(&blob);
    EXPECT_EQ(blob, nullptr);

    testsupport::TempDir dir;
    testsupport::writeFile(dir.file("x.jpg"), bytes);
    int width = 0, height = 0;
    uint32_t* pixels = KwReadImage(dir.file("x.jpg").c_str(), &width, &height);
    EXPECT_NE(pixels, nullptr);
    EXPECT_EQ(width, 2);
    EXPECT_EQ(height, 2);
    delete[] pixels;
    EXPECT_EQ(messagetest::globalTexts(), Texts{});
}

TEST_F(Encoding, JpegQualityIsTheCallers) {
    std::vector<uint32_t> noise(64 * 64);
    // The odd multiplier, cut to 32 bits, gives 4096 distinct words with little likeness between
    // neighbours, which is detail that a low quality has to throw away.
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint32_t>(i * 2654435761u);
    long lengths[2] = {};
    const int qualities[2] = {10, 100};
    for (int i = 0; i < 2; ++i) {
        char* blob = nullptr;
        KwEncodeJpeg(&blob, &lengths[i], noise.data(), 64, 64, qualities[i]);
        KwFreeEncodedImage(&blob);
    }
    // An encoder that ignored the quality would give two equal lengths L, and L * 4 < L fails. Two
    // lengths left at 0 fail as well.
    EXPECT_LT(lengths[0] * 4, lengths[1]);
}

// Nothing holds ImageMagick open here: the encoder starts it itself.
TEST_F(Encoding, XpmBlockBeginsWithItsHeader) {
    char* blob = nullptr;
    long length = 0;
    KwEncodeXpm(&blob, &length, fourWords.data(), 2, 2);
    ASSERT_NE(blob, nullptr);
    std::string text(blob, static_cast<size_t>(length));
    EXPECT_EQ(text.substr(0, 9), "/* XPM */");
    EXPECT_NE(text.find("\"2 2 "), std::string::npos) << text;  // columns, rows, ...
    KwFreeEncodedImage(&blob);
    EXPECT_EQ(blob, nullptr);
    EXPECT_EQ(messagetest::globalTexts(), Texts{});
}

TEST_F(Encoding, UnbuildableImageLeavesTheBlockAlone) {
    char sentinel = 0;
    // Besides zero and negative sides there are two products that do not fit an int: 65536 x 65536
    // is 2^32, which wraps to 0 in 32 bits, and 2^20 x 2^11 is 2^31, one more than INT_MAX. The
    // buffer holds four words, so a size must be refused before pixels are read.
    struct Case {
        int width, height;
    } cases[] = {{0, 2}, {2, 0}, {-2, 2}, {65536, 65536}, {1 << 20, 1 << 11}};
    for (const Case& c : cases) {
        for (bool jpeg : {true, false}) {
            // A non-null start value tells a pointer left alone from one reset to null. It
            // addresses a local variable, so it must not be freed.
            char* blob = &sentinel;
            long length = 7;
            if (jpeg)
                KwEncodeJpeg(&blob, &length, fourWords.data(), c.width, c.height, 90);
            else
                KwEncodeXpm(&blob, &length, fourWords.data(), c.width, c.height);
            EXPECT_EQ(blob, &sentinel) << c.width << " x " << c.height;
            EXPECT_EQ(length, 7) << c.width << " x " << c.height;
            EXPECT_EQ(messagetest::globalTexts(), Texts{"Unable to allocate image."})
                << c.width << " x " << c.height;
            // Each pass expects exactly one text, so the chain has to be empty before the next
            // encoder runs.
            kwGlobalMessages.clear();
        }
    }
}

TEST_F(Encoding, FreeingNoBlockIsHarmless) {
    char* blob = nullptr;
    KwFreeEncodedImage(&blob);
    EXPECT_EQ(blob, nullptr);
}

}  // namespace
