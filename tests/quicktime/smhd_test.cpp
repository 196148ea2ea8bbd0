// The sound media header "smhd".
#include <gtest/gtest.h>

#include "QtTestFile.h"
#include "qt_mdia.h"

using qttest::emitted;
using qttest::hex;
using qttest::parsed;

namespace {

TEST(SoundMediaHeader, NewTrackBytesAndRoundTrip)
{
    quicktime_smhd_record smhd{};
    quicktime_smhd_defaults(&smhd);
    std::string bytes = emitted([&](auto f) { return quicktime_smhd_emit(f, &smhd); });
    // 16 bytes: 8 of atom header, 4 of version and flags, 2 of balance and 2 reserved.
    EXPECT_EQ(bytes, hex("00 00 00 10") + "smhd" + std::string(8, 0));  // all fields 0

    quicktime_smhd_record read{};
    // A value the input does not hold, so a parse that left the field alone would be noticed.
    read.balance = 5;
    ASSERT_EQ(parsed(hex("00 00 00 10") + "smhd" + hex("00 00 00 00 00 03 00 00"), &read, quicktime_smhd_parse), 0);
    EXPECT_EQ(read.balance, 3);
    // 12 bytes end right after version and flags. An atom too short for the balance is refused,
    // not read as balance 0.
    EXPECT_EQ(parsed(hex("00 00 00 0C") + "smhd" + std::string(4, 0), &read, quicktime_smhd_parse), 1);
}

TEST(SoundMediaHeader, Print)
{
    quicktime_smhd_record smhd{};
    quicktime_smhd_defaults(&smhd);
    testing::internal::CaptureStdout();
    quicktime_smhd_print(&smhd);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "    sound media header\n     version 0\n     flags 0\n     balance 0\n     reserved 0\n");
}

}  // namespace
