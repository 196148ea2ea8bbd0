// The colour table "ctab".
#include <gtest/gtest.h>

#include "QtTestFile.h"
#include "qt_stsd.h"

using qttest::hex;
using qttest::parsed;

namespace {

using ColourTable = qttest::Owned<quicktime_ctab_record, quicktime_ctab_release>;

// Parses hand-made "ctab" atoms into a colour table record and checks the fields, the printed form
// and the refusal of a bad count. The stored count is one less than the number of entries, so 0
// means one entry of 8 bytes.
TEST(ColourTable, CountFieldHoldsTheEntriesMinusOne)
{
    ColourTable ctab;
    ASSERT_EQ(parsed(hex("00 00 00 18") + "ctab" +
                         hex("00 00 00 07") + hex("00 08") + hex("00 00") +  // seed, flags, one entry
                         hex("00 00 FF FF 00 10 00 20"),                     // alpha, red, green, blue
                     ctab.get(), quicktime_ctab_parse),
              0);
    EXPECT_EQ(ctab->seed, 7);
    EXPECT_EQ(ctab->flags, 8);
    ASSERT_EQ(ctab->size, 1);
    testing::internal::CaptureStdout();
    quicktime_ctab_print(ctab.get());
    // Colours print as red, green, blue, alpha although alpha comes first in the atom, and 0xFFFF
    // shows as -1 because the values are signed 16-bit.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              " color table\n  seed 7\n  flags 8\n  size 1\n  colors [-1 16 32 0]\n");
}

TEST(ColourTable, ReadingAgainReplacesTheTable)
{
    std::string twoEntries = hex("00 00 00 20") + "ctab" + hex("00 00 00 00 00 00 00 01") +
                             hex("00 01 00 02 00 03 00 04") + hex("00 05 00 06 00 07 00 08");
    ColourTable ctab;
    ASSERT_EQ(parsed(twoEntries, ctab.get(), quicktime_ctab_parse), 0);
    // The second parse goes into a filled record and must start again, giving 2 entries and not 4.
    ASSERT_EQ(parsed(twoEntries, ctab.get(), quicktime_ctab_parse), 0);
    EXPECT_EQ(ctab->size, 2);
    EXPECT_EQ(ctab->blue[1], 8);
}

TEST(ColourTable, CountBeyondTheAtomIsRefused)
{
    // 0xFFFF stands for 65536 entries, far more than the 8 bytes left, so the table stays empty.
    ColourTable ctab;
    EXPECT_EQ(parsed(hex("00 00 00 18") + "ctab" + hex("00 00 00 00 00 00 FF FF") + std::string(8, 0), ctab.get(),
                     quicktime_ctab_parse),
              1);
    EXPECT_EQ(ctab->size, 0);
    EXPECT_EQ(ctab->red, nullptr);
}

}  // namespace
