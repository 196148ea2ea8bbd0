// Gamma, alpha and field extraction on pixel words, and the sizes they
// refuse.
#include "KwPixelOperations.h"

#include "KwPixelCount.h"

#include "MessageTexts.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

typedef std::vector<uint32_t> Words;
typedef std::vector<std::string> Texts;

// The message list is shared by the whole process. Clearing it on both sides keeps earlier
// messages out of a test and its own out of later ones.
class PixelOperations : public ::testing::Test {
protected:
    void SetUp() override { kwGlobalMessages.clear(); }
    void TearDown() override { kwGlobalMessages.clear(); }
};

// A side of zero or less means no pixels, even for -2 x -3, whose product is positive. A count
// that does not fit an int gives -1: 46340 squared is 2147395600 and fits, 46341 squared is
// 2147488281 and does not, and 65536 x 32768 is just one above INT_MAX.
TEST(KwPixelCount, ProductOrRefusal) {
    const struct {
        int width, height, count;
    } cases[] = {
        {3, 2, 6},       {0, 5, 0},         {5, 0, 0},          {-1, 5, 0},
        {-2, -3, 0},     {INT_MAX, 1, INT_MAX}, {46340, 46340, 46340 * 46340},
        {46341, 46341, -1}, {65536, 32768, -1}, {INT_MAX, INT_MAX, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KwPixelCount(c.width, c.height), c.count) << c.width << " x " << c.height;
    }
}

// Each colour byte v becomes 255 x (v / 255)^(1 / gamma), cut down to a whole number and held to
// 0..255. Alpha is the low byte and stays as it is. With gamma 0 only a full 255 survives, and a
// NaN gamma turns the colours to 0.
TEST_F(PixelOperations, GammaCurve) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float gamma;
        uint32_t in, out;
    } cases[] = {
        {1, 0x40FF8012, 0x40FF8012},
        {2, 0x40404040, 0x7F7F7F40},  // 64 -> 127; alpha stays
        {2, 0x00FF0180, 0x00FF0F80},  // 1 -> (int)(sqrt(1/255) x 255) = 15
        {0.5f, 0x80FF00AA, 0x40FF00AA},  // 128 -> (int)(128^2 / 255) = 64
        {-1, 0x00108055, 0xFFFFFF55},  // held to the byte: alpha untouched
        {0, 0x00FF8033, 0x00FF0033},
        {nan, 0x12345678, 0x00000078},
    };
    for (const auto& c : cases) {
        uint32_t pixel = c.in;
        KwApplyGamma(&pixel, 1, 1, c.gamma);
        EXPECT_EQ(pixel, c.out) << std::hex << c.in << " gamma " << c.gamma;
    }
}

// Inversion gives 255 - alpha, so doing it twice restores the input. Scaling rounds to the nearest
// value instead of cutting off, unlike the gamma curve: 255 x 0.5 = 127.5 becomes 0x80.
TEST_F(PixelOperations, AlphaInversionAndScaling) {
    const Words in = {0x11223300, 0x112233FF, 0xAABBCC80, 0xFFFFFF01};
    Words inverted = in;
    KwInvertAlpha(inverted.data(), 2, 2);
    EXPECT_EQ(inverted, (Words{0x112233FF, 0x11223300, 0xAABBCC7F, 0xFFFFFFFE}));
    KwInvertAlpha(inverted.data(), 2, 2);
    EXPECT_EQ(inverted, in);

    const struct {
        float factor;
        Words out;
    } cases[] = {
        {1, in},
        {0, {0x11223300, 0x11223300, 0xAABBCC00, 0xFFFFFF00}},
        {0.5f, {0x11223300, 0x11223380, 0xAABBCC40, 0xFFFFFF01}},  // 127.5 and 0.5 round up
        {2, {0x11223300, 0x112233FF, 0xAABBCCFF, 0xFFFFFF02}},     // held to 255
        {-1, {0x11223300, 0x11223300, 0xAABBCC00, 0xFFFFFF00}},    // held to 0
    };
    for (const auto& c : cases) {
        // KwScaleAlpha works in place, so each factor needs a fresh copy of the input.
        Words scaled = in;
        KwScaleAlpha(scaled.data(), 4, 1, c.factor);
        EXPECT_EQ(scaled, c.out) << "factor " << c.factor;
    }
}

// One alpha below 255 is enough for a true result. The translucent pixel sits last, so the scan
// has to reach the end of the counted pixels, and no further.
TEST_F(PixelOperations, HasAlpha) {
    const Words opaque = {0x000000FF, 0x123456FF, 0xFFFFFFFF, 0x000000FF};
    Words lastTranslucent = opaque;
    lastTranslucent.back() = 0xFFFFFFFE;
    EXPECT_FALSE(KwImageHasAlpha(opaque.data(), 2, 2));
    EXPECT_TRUE(KwImageHasAlpha(lastTranslucent.data(), 2, 2));
    EXPECT_FALSE(KwImageHasAlpha(lastTranslucent.data(), 3, 1));  // the last pixel not counted
    EXPECT_FALSE(KwImageHasAlpha(lastTranslucent.data(), 0, 4));
    // Multiplied out, -2 x -2 would be 4 and would take in the translucent pixel; negative sides
    // have to count as nothing.
    EXPECT_FALSE(KwImageHasAlpha(lastTranslucent.data(), -2, -2));
}

// Row r of a 2-wide buffer holds r * 16 + column.
Words numberedRows(int height) {
    Words words;
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < 2; ++column) words.push_back(row * 16 + column);
    }
    return words;
}

