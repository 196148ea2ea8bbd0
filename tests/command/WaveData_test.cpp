// Finding the samples inside an in-memory WAVE file.
#include <gtest/gtest.h>

#include <string>

#include "WaveData.h"

namespace {

// RIFF sizes are stored low byte first: 100 becomes 64 00 00 00.
std::string le32(uint32_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
}

// A chunk with an odd body is padded to an even length, but its size field does not count the pad
// byte. A three-byte body takes 8 + 3 + 1 = 12 bytes.
std::string chunk(const std::string& id, const std::string& body) {
    std::string bytes = id + le32(static_cast<uint32_t>(body.size())) + body;
    if (body.size() % 2) bytes += '\0';
    return bytes;
}

// The size covers the four letters of WAVE and the chunks, but not the first eight bytes.
std::string riff(const std::string& chunks) { return "RIFF" + le32(4 + chunks.size()) + "WAVE" + chunks; }

const std::string kFmt = chunk("fmt ", std::string(16, '\x01'));

}  // namespace

TEST(WaveData, FindsTheDataChunkWhereverItStands) {
    struct Case {
        const char* name;
        std::string file;
        long offset;  // -1: not found
        long length;
    };
    // The samples start at 12 + 24 + 8 = 44 in the plain file, and the padded LIST chunk moves
    // them on by 12 to 56.
    const Case cases[] = {
        {"plain 44-byte header", riff(kFmt + chunk("data", "ABCD")), 44, 4},
        {"a chunk of odd size before the data", riff(kFmt + chunk("LIST", "xyz") + chunk("data", "ABCDEF")), 56, 6},
        {"data cut short: only what is there", riff(kFmt) + "data" + le32(100) + "AB", 44, 2},
        {"no data chunk", riff(kFmt), -1, 0},
        {"not a WAVE file", "RIFF" + le32(8) + "AVI " + chunk("data", "AB"), -1, 0},
        {"too short for a header", "RIFF", -1, 0},
        {"a chunk size that points past the end", riff(kFmt + "JUNK" + le32(0xFFFFFFF0u)), -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = c.file;
        KwByteBuffer wave{&bytes[0], &bytes[0] + bytes.size()};
        // Starts at -1, which no case expects, so that a length left unset is noticed.
        long length = -1;
        const char* data = KwWaveDataStart(wave, &length);
        if (c.offset < 0) {
            EXPECT_EQ(data, nullptr);
        } else {
            ASSERT_NE(data, nullptr);
            EXPECT_EQ(data - wave.begin, c.offset);
            EXPECT_EQ(length, c.length);
        }
    }
    KwByteBuffer empty{nullptr, nullptr};
    long length = 0;
    EXPECT_EQ(KwWaveDataStart(empty, &length), nullptr);
}
