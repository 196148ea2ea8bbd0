// The time-to-sample table "stts".
#include <gtest/gtest.h>

#include "QtTestFile.h"
#include "qt_tables.h"

using qttest::emitted;
using qttest::hex;
using qttest::parsed;

namespace {

using SttsTable = qttest::Owned<quicktime_stts_table, quicktime_stts_release>;

const std::string tableHead = hex("00") + hex("00 00 00");  // version, flags

TEST(TimeToSample, PreparedEntries)
{
    struct PrepareCase {
        const char* name;
        // The captureless lambdas below convert to this plain function pointer, which hides the
        // different arguments of the prepare functions.
        void (*prepare)(quicktime_stts_table*);
        int64_t duration;
    };
    // A video entry lasts the time scale divided by the frame rate: 600 / 24 is 25, 30000 / 29.97
    // is about 1001, and 501 / 0.5 is 1002. A sound entry lasts 1 whatever the rate, because its
    // scale is the sample rate.
    const PrepareCase cases[] = {
        {"video 600 at 24 fps", [](auto t) { quicktime_stts_prepare_video(nullptr, t, 600, 24.0f); }, 25},
        {"video 30000 at 29.97 fps", [](auto t) { quicktime_stts_prepare_video(nullptr, t, 30000, 29.97f); }, 1001},
        {"video 501 at 0.5 fps", [](auto t) { quicktime_stts_prepare_video(nullptr, t, 501, 0.5f); }, 1002},
        {"audio", [](auto t) { quicktime_stts_prepare_audio(nullptr, t, 44100); }, 1},
    };
    for (const auto& c : cases) {
        SttsTable table;
        quicktime_stts_defaults(table.get());
        c.prepare(table.get());
        ASSERT_EQ(table->entry_count, 1) << c.name;
        // Preparing sets only the duration; the count stays 0 until samples are counted.
        EXPECT_EQ(table->entries[0].count, 0) << c.name;
        EXPECT_EQ(table->entries[0].duration, c.duration) << c.name;
    }
}

TEST(TimeToSample, PrepareKeepsATableWithEntries)
{
    SttsTable table;
    quicktime_stts_prepare_video(nullptr, table.get(), 600, 24.0f);
    // The count of 7 marks the entry, so a second preparation that replaced or added one would
    // show.
    table->entries[0].count = 7;
    quicktime_stts_prepare(table.get());
    EXPECT_EQ(table->entry_count, 1);
    EXPECT_EQ(table->entries[0].count, 7);
}

TEST(TimeToSample, EmitBytesAndRoundTrip)
{
    SttsTable table;
    quicktime_stts_prepare_video(nullptr, table.get(), 600, 24.0f);
    table->entries[0].count = 3;
    std::string bytes = emitted([&](auto f) { return quicktime_stts_emit(f, table.get()); });
    // The size 0x18 is 24: 8 for the header, 4 for version and flags, 4 for the count and one
    // entry of 8 bytes.
    EXPECT_EQ(bytes, hex("00 00 00 18") + "stts" + tableHead +
                         hex("00 00 00 01") +                // one entry
                         hex("00 00 00 03 00 00 00 19"));    // 3 samples of 25

    SttsTable read;
    ASSERT_EQ(parsed(bytes, read.get(), quicktime_stts_parse), 0);
    ASSERT_EQ(read->entry_count, 1);
    EXPECT_EQ(read->entries[0].count, 3);
    EXPECT_EQ(read->entries[0].duration, 25);
}

TEST(TimeToSample, MalformedTablesAreRefused)
{
    // Entries take 8 bytes each. The first atom ends right after its huge count, the second claims
    // two entries but has room for one, and the third ends at 12 bytes, before the count.
    const std::string cases[] = {
        hex("00 00 00 10") + "stts" + tableHead + hex("FF FF FF FF"),           // count beyond the atom
        hex("00 00 00 18") + "stts" + tableHead + hex("00 00 00 02") + std::string(8, 0),
        hex("00 00 00 0C") + "stts" + tableHead,                                // no count
    };
    for (const auto& bytes : cases) {
        SttsTable table;
        EXPECT_EQ(parsed(bytes, table.get(), quicktime_stts_parse), 1);
        // The count stays 0 after a refusal, so nobody walks entries that were never read.
        EXPECT_EQ(table->entry_count, 0);
    }
}

TEST(TimeToSample, Print)
{
    SttsTable table;
    quicktime_stts_prepare_audio(nullptr, table.get(), 8000);
    testing::internal::CaptureStdout();
    quicktime_stts_print(table.get());
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "     time to sample\n      version 0\n      flags 0\n      total_entries 1\n"
              "       count 0 duration 1\n");
}

}  // namespace
