// The video media header "vmhd".
#include <gtest/gtest.h>

#include "QtTestFile.h"
#include "qt_mdia.h"

using qttest::emitted;
using qttest::hex;
using qttest::parsed;

namespace {

TEST(VideoMediaHeader, NewTrackBytesAndRoundTrip)
{
    // Zeroed first, so a field that the defaults miss shows up as 0 and not as stray memory.
    quicktime_vmhd_record vmhd{};
    quicktime_vmhd_defaults(&vmhd);
    quicktime_vmhd_prepare_video(nullptr, &vmhd, 320, 240, 24.0f);
    std::string bytes = emitted([&](auto f) { return quicktime_vmhd_emit(f, &vmhd); });
    // The size 0x14 is 20: 8 for the header, 4 for version and flags, 2 for the graphics mode and
    // 3 colours of 2 bytes.
    EXPECT_EQ(bytes, hex("00 00 00 14") + "vmhd" + hex("00") + hex("00 00 01") +  // version, flags 1
                         hex("00 40") +                                          // graphics mode 64
                         hex("80 00 80 00 80 00"));                              // opcolor

    quicktime_vmhd_record read{};
    ASSERT_EQ(parsed(bytes, &read, quicktime_vmhd_parse), 0);
    EXPECT_EQ(read.flags, 1);
    EXPECT_EQ(read.graphics_mode, 64);
    // 0x8000 is 32768 only when read as unsigned; as a signed 16-bit value it would be negative.
    EXPECT_EQ(read.opcolor[2], 32768);
    // An atom of 16 bytes leaves 4 after version and flags, while mode and colours need 8, so it
    // is refused with 1.
    EXPECT_EQ(parsed(hex("00 00 00 10") + "vmhd" + std::string(8, 0), &read, quicktime_vmhd_parse), 1);
}

TEST(VideoMediaHeader, Print)
{
    quicktime_vmhd_record vmhd{};
    quicktime_vmhd_defaults(&vmhd);
    testing::internal::CaptureStdout();
    quicktime_vmhd_print(&vmhd);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "    video media header\n     version 0\n     flags 1\n     graphics_mode 64\n"
              "     opcolor 32768 32768 32768\n");
}

}  // namespace