// Runs the extraction with its default allocation, which makes the caller free the array with
// delete[]. Height 0 must still give an array, because a null result is turned into a word that no
// case expects.
Words extract(bool odd, int height, int* rows) {
    const Words in = numberedRows(height);
    uint32_t* out = odd ? KwExtractOddRows(rows, in.data(), 2, height)
                        : KwExtractEvenRows(rows, in.data(), 2, height);
    if (!out) return {0xDEAD};
    Words words(out, out + 2 * *rows);
    delete[] out;
    return words;
}

// Rows count from 0, so a height of 5 has odd rows 1 and 3 and even rows 0, 2 and 4. An odd height
// therefore gives one more even row than odd ones.
TEST_F(PixelOperations, OddAndEvenRows) {
    const struct {
        bool odd;
        int height, rows;
        Words words;
    } cases[] = {
        {true, 1, 0, {}},
        {false, 1, 1, {0x00, 0x01}},
        {true, 2, 1, {0x10, 0x11}},
        {false, 2, 1, {0x00, 0x01}},
        {true, 5, 2, {0x10, 0x11, 0x30, 0x31}},
        {false, 5, 3, {0x00, 0x01, 0x20, 0x21, 0x40, 0x41}},
        {true, 0, 0, {}},
    };
    for (const auto& c : cases) {
        // No case expects -1, so the row count must have been written by the call, also when it is
        // 0.
        int rows = -1;
        EXPECT_EQ(extract(c.odd, c.height, &rows), c.words) << c.odd << " " << c.height;
        EXPECT_EQ(rows, c.rows) << c.odd << " " << c.height;
    }
    EXPECT_FALSE(kwGlobalMessages.hasMessages());
}

// Hands out a buffer of its own and counts the calls.
struct CountingAllocator {
    Words buffer = Words(64, 0);
    int calls = 0;
    int lastCount = -1;
    // Static, because the extraction takes a plain function and a user pointer; the pointer
    // carries the object whose calls are counted.
    static uint32_t* allocate(int count, void* user) {
        CountingAllocator* self = static_cast<CountingAllocator*>(user);
        ++self->calls;
        self->lastCount = count;
        return self->buffer.data();
    }
    // Stands for an allocator that has run out.
    static uint32_t* refuse(int, void*) { return nullptr; }
};

// Even rows of a 2 x 4 buffer are 2 rows of 2 words, so the allocator is asked once, for 4 words.
// The result is the allocator's own buffer and must not be freed with delete[]. When the allocator
// returns null, the result is null and the row count stays unset.
TEST_F(PixelOperations, RowsComeFromTheCallersAllocator) {
    const Words in = numberedRows(4);
    CountingAllocator allocator;
    int rows = -1;
    EXPECT_EQ(KwExtractEvenRows(&rows, in.data(), 2, 4, CountingAllocator::allocate, &allocator),
              allocator.buffer.data());
    EXPECT_EQ(allocator.calls, 1);
    EXPECT_EQ(allocator.lastCount, 4);
    EXPECT_EQ(Words(allocator.buffer.begin(), allocator.buffer.begin() + 4),
              (Words{0x00, 0x01, 0x20, 0x21}));
    rows = -1;
    EXPECT_EQ(KwExtractOddRows(&rows, in.data(), 2, 4, CountingAllocator::refuse, nullptr), nullptr);
    EXPECT_EQ(rows, -1);
}

// The buffers are a single word: nothing of them may be touched.
TEST_F(PixelOperations, CountsBeyond32BitsAreRefused) {
    // 65536 x 65536 is 2^32, which is 0 when cut to 32 bits, so an unchecked product would pass
    // for an empty image instead of being refused.
    uint32_t word = 0x12345678;
    KwApplyGamma(&word, 65536, 65536, 2);
    KwInvertAlpha(&word, 65536, 65536);
    KwScaleAlpha(&word, 65536, 65536, 0.5f);
    EXPECT_FALSE(KwImageHasAlpha(&word, 65536, 65536));
    EXPECT_EQ(word, 0x12345678u);
    CountingAllocator allocator;
    int rows = -1;
    // A height of 131073 has 65536 odd rows, so the extracted words alone come to 2^32. The
    // refusal must come before the allocator is asked.
    EXPECT_EQ(KwExtractOddRows(&rows, &word, 65536, 65536 * 2 + 1, CountingAllocator::allocate,
                               &allocator),
              nullptr);
    EXPECT_EQ(allocator.calls, 0);
    // One message from each of the five calls, KwImageHasAlpha included.
    EXPECT_EQ(messagetest::globalTexts(), Texts(5, "Unable to allocate image."));
}

// -1 x -1 multiplies to 1, which would change the word. Negative sides are treated as an empty
// image: unlike an oversized count, they leave no message.
TEST_F(PixelOperations, NegativeSidesAreNoPixels) {
    uint32_t word = 0x12345678;
    KwApplyGamma(&word, -1, -1, 2);
    KwInvertAlpha(&word, -1, -1);
    KwScaleAlpha(&word, -1, -1, 0);
    EXPECT_EQ(word, 0x12345678u);
    CountingAllocator allocator;
    int rows = -1;
    // One negative side is enough, in either place, to give null without asking the allocator.
    EXPECT_EQ(KwExtractEvenRows(&rows, &word, -1, 2, CountingAllocator::allocate, &allocator),
              nullptr);
    EXPECT_EQ(KwExtractEvenRows(&rows, &word, 1, -2, CountingAllocator::allocate, &allocator),
              nullptr);
    EXPECT_EQ(allocator.calls, 0);
    EXPECT_FALSE(kwGlobalMessages.hasMessages());
}

}  // namespace
