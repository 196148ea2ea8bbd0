// The media header "mdhd".
#include <gtest/gtest.h>

#include "QtTestFile.h"
#include "qt_mdia.h"

using qttest::emitted;
using qttest::hex;
using qttest::parsed;

namespace {

// Fixed times make the emitted bytes predictable. Both have the top bit set, so a signed
// conversion on the way out or back would show.
quicktime_mdhd_record newMediaHeader()
{
    quicktime_mdhd_record mdhd{};
    quicktime_mdhd_defaults(&mdhd);
    mdhd.creation_time = 0xE0000001u;
    mdhd.modification_time = 0xE0000002u;
    return mdhd;
}

// Expected bytes of a header that differs only in its time scale: 8 of size and type, 4 of version
// and flags, four fields of 4, and two of 2 make 32.
std::string mediaHeaderBytes(const std::string& timeScale)
{
    return hex("00 00 00 20") + "mdhd" + hex("00") + hex("00 00 00") +  // size 32, version, flags
           hex("E0 00 00 01") + hex("E0 00 00 02") +                   // creation, modification time
           timeScale + hex("00 00 00 00") +                            // time scale, duration
           hex("00 00") + hex("00 64");                                // language, quality 100
}

// For video, 24 frames a second give a time scale of 600 (0x258), or 25 units a frame. For sound
// the scale is the sample rate itself, 44100 (0xAC44).
TEST(MediaHeader, VideoAndSoundTimeScales)
{
    quicktime_mdhd_record video = newMediaHeader();
    quicktime_mdhd_prepare_video(nullptr, &video, 320, 240, 24.0f);
    EXPECT_EQ(emitted([&](auto f) { return quicktime_mdhd_emit(f, &video); }), mediaHeaderBytes(hex("00 00 02 58")));

    quicktime_mdhd_record sound = newMediaHeader();
    quicktime_mdhd_prepare_audio(nullptr, &sound, 2, 44100, 16);
    EXPECT_EQ(emitted([&](auto f) { return quicktime_mdhd_emit(f, &sound); }), mediaHeaderBytes(hex("00 00 AC 44")));
}

TEST(MediaHeader, RoundTripAndLongerHeaders)
{
    // Language and duration are given values other than their defaults, so that fields swapped or
    // left out by the parser would be noticed.
    quicktime_mdhd_record written = newMediaHeader();
    written.time_scale = 30000;
    written.duration = 2002;
    written.language = 7;
    std::string bytes = emitted([&](auto f) { return quicktime_mdhd_emit(f, &written); });
    quicktime_mdhd_record read{};
    ASSERT_EQ(parsed(bytes, &read, quicktime_mdhd_parse), 0);
    EXPECT_EQ(read.time_scale, 30000);
    EXPECT_EQ(read.duration, 2002);
    EXPECT_EQ(read.language, 7);
    EXPECT_EQ(read.quality, 100);
    EXPECT_EQ(read.modification_time, 0xE0000002u);

    // A version-1 header is longer: the parse still ends at its end.
    std::string longer = bytes + std::string(12, 0);
    // The size's lowest byte goes from 32 to 44 to cover the 12 added bytes; without it they would
    // lie outside the atom.
    longer[3] = 44;
    EXPECT_EQ(parsed(longer, &read, quicktime_mdhd_parse), 0);
    // Here the size is lowered to 28 along with the bytes, so the atom fits its file and is
    // refused only because language and quality are missing.
    EXPECT_EQ(parsed(bytes.substr(0, 28).replace(3, 1, 1, 28), &read, quicktime_mdhd_parse), 1);
}

// Pins the exact text: an "l" follows the modification time and the time scale but not the
// creation time or the duration. Times print unsigned, 0xE0000001 as 3758096385.
TEST(MediaHeader, PrintKeepsItsLiteralLetters)
{
    quicktime_mdhd_record mdhd = newMediaHeader();
    quicktime_mdhd_prepare_video(nullptr, &mdhd, 320, 240, 24.0f);
    testing::internal::CaptureStdout();
    quicktime_mdhd_print(&mdhd);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "   media header\n    version 0\n    flags 0\n    creation_time 3758096385\n"
              "    modification_time 3758096386l\n    time_scale 600l\n    duration 0\n"
              "    language 0\n    quality 100\n");
}

}  // namespace
