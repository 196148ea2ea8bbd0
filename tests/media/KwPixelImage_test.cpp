// Quarter and half turns of a pixel image.
#include "KwPixelImage.h"

#include "MessageTexts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

typedef std::vector<uint32_t> Words;

// Owns the arrays that the turns hand out.
struct Picture {
    int width = 0, height = 0;
    Words words;
};

// Turns a private copy of the words, since the image takes a writable pointer. The array that
// rotateInto hands out belongs to the caller, so it is copied into the Picture and freed here. A
// turn that gives no pixels comes back with empty words.
Picture turned(const Picture& source, int kind) {
    Words copy = source.words;
    KwPixelImage image;
    image.width = source.width;
    image.height = source.height;
    image.pixels = copy.data();
    KwPixelImage destination;
    image.rotateInto(&destination, kind);
    Picture out{destination.width, destination.height, {}};
    if (destination.pixels) {
        out.words.assign(destination.pixels, destination.pixels + destination.width * destination.height);
        delete[] destination.pixels;
    }
    return out;
}

// Compares the sides as well as the words: a 2 x 3 and a 3 x 2 picture can hold the same words in
// the same order.
bool operator==(const Picture& a, const Picture& b) {
    return a.width == b.width && a.height == b.height && a.words == b.words;
}

// Lets gtest print a Picture when a comparison fails. The sides go out before std::hex is set, so
// only the words are in hexadecimal.
std::ostream& operator<<(std::ostream& out, const Picture& p) {
    out << p.width << " x " << p.height << ":" << std::hex;
    for (uint32_t w : p.words) out << " " << w;
    return out;
}

// 3 wide, 2 high: the first row (the bottom one) is a b c.
const Picture source{3, 2, {0xA, 0xB, 0xC, 0xD, 0xE, 0xF}};

// The sides differ so that a quarter turn must swap them. For kind 1, d at (0, 1) goes to column 2
// - 1 - 1 = 0 of row 0 and a at (0, 0) to column 1 of row 0, so the result begins d a.
TEST(KwPixelImage, EachTurnPlacesEveryPixel) {
    const struct {
        int kind;
        Picture expected;
    } cases[] = {
        // (x, y) -> column H - 1 - y of row x
        {1, {2, 3, {0xD, 0xA, 0xE, 0xB, 0xF, 0xC}}},
        // (x, y) -> column y of row W - 1 - x
        {2, {2, 3, {0xC, 0xF, 0xB, 0xE, 0xA, 0xD}}},
        // (x, y) -> column W - 1 - x of row H - 1 - y
        {3, {3, 2, {0xF, 0xE, 0xD, 0xC, 0xB, 0xA}}},
    };
    for (const auto& c : cases) EXPECT_EQ(turned(source, c.kind), c.expected) << "kind " << c.kind;
}

// Kinds 1 and 2 are opposite quarter turns, kind 3 the half turn. Each kind is also checked
// through its own sum: two halves or four quarters make a full turn, and two quarters of kind 1
// equal kind 3.
TEST(KwPixelImage, TurnsUndoEachOther) {
    EXPECT_EQ(turned(turned(source, 1), 2), source);
    EXPECT_EQ(turned(turned(source, 2), 1), source);
    EXPECT_EQ(turned(turned(source, 3), 3), source);
    EXPECT_EQ(turned(turned(turned(turned(source, 1), 1), 1), 1), source);
    EXPECT_EQ(turned(turned(turned(turned(source, 2), 2), 2), 2), source);
    EXPECT_EQ(turned(turned(source, 1), 1), turned(source, 3));
}

TEST(KwPixelImage, WhatIsNotTurnedLeavesTheDestinationAlone) {
    kwGlobalMessages.clear();
    // One word stands behind every claimed size, so a case that went on to read pixels would run
    // past it.
    uint32_t word = 7;
    const struct {
        const char* what;
        KwPixelImage image;
        int kind;
        bool refused;  // with the allocation message
    } cases[] = {
        {"kind 0", {3, 2, &word}, 0, false},
        {"kind 4", {3, 2, &word}, 4, false},
        {"no pixels", {3, 2, nullptr}, 1, false},
        {"no size", {0, 2, &word}, 1, false},
        {"beyond 32 bits", {65536, 65536, &word}, 3, true},
    };
    for (const auto& c : cases) {
        KwPixelImage destination;
        // A marker: a call that wrote its sizes before finding out that it cannot turn would
        // overwrite the 9.
        destination.width = 9;
        c.image.rotateInto(&destination, c.kind);
        EXPECT_EQ(destination.width, 9) << c.what;
        EXPECT_EQ(destination.pixels, nullptr) << c.what;
        EXPECT_EQ(messagetest::globalTexts(),
                  c.refused ? std::vector<std::string>{"Unable to allocate image."}
                            : std::vector<std::string>{})
            << c.what;
        // The message list is global, so one case's refusal would otherwise show up in the next
        // case.
        kwGlobalMessages.clear();
    }
}

}  // namespace
