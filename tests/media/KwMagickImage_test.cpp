// ImageMagick images built from pixel words and read back as byte planes.
#include "KwMagickImage.h"

#include "KwMagickSession.h"

#include <magick/MagickCore.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

typedef std::vector<uint16_t> Plane;

const uint32_t twoRows[4] = {
    0x11223344, 0x55667788,  // first row of the buffer
    0x99AABBCC, 0xDDEEFF00,  // second row
};

struct Planes {
    Plane red = Plane(4), green = Plane(4), blue = Plane(4), alpha = Plane(4);
};

TEST(KwMagickImage, FlipDecidesWhichRowComesFirst) {
    KwMagickSession session;
    struct Case {
        bool flip;
        Planes expected;  // top row first
    } cases[] = {
        {true,
         {{0x99, 0xDD, 0x11, 0x55}, {0xAA, 0xEE, 0x22, 0x66}, {0xBB, 0xFF, 0x33, 0x77},
          {0xCC, 0x00, 0x44, 0x88}}},
        {false,
         {{0x11, 0x55, 0x99, 0xDD}, {0x22, 0x66, 0xAA, 0xEE}, {0x33, 0x77, 0xBB, 0xFF},
          {0x44, 0x88, 0xCC, 0x00}}},
    };
    for (const Case& c : cases) {
        Image* image = KwConstituteImage(2, 2, twoRows, c.flip);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->columns, 2u);
        Planes got;
        ASSERT_TRUE(KwImageToBytePlanes(image, got.red.data(), got.green.data(), got.blue.data(),
                                        got.alpha.data()));
        EXPECT_EQ(got.red, c.expected.red) << c.flip;
        EXPECT_EQ(got.green, c.expected.green) << c.flip;
        EXPECT_EQ(got.blue, c.expected.blue) << c.flip;
        EXPECT_EQ(got.alpha, c.expected.alpha) << c.flip;
        DestroyImage(image);
    }
}

TEST(KwMagickImage, PlanesTakeTheHighByteUnrounded) {
    KwMagickSession session;
    const uint16_t samples[4] = {0x12FF, 0x3480, 0x567F, 0x0080};  // red, green, blue, alpha
    ExceptionInfo* exception = AcquireExceptionInfo();
    Image* image = ConstituteImage(1, 1, "RGBA", ShortPixel, samples, exception);
    DestroyExceptionInfo(exception);
    ASSERT_NE(image, nullptr);
    uint16_t red = 0, alpha = 0;
    ASSERT_TRUE(KwImageToBytePlanes(image, &red, nullptr, nullptr, &alpha));
    EXPECT_EQ(red, 0x12);
    // opacity is 0xFFFF - 0x0080, whose high byte 0xFF leaves alpha 0
    EXPECT_EQ(alpha, 0);
    DestroyImage(image);
}

TEST(KwMagickImage, SizesWithoutAnImageGiveNull) {
    KwMagickSession session;
    const struct {
        int width, height;
    } cases[] = {{0, 1}, {1, 0}, {-1, 4}, {-2, -2}, {65536, 65536}, {46341, 46341}};
    for (const auto& c : cases) {
        // Nothing of the buffer is read: it is far smaller than the size.
        EXPECT_EQ(KwConstituteImage(c.width, c.height, twoRows, true), nullptr)
            << c.width << " x " << c.height;
    }
}

}  // namespace
