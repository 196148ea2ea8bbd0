// The sample-size table "stsz": per-sample sizes for video, one constant
// size for sound.
#include <gtest/gtest.h>

#include "QtTestFile.h"
#include "qt_tables.h"

using qttest::emitted;
using qttest::hex;
using qttest::parsed;

namespace {

using StszTable = qttest::Owned<quicktime_stsz_table, quicktime_stsz_release>;

// Version and flags follow the type in each table spelled out here, so these four zero bytes are
// shared by the expected and the malformed atoms.
const std::string tableHead = hex("00") + hex("00 00 00");  // version, flags

TEST(SampleSizes, VideoSizesBytes)
{
    StszTable table;
    quicktime_stsz_defaults(table.get());
    quicktime_stsz_prepare_video(nullptr, table.get());
    // Stores the sizes 10, 20 and 30 at indexes 0 to 2; a return of 0 means the size was taken.
    for (int64_t i = 0; i < 3; i++) ASSERT_EQ(quicktime_stsz_store(table.get(), i, 10 * (i + 1)), 0);
    std::string bytes = emitted([&](auto f) { return quicktime_stsz_emit(f, table.get()); });
    // The atom size 0x20 is 32: 8 for the header, 4 for version and flags, 4 for the constant
    // size, 4 for the count and 3 entries of 4 bytes.
    EXPECT_EQ(bytes, hex("00 00 00 20") + "stsz" + tableHead +
                         hex("00 00 00 00") +                           // sample size: per sample
                         hex("00 00 00 03") +                           // 3 samples
                         hex("00 00 00 0A 00 00 00 14 00 00 00 1E"));   // 10, 20, 30

    StszTable read;
    ASSERT_EQ(parsed(bytes, read.get(), quicktime_stsz_parse), 0);
    ASSERT_EQ(read->entry_count, 3);
    // Parsing makes room for exactly the count in the atom, unlike storing, which grows the table
    // ahead of need.
    EXPECT_EQ(read->capacity, 3);
    EXPECT_EQ(read->entries[2], 30);
}

TEST(SampleSizes, SoundHasOneConstantSize)
{
    StszTable table;
    quicktime_stsz_prepare_video(nullptr, table.get());
    // Preparing for sound after video has to drop the per-sample entries, as a table holds either
    // entries or one constant size.
    quicktime_stsz_prepare_audio(nullptr, table.get(), 2, 16);
    EXPECT_EQ(table->entries, nullptr);
    // With a constant size the store succeeds but records nothing, so the count stays 0 and is set
    // by hand below.
    EXPECT_EQ(quicktime_stsz_store(table.get(), 0, 4000), 0);
    EXPECT_EQ(table->entry_count, 0);
    table->entry_count = 4000;  // settled at close
    std::string bytes = emitted([&](auto f) { return quicktime_stsz_emit(f, table.get()); });
    EXPECT_EQ(bytes, hex("00 00 00 14") + "stsz" + tableHead +
                         hex("00 00 00 01") +   // sample size 1
                         hex("00 00 0F A0"));   // 4000 samples, no entries

    StszTable read;
    ASSERT_EQ(parsed(bytes, read.get(), quicktime_stsz_parse), 0);
    EXPECT_EQ(read->sample_size, 1);
    EXPECT_EQ(read->entry_count, 4000);
    EXPECT_EQ(read->entries, nullptr);
}

TEST(SampleSizes, ConstantSizeNeedsNoRoomForItsCount)
{
    StszTable read;
    // With a constant size of 2 no entries follow, so 20 bytes are a complete atom whatever the
    // count says. The largest 32-bit count must be accepted without allocating for it, and kept in
    // a wider signed field so that it does not turn negative.
    ASSERT_EQ(parsed(hex("00 00 00 14") + "stsz" + tableHead + hex("00 00 00 02") + hex("FF FF FF FF"),
                     read.get(), quicktime_stsz_parse),
              0);
    EXPECT_EQ(read->entry_count, 4294967295LL);
}

TEST(SampleSizes, GrowthKeepsTheSizes)
{
    StszTable table;
    quicktime_stsz_prepare_video(nullptr, table.get());
    // Index 2000 is the 2001st entry; by then the table has room for 4000, and the sizes stored
    // before the growth must still be there.
    for (int64_t i = 0; i <= 2000; i++) ASSERT_EQ(quicktime_stsz_store(table.get(), i, i + 7), 0);
    EXPECT_EQ(table->capacity, 4000);
    EXPECT_EQ(table->entry_count, 2001);
    for (int64_t i = 0; i <= 2000; i++) ASSERT_EQ(table->entries[i], i + 7);
}

TEST(SampleSizes, AnEmptyTableGrowsBeforeItStores)
{
    StszTable table;
    // Only the defaults are set, without the video preparation, so the first store has to make its
    // own room.
    quicktime_stsz_defaults(table.get());
    for (int64_t i = 0; i < 5; i++) ASSERT_EQ(quicktime_stsz_store(table.get(), i, 100 + i), 0);
    EXPECT_EQ(table->entry_count, 5);
    EXPECT_GE(table->capacity, 5);
    for (int64_t i = 0; i < 5; i++) EXPECT_EQ(table->entries[i], 100 + i);
    // A negative index is refused with 1 instead of writing before the entries.
    EXPECT_EQ(quicktime_stsz_store(table.get(), -1, 1), 1);
}

TEST(SampleSizes, MalformedTablesAreRefused)
{
    // The first atom claims one entry but ends after the count, and the second ends before the
    // count. The third claims 0x40000000 entries with room for one: at 4 bytes each that is 2^32,
    // which would wrap to 0 in 32-bit arithmetic and pass a careless size check.
    const std::string cases[] = {
        hex("00 00 00 14") + "stsz" + tableHead + hex("00 00 00 00") + hex("00 00 00 01"),  // entry missing
        hex("00 00 00 10") + "stsz" + tableHead + hex("00 00 00 00"),                       // count missing
        hex("00 00 00 18") + "stsz" + tableHead + hex("00 00 00 00") + hex("40 00 00 00") + std::string(4, 0),
    };
    for (const auto& bytes : cases) {
        StszTable table;
        EXPECT_EQ(parsed(bytes, table.get(), quicktime_stsz_parse), 1);
        // A refused table must not keep a partly filled allocation.
        EXPECT_EQ(table->entries, nullptr);
    }
}

TEST(SampleSizes, Print)
{
    StszTable table;
    quicktime_stsz_prepare_video(nullptr, table.get());
    quicktime_stsz_store(table.get(), 0, 5529);
    testing::internal::CaptureStdout();
    quicktime_stsz_print(table.get());
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "     sample size\n      version 0\n      flags 0\n      sample_size 0\n      total_entries 1\n"
              "       sample_size 5529\n");
}

}  // namespace
