// Field encodings: every writer's bytes and every reader's value.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "QtTestFile.h"

using qttest::hex;
using qttest::QtTestFile;

namespace {

// Pins down the encoding of the basic fields by writing values to an empty file and comparing its
// bytes, and by reading known bytes back as values. Tables of lambdas let functions with different
// value types run through one loop. The remaining tests cover counted strings, four-letter codes,
// the clock and saturating arithmetic, which don't fit those tables.
struct EncodingCase {
    const char* name;
    std::function<int(quicktime_movie_file*)> write;
    std::string bytes;
};

TEST(Fields, WritersProduceBigEndianBytes)
{
    // Integers too large for their field lose their high bits and the write still returns 1, so
    // 0x12345 becomes 23 45. Fixed-point values are scaled by 65536 or 256: 72.0 gives 0x00480000,
    // and 0.996094 * 256 is just over 255, giving 00 FF. 44100 needs an unsigned whole part, as it
    // is above 32767. NaN has no integer value and is written as 0.
    const EncodingCase cases[] = {
        {"byte low 8 bits", [](auto f) { return quicktime_put_byte(f, 0x1FF); }, hex("FF")},
        {"u16", [](auto f) { return quicktime_put_u16(f, 0x1234); }, hex("12 34")},
        {"u16 low 16 bits", [](auto f) { return quicktime_put_u16(f, 0x12345); }, hex("23 45")},
        {"u24", [](auto f) { return quicktime_put_u24(f, 15); }, hex("00 00 0F")},
        {"u32", [](auto f) { return quicktime_put_u32(f, 1000); }, hex("00 00 03 E8")},
        {"u32 low 32 bits", [](auto f) { return quicktime_put_u32(f, 0x100000002LL); }, hex("00 00 00 02")},
        {"u64", [](auto f) { return quicktime_put_u64(f, 0x0102030405060708LL); },
         hex("01 02 03 04 05 06 07 08")},
        {"fixed32 1.0", [](auto f) { return quicktime_put_fixed32(f, 1.0f); }, hex("00 01 00 00")},
        {"fixed32 72.0", [](auto f) { return quicktime_put_fixed32(f, 72.0f); }, hex("00 48 00 00")},
        {"fixed32 16384.0", [](auto f) { return quicktime_put_fixed32(f, 16384.0f); }, hex("40 00 00 00")},
        {"fixed32 44100", [](auto f) { return quicktime_put_fixed32(f, 44100.0f); }, hex("AC 44 00 00")},
        {"fixed32 1.5", [](auto f) { return quicktime_put_fixed32(f, 1.5f); }, hex("00 01 80 00")},
        {"fixed32 NaN", [](auto f) { return quicktime_put_fixed32(f, NAN); }, hex("00 00 00 00")},
        {"fixed16 1.0", [](auto f) { return quicktime_put_fixed16(f, 1.0f); }, hex("01 00")},
        {"fixed16 volume", [](auto f) { return quicktime_put_fixed16(f, 0.996094f); }, hex("00 FF")},
        {"code", [](auto f) { return quicktime_put_code(f, "mdat"); }, "mdat"},
        {"counted string", [](auto f) { return quicktime_put_counted_string(f, "abc"); }, hex("03") + "abc"},
        {"empty counted string", [](auto f) { return quicktime_put_counted_string(f, ""); }, hex("00")},
        {"long counted string cut to 255",
         [](auto f) { return quicktime_put_counted_string(f, std::string(300, 'x').c_str()); },
         hex("FF") + std::string(255, 'x')},
    };
    for (const auto& c : cases) {
        // A new file per case keeps the bytes of one writer out of the next comparison.
        QtTestFile movie;
        EXPECT_EQ(c.write(movie.file()), 1) << c.name;
        EXPECT_EQ(movie.bytes(), c.bytes) << c.name;
    }
}

struct DecodingCase {
    const char* name;
    std::string bytes;
    // Double is the common result type because it holds the values in this table exactly,
    // including 4294967296.
    std::function<double(quicktime_movie_file*)> read;
    double value;
};

TEST(Fields, ReadersDecodeBigEndianBytes)
{
    // The single byte is signed, so FF reads as -1, while the wider integers are unsigned. A field
    // cut short reads as 0 and not as the part that was there: 12 34 does not turn into
    // 0x12340000.
    const DecodingCase cases[] = {
        {"byte is signed", hex("FF"), [](auto f) { return quicktime_get_byte(f); }, -1},
        {"u16", hex("FF FE"), [](auto f) { return quicktime_get_u16(f); }, 65534},
        {"u24", hex("01 00 00"), [](auto f) { return quicktime_get_u24(f); }, 65536},
        {"u32 is never negative", hex("FF FF FF FF"), [](auto f) { return quicktime_get_u32(f); }, 4294967295.0},
        {"offset32", hex("80 00 00 00"), [](auto f) { return quicktime_get_offset32(f); }, 2147483648.0},
        {"u64", hex("00 00 00 01 00 00 00 00"), [](auto f) { return quicktime_get_u64(f); }, 4294967296.0},
        {"fixed32 whole", hex("00 FF 00 00"), [](auto f) { return quicktime_get_fixed32(f); }, 255.0},
        {"fixed32 fraction", hex("00 01 80 00"), [](auto f) { return quicktime_get_fixed32(f); }, 1.5},
        {"fixed32 high", hex("FF FF 00 00"), [](auto f) { return quicktime_get_fixed32(f); }, 65535.0},
        {"fixed16", hex("00 FF"), [](auto f) { return quicktime_get_fixed16(f); }, 255.0 / 256.0},
        {"fixed16 whole", hex("48 00"), [](auto f) { return quicktime_get_fixed16(f); }, 72.0},
        // Cut-short reads give zero-filled fields.
        {"u32 past the end", hex("12 34"), [](auto f) { return quicktime_get_u32(f); }, 0},
        {"u64 of an empty file", "", [](auto f) { return quicktime_get_u64(f); }, 0},
    };
    for (const auto& c : cases) {
        QtTestFile movie(c.bytes);
        EXPECT_DOUBLE_EQ(c.read(movie.file()), c.value) << c.name;
    }
}

TEST(Fields, CountedStringLengthIsAnUnsignedByte)
{
    // 0xC8 is 200, but would be -56 in a signed char.
    QtTestFile movie(hex("C8") + std::string(200, 'q') + "next");
    // The longest string is 255 characters, so 256 bytes leave room for the terminator.
    char text[256];
    quicktime_get_counted_string(movie.file(), text);
    EXPECT_EQ(std::string(text), std::string(200, 'q'));
    // One length byte and 200 characters are consumed, leaving the position at "next".
    EXPECT_EQ(quicktime_tell(movie.file()), 201);
}

TEST(Fields, CountedStringCutShortIsZeroFilled)
{
    QtTestFile movie(hex("05") + "ab");
    char text[256];
    // Filling the buffer first makes sure the empty result comes from the call and not from memory
    // that happened to be zero. The two letters present are dropped along with the missing three.
    memset(text, 'z', sizeof text);
    quicktime_get_counted_string(movie.file(), text);
    EXPECT_EQ(std::string(text), "");
}

TEST(Fields, CodesAndClock)
{
    char code[4];
    // Exactly four bytes may be copied, with no terminator, because the buffer has no room for
    // more.
    quicktime_copy_code(code, "jpegXX");
    EXPECT_TRUE(quicktime_codes_equal(code, "jpeg"));
    EXPECT_FALSE(quicktime_codes_equal(code, "jpeG"));

    // Seconds since 1904: the Unix epoch is 2082844800 seconds later.
    uint64_t now = static_cast<uint64_t>(time(nullptr));
    // The clock is read after the time above, so it cannot be earlier than that time plus the
    // offset. The 5 seconds allow for a slow run.
    uint64_t mac = quicktime_mac_time();
    EXPECT_GE(mac, now + 2082844800u);
    EXPECT_LE(mac, now + 2082844800u + 5);

    testing::internal::CaptureStdout();
    // The length is passed in, so a code longer than four characters prints in full.
    quicktime_print_code("   reserved2 ", "abcdefgh", 8);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "   reserved2 abcdefgh\n");
}

TEST(Fields, SaturatingArithmeticStopsAtTheRangeEnds)
{
    // Results out of range stop at the nearer limit. INT64_MIN * -1 would be one more than
    // INT64_MAX, so it gives INT64_MAX. The last two rows multiply values of about 2^34, which
    // overflows although neither factor is near the limit; opposite signs send the result to
    // INT64_MIN.
    const struct {
        int64_t a, b, sum, product;
    } cases[] = {
        {2, 3, 5, 6},
        {-2, 3, 1, -6},
        {INT64_MAX, 1, INT64_MAX, INT64_MAX},
        {INT64_MIN, -1, INT64_MIN, INT64_MAX},
        {0xFFFFFFFFLL * 3, 0xFFFFFFFFLL * 5, 0xFFFFFFFFLL * 8, INT64_MAX},
        {-0xFFFFFFFFLL * 3, 0xFFFFFFFFLL * 5, 0xFFFFFFFFLL * 2, INT64_MIN},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(quicktime_saturating_add(c.a, c.b), c.sum) << c.a << " + " << c.b;
        EXPECT_EQ(quicktime_saturating_mul(c.a, c.b), c.product) << c.a << " * " << c.b;
    }
}

}  // namespace
