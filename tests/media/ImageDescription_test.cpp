// Image descriptions: their windows and defaults, channel names, byte
// counts with their overflow rules, and the attribute list.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ImageDescription.h"

namespace {

// The value of a text attribute is a pointer to the characters, so data() leads to that pointer
// and not to the text. Use it only on attributes of a string type, and only while the caller's
// characters exist.
const char* textOf(const ImageAttribute& attribute) {
    const char* text = nullptr;
    std::memcpy(&text, attribute.data(), sizeof text);
    return text;
}

TEST(ImageDescription, DefaultConstructor) {
    // An empty description has no width and no channels, yet its depth and tile depth are 1 while
    // the display depth is 0. An index of -1 says that there is no alpha or z channel.
    const ImageDescription d(DataType(DataType::UInt16, 1, 0, 0));
    EXPECT_EQ(d.width, 0);
    EXPECT_EQ(d.depth, 1);
    EXPECT_EQ(d.displayDepth, 0);
    EXPECT_EQ(d.tileWidth, 0);
    EXPECT_EQ(d.tileDepth, 1);
    EXPECT_EQ(d.channels, 0);
    EXPECT_EQ(d.format.base, DataType::UInt16);
    EXPECT_TRUE(d.channelNames.empty());
    EXPECT_EQ(d.alphaChannel, -1);
    EXPECT_EQ(d.zChannel, -1);
}

TEST(ImageDescription, SizedConstructorSetsWindowsAndNames) {
    const ImageDescription d(640, 480, 4, DataType(DataType::UInt8));
    EXPECT_EQ(d.x, 0);
    EXPECT_EQ(d.width, 640);
    EXPECT_EQ(d.height, 480);
    EXPECT_EQ(d.depth, 1);
    EXPECT_EQ(d.displayX, 0);
    EXPECT_EQ(d.displayWidth, 640);
    EXPECT_EQ(d.displayHeight, 480);
    EXPECT_EQ(d.displayDepth, 1);
    EXPECT_EQ(d.tileWidth, 0);
    EXPECT_EQ(d.tileHeight, 0);
    EXPECT_EQ(d.tileDepth, 1);
    EXPECT_EQ(d.channels, 4);
    // Four channels get the names R, G, B and A, so alpha is the last index, 3. No default name
    // stands for depth, which leaves zChannel at -1.
    EXPECT_EQ(d.alphaChannel, 3);
    EXPECT_EQ(d.zChannel, -1);
}

TEST(ImageDescription, DefaultChannelNames) {
    struct Case {
        int channels;
        std::vector<std::string> names;
        int alpha;
    };
    // Zero or fewer channels give no names. A single channel is called "A" but does not count as
    // alpha, so its index stays -1. From the fifth channel on, the name is built from the
    // zero-based index: six channels end in "channel4" and "channel5".
    const Case cases[] = {
        {-2, {}, -1},
        {0, {}, -1},
        {1, {"A"}, -1},
        {2, {"I", "A"}, 1},
        {3, {"R", "G", "B"}, -1},
        {4, {"R", "G", "B", "A"}, 3},
        {6, {"R", "G", "B", "A", "channel4", "channel5"}, 3},
    };
    for (const Case& c : cases) {
        // Starting from six channels with a z channel set means that the names and both indexes
        // hold old values. The call must replace them all, even where the new count is 0 or
        // negative.
        ImageDescription d(1, 1, 6, DataType(DataType::UInt8));
        d.zChannel = 2;
        d.channels = c.channels;
        d.setDefaultChannelNames();
        EXPECT_EQ(d.channelNames, c.names) << c.channels;
        EXPECT_EQ(d.alphaChannel, c.alpha) << c.channels;
        EXPECT_EQ(d.zChannel, -1) << c.channels;
    }
}

TEST(ImageDescription, PixelAndImageBytes) {
    ImageDescription d(3, 2, 3, DataType(DataType::UInt16));
    // Three channels of 2 bytes make 6 bytes a pixel, and 3 x 2 pixels make 36 for the image.
    EXPECT_EQ(d.pixelBytes(false), 6u);
    EXPECT_EQ(d.imageBytes(false), 36u);

    // Four formats for three channels: the sum is 1 + 4 + 8 = 13, and the last Double is left out.
    // With false the list is ignored and the common format counts, again 3 x 2 = 6.
    d.channelFormats = {DataType(DataType::UInt8), DataType(DataType::Float),
                        DataType(DataType::Double), DataType(DataType::Double)};
    EXPECT_EQ(d.pixelBytes(true), 1u + 4 + 8);  // only the first `channels` entries
    EXPECT_EQ(d.pixelBytes(false), 6u);
    d.channels = 0;
    EXPECT_EQ(d.pixelBytes(true), 0u);
    // A negative channel count is taken as none and does not wrap to a huge unsigned size.
    d.channels = -1;
    EXPECT_EQ(d.pixelBytes(false), 0u);
}

TEST(ImageDescription, PixelBytesBeyond32BitsAreCut) {
    // Two channels of 255 x 0x7FFFFFFF doubles need far more than 32 bits, so the result stops at
    // the largest 32-bit value. The second case, 0xFFFFFFFE, just fits and must come back exact.
    ImageDescription d(1, 1, 2, DataType(DataType::Double, 255, 0, 0x7FFFFFFF));
    EXPECT_EQ(d.pixelBytes(false), 0xFFFFFFFFu);
    d.format = DataType(DataType::UInt8, 1, 0, 0x7FFFFFFF);  // 2 x 0x7FFFFFFF = 0xFFFFFFFE
    EXPECT_EQ(d.pixelBytes(false), 0xFFFFFFFEu);
}

TEST(ImageDescription, PixelCount) {
    struct Case {
        int width, height, depth;
        uint64_t count;
    };
    // A negative size in any direction gives 0. The square of 0x7FFFFFFF is 2^62 - 2^32 + 1, which
    // still fits in 64 bits, while eight times that does not and gives UINT64_MAX.
    const Case cases[] = {
        {4, 3, 1, 12},
        {4, 3, 0, 12},  // a depth of 0 or 1 counts once
        {4, 3, 5, 60},
        {4, -1, 1, 0},
        {-4, 3, 1, 0},
        {4, 3, -1, 0},
        {0x7FFFFFFF, 0x7FFFFFFF, 1, 0x3FFFFFFF00000001ULL},
        {0x7FFFFFFF, 0x7FFFFFFF, 8, UINT64_MAX},  // overflow sets all bits
    };
    for (const Case& c : cases) {
        ImageDescription d(c.width, c.height, 3, DataType(DataType::UInt8));
        // The constructor takes only width and height, so the depth is set afterwards.
        d.depth = c.depth;
        EXPECT_EQ(d.pixelCount(), c.count) << c.width << "x" << c.height << "x" << c.depth;
    }
}

TEST(ImageDescription, ImageBytesOverflowSetsAllBits) {
    // About 2^62 pixels of 4 x 8 = 32 bytes come to about 2^67 bytes. The overflow here is in the
    // step from pixels to bytes, as the pixel count alone would fit.
    const ImageDescription d(0x7FFFFFFF, 0x7FFFFFFF, 4, DataType(DataType::Double));
    EXPECT_EQ(d.imageBytes(false), UINT64_MAX);
}

TEST(ImageDescription, SetAttributeReplacesWithoutRegardToCase) {
    ImageDescription d;
    const char* first = "Alice";
    const char* second = "Bob";
    const char* third = "Carol";
    d.setAttribute("Artist", kTypeString, &first);
    d.setAttribute("DateTime", kTypeString, &first);
    // The same name again replaces the value in its place, so the list stays at two entries and
    // "Artist" keeps index 0.
    d.setAttribute("Artist", kTypeString, &second);
    ASSERT_EQ(d.attributes.size(), 2u);
    EXPECT_STREQ(textOf(d.attributes[0]), "Bob");

    // A name that differs only in case finds the same entry, and the entry takes over the new
    // spelling.
    d.setAttribute("artist", kTypeString, &third);
    ASSERT_EQ(d.attributes.size(), 2u);
    EXPECT_EQ(d.attributes[0].name, "artist");  // still first in the list
    EXPECT_STREQ(textOf(d.attributes[0]), "Carol");
    EXPECT_EQ(d.attributes[0].count, 1);
}

TEST(ImageDescription, FindAttributeByNameAndType) {
    ImageDescription d;
    const int32_t number = 7;
    d.setAttribute("Orientation", kTypeInt, &number);
    // The name matches but the type does not, so nothing is found. A default DataType, as in the
    // next call, accepts an entry of another type.
    EXPECT_EQ(d.findAttribute("Orientation", kTypeString, true), nullptr);
    EXPECT_NE(d.findAttribute("Orientation", DataType(), true), nullptr);
    EXPECT_NE(d.findAttribute("Orientation", kTypeInt, true), nullptr);
    // The last argument decides whether case matters: true refuses "orientation", false finds it.
    // The whole name has to match in either case, so "Orient" finds nothing.
    EXPECT_EQ(d.findAttribute("orientation", kTypeInt, true), nullptr);
    EXPECT_NE(d.findAttribute("orientation", kTypeInt, false), nullptr);
    EXPECT_EQ(d.findAttribute("Orient", DataType(), true), nullptr);
    // The reserved byte takes no part in the match.
    DataType marked = kTypeInt;
    marked.reserved = 9;
    EXPECT_NE(d.findAttribute("Orientation", marked, true), nullptr);
    // Lookup must also work through a constant reference.
    const ImageDescription& constant = d;
    EXPECT_NE(constant.findAttribute("Orientation", kTypeInt, true), nullptr);
}

TEST(ImageDescription, TextAttributeKeepsTheAddressItWasGiven) {
    char text[] = "Alice";
    const char* address = text;
    ImageDescription d;
    d.setAttribute("Artist", kTypeString, &address);
    // Only the pointer is stored, so a change in the caller's array shows through the attribute.
    // Whoever sets a text attribute must keep the characters alive.
    text[0] = 'M';
    EXPECT_STREQ(textOf(d.attributes[0]), "Mlice");
}

TEST(ImageDescription, CopiesOwnTheirAttributeStorage) {
    std::vector<float> matrix(16, 2.0f);
    // On the heap, so that it is gone before the copies are read. A copy that still pointed into
    // its storage would then read freed memory.
    ImageDescription* original = new ImageDescription(2, 2, 3, DataType(DataType::UInt8));
    original->setAttribute("worldToCamera", kTypeMatrix44, matrix.data());
    ASSERT_TRUE(original->attributes[0].owned);

    ImageDescription copy = *original;
    ImageDescription assigned;
    assigned = *original;
    delete original;

    for (const ImageDescription* d : {&copy, &assigned}) {
        ASSERT_EQ(d->attributes.size(), 1u);
        std::vector<float> stored(16);
        std::memcpy(stored.data(), d->attributes[0].data(), 64);
        EXPECT_EQ(stored, matrix);
        EXPECT_EQ(d->channelNames, (std::vector<std::string>{"R", "G", "B"}));
    }
    // The two copies must not share a block with each other either.
    EXPECT_NE(copy.attributes[0].data(), assigned.attributes[0].data());
}

}  // namespace
