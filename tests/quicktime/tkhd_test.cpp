// The track header "tkhd" and the display matrix.
#include <gtest/gtest.h>

#include "QtTestFile.h"
#include "qt_tkhd.h"

using qttest::hex;
using qttest::QtTestFile;

namespace {

// The defaults take the time from the clock, so the fixed times must be set after them for the
// bytes to be comparable. Both times have the top bit set, which would show if they were treated
// as signed 32-bit values.
quicktime_tkhd_record newTrackHeader()
{
    quicktime_tkhd_record tkhd{};
    quicktime_tkhd_defaults(&tkhd);
    tkhd.creation_time = 0xE0000001u;
    tkhd.modification_time = 0xE0000002u;
    tkhd.track_id = 1;
    tkhd.duration = 6000;
    return tkhd;
}

// Nine 32-bit fields in rows of three: 00 01 00 00 is 1.0 in 16.16, and the last, 40 00 00 00,
// reads as 16384.0 on the same scale, which is how the matrix prints below.
const std::string matrixBytes = hex("00 01 00 00  00 00 00 00  00 00 00 00"
                                    "00 00 00 00  00 01 00 00  00 00 00 00"
                                    "00 00 00 00  00 00 00 00  40 00 00 00");

// Builds the whole 92-byte atom from the values of newTrackHeader; only volume, width and height
// differ between video and sound, so the caller passes them already encoded, 2, 4 and 4 bytes
// long.
std::string trackHeaderBytes(const std::string& volume, const std::string& width, const std::string& height)
{
    return hex("00 00 00 5C") + "tkhd" +  // size 92, type
           hex("00") + hex("00 00 0F") +   // version, flags
           hex("E0 00 00 01") +            // creation time
           hex("E0 00 00 02") +            // modification time
           hex("00 00 00 01") +            // track id
           hex("00 00 00 00") +            // reserved1
           hex("00 00 17 70") +            // duration 6000
           std::string(8, 0) +             // reserved2
           hex("00 00") + hex("00 00") +   // layer, alternate group
           volume +                        // volume 8.8
           hex("00 00") +                  // reserved3
           matrixBytes + width + height;   // matrix, width and height 16.16
}

TEST(TrackHeader, VideoTrackBytes)
{
    QtTestFile movie;
    quicktime_tkhd_record tkhd = newTrackHeader();
    // Preparing for video silences the volume and sets the size; in 16.16 the whole part fills the
    // upper two bytes, so 640 becomes 02 80 00 00.
    quicktime_tkhd_prepare_video(movie.file(), &tkhd, 640, 480);
    EXPECT_EQ(quicktime_tkhd_emit(movie.file(), &tkhd), 0);
    EXPECT_EQ(movie.bytes(), trackHeaderBytes(hex("00 00"), hex("02 80 00 00"), hex("01 E0 00 00")));
}

TEST(TrackHeader, SoundTrackBytes)
{
    QtTestFile movie;
    quicktime_tkhd_record tkhd = newTrackHeader();
    // No preparation is needed for sound: the defaults already give zero width and height and the
    // volume 00 FF, which is 255/256.
    quicktime_tkhd_emit(movie.file(), &tkhd);
    EXPECT_EQ(movie.bytes(), trackHeaderBytes(hex("00 FF"), hex("00 00 00 00"), hex("00 00 00 00")));
}

TEST(TrackHeader, DefaultsTakeTheClock)
{
    // Read before the defaults are taken, so the creation time can only be equal or later.
    uint64_t before = quicktime_mac_time();
    quicktime_tkhd_record tkhd{};
    // Set before the call to show that the defaults leave the track id alone.
    tkhd.track_id = 7;
    quicktime_tkhd_defaults(&tkhd);
    EXPECT_GE(tkhd.creation_time, before);
    EXPECT_GE(tkhd.modification_time, tkhd.creation_time);
    EXPECT_EQ(tkhd.track_id, 7);
    EXPECT_EQ(tkhd.flags, 15);
}

TEST(TrackHeader, ParseOfEmitRoundTrips)
{
    QtTestFile movie;
    quicktime_tkhd_record written = newTrackHeader();
    quicktime_tkhd_prepare_video(movie.file(), &written, 320, 240);
    // Exactly 8 bytes without a terminator; reserved bytes have to survive the round trip too, not
    // be zeroed.
    memcpy(written.reserved2, "abcdefgh", 8);
    written.layer = 2;
    written.alternate_group = 3;
    // 0.5 is exact both as a float and in fixed point, so the matrix can be compared for equality
    // afterwards.
    written.matrix[2] = 0.5f;
    quicktime_tkhd_emit(movie.file(), &written);

    // The parser expects the atom header to have been read already and continues after it, so the
    // file goes back to the start and the header is read first.
    movie.rewind();
    quicktime_atom_header header = movie.readAtom();
    quicktime_tkhd_record read{};
    ASSERT_EQ(quicktime_tkhd_parse(movie.file(), &read, &header), 0);
    // The parse must end at the atom's end, 92, where the next atom would begin.
    EXPECT_EQ(quicktime_tell(movie.file()), 92);
    EXPECT_EQ(read.flags, 15);
    EXPECT_EQ(read.creation_time, written.creation_time);
    EXPECT_EQ(read.modification_time, written.modification_time);
    EXPECT_EQ(read.track_id, 1);
    EXPECT_EQ(read.duration, 6000);
    EXPECT_EQ(std::string(read.reserved2, 8), "abcdefgh");
    EXPECT_EQ(read.layer, 2);
    EXPECT_EQ(read.alternate_group, 3);
    EXPECT_EQ(read.volume, 0.0f);
    for (int i = 0; i < 9; i++) EXPECT_EQ(read.matrix[i], written.matrix[i]) << i;
    EXPECT_EQ(read.track_width, 320.0f);
    EXPECT_EQ(read.track_height, 240.0f);
}

TEST(TrackHeader, LongerHeaderIsSkippedToItsEnd)
{
    std::string bytes = trackHeaderBytes(hex("00 FF"), hex("00 00 00 00"), hex("00 00 00 00"));
    // Byte 3 is the lowest byte of the big-endian size, so this raises 92 to 104 to cover the 12
    // filler bytes added next.
    bytes[3] = 104;
    bytes += std::string(12, 'v') + hex("00 00 00 08") + "next";
    QtTestFile movie(bytes);
    quicktime_atom_header header = movie.readAtom();
    quicktime_tkhd_record tkhd{};
    EXPECT_EQ(quicktime_tkhd_parse(movie.file(), &tkhd, &header), 0);
    // The position is the start of "next": the parser goes to the end the header declares, not to
    // where its known fields stop.
    EXPECT_EQ(quicktime_tell(movie.file()), 104);
}

TEST(TrackHeader, ShortHeaderIsMalformed)
{
    // The file holds 100 bytes, enough for a full header, but the atom declares 16. The refusal
    // must therefore come from the declared size and not from running out of file.
    QtTestFile movie(hex("00 00 00 10") + "tkhd" + std::string(8, 0) + std::string(84, 0));
    quicktime_atom_header header = movie.readAtom();
    quicktime_tkhd_record tkhd{};
    EXPECT_EQ(quicktime_tkhd_parse(movie.file(), &tkhd, &header), 1);
}

TEST(Matrix, DefaultPrintsOnOneLine)
{
    float matrix[9];
    quicktime_matrix_defaults(matrix);
    testing::internal::CaptureStdout();
    quicktime_matrix_print(matrix);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "   matrix 1.000000 0.000000 0.000000 0.000000 1.000000 0.000000 0.000000 0.000000 16384.000000\n");
}

TEST(TrackHeader, PrintShowsTheFields)
{
    quicktime_tkhd_record tkhd = newTrackHeader();
    testing::internal::CaptureStdout();
    quicktime_tkhd_print(&tkhd);
    std::string text = testing::internal::GetCapturedStdout();
    // Searching backwards from position 0 can only match at the start, so this is a prefix check.
    EXPECT_EQ(text.rfind("  track header\n   version 0\n   flags 15\n", 0), 0u);
    // 3758096385 is 0xE0000001 printed unsigned.
    EXPECT_NE(text.find("   creation_time 3758096385\n"), std::string::npos);
    // The eight reserved bytes are printed raw, zeros included; a string literal would stop at the
    // first zero, hence the counted string.
    EXPECT_NE(text.find("   duration 6000\n   reserved2 " + std::string(8, 0) + "\n   layer 0\n"), std::string::npos);
    // 0.996094 is 255/256, the default volume as 8.8 can hold it.
    EXPECT_NE(text.find("   volume 0.996094\n   reserved3 0\n   matrix 1.000000"), std::string::npos);
    EXPECT_NE(text.find("   track_width 0.000000\n   track_height 0.000000\n"), std::string::npos);
}

}  // namespace
