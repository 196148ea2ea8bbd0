// The chunk-offset table: "stco" and "co64" read, "co64" written.
#include <gtest/gtest.h>

#include "QtTestFile.h"
#include "qt_tables.h"

using qttest::emitted;
using qttest::hex;
using qttest::parsed;

namespace {

using StcoTable = qttest::Owned<quicktime_stco_table, quicktime_stco_release>;

// Four zero bytes, shared by the tables in this file; the entry count comes right after them.
const std::string tableHead = hex("00") + hex("00 00 00");  // version, flags

TEST(ChunkOffsets, WrittenAsSixtyFourBitOffsets)
{
    StcoTable table;
    quicktime_stco_defaults(table.get());
    quicktime_stco_prepare(nullptr, table.get());
    int64_t offsets[] = {8, 18, 5000000000LL};
    // Chunks are numbered from 1, array entries from 0, hence i + 1.
    for (int64_t i = 0; i < 3; i++) ASSERT_EQ(quicktime_stco_store(table.get(), i + 1, offsets[i]), 0);
    std::string bytes = emitted([&](auto f) { return quicktime_co64_emit(f, table.get()); });
    // 40 bytes: 16 up to and including the count, then three offsets of 8 bytes. The last one,
    // 5000000000, is 1 2A05F200 in hex and needs the upper half of its field.
    EXPECT_EQ(bytes, hex("00 00 00 28") + "co64" + tableHead + hex("00 00 00 03") +
                         hex("00 00 00 00 00 00 00 08") +
                         hex("00 00 00 00 00 00 00 12") +
                         hex("00 00 00 01 2A 05 F2 00"));  // beyond 4 GiB

    StcoTable read;
    ASSERT_EQ(parsed(bytes, read.get(), quicktime_co64_parse), 0);
    ASSERT_EQ(read->entry_count, 3);
    EXPECT_EQ(read->entries[2], 5000000000LL);
}

TEST(ChunkOffsets, ThirtyTwoBitOffsetsAreRead)
{
    StcoTable read;
    ASSERT_EQ(parsed(hex("00 00 00 18") + "stco" + tableHead + hex("00 00 00 02") + hex("00 00 00 08 FF FF FF F0"),
                     read.get(), quicktime_stco_parse),
              0);
    ASSERT_EQ(read->entry_count, 2);
    // A table that was read has room for exactly the entries in the file, unlike a prepared one,
    // which starts with 2000.
    EXPECT_EQ(read->capacity, 2);
    // FF FF FF F0 has to be widened as an unsigned value; taken as signed it would become -16.
    EXPECT_EQ(read->entries[1], 4294967280LL);
}

TEST(ChunkOffsets, TheChunkAfterTwoThousandGrowsTheTable)
{
    StcoTable table;
    quicktime_stco_prepare(nullptr, table.get());
    EXPECT_EQ(table->capacity, 2000);
    // The first 2000 stores fill the prepared room, and the one for chunk 2001 has to enlarge it.
    for (int64_t chunk = 1; chunk <= 2001; chunk++) ASSERT_EQ(quicktime_stco_store(table.get(), chunk, 8 * chunk), 0);
    // Growth goes to twice the chunk number that did not fit, 2 * 2001 = 4002, not to twice the
    // old capacity.
    EXPECT_EQ(table->capacity, 4002);
    EXPECT_EQ(table->entry_count, 2001);
    // The entries stored before the growth must have been carried over.
    for (int64_t i = 0; i < 2001; i++) ASSERT_EQ(table->entries[i], 8 * (i + 1));
}

TEST(ChunkOffsets, EmptyTableIsWrittenWithNoEntries)
{
    StcoTable table;
    quicktime_stco_prepare(nullptr, table.get());
    EXPECT_EQ(emitted([&](auto f) { return quicktime_co64_emit(f, table.get()); }),
              hex("00 00 00 10") + "co64" + tableHead + hex("00 00 00 00"));
}

TEST(ChunkOffsets, CountBeyondTheAtomIsRefused)
{
    // The first case claims two offsets of 8 bytes but holds only 8 bytes. The second claims 80 00
    // 00 00 entries, a count that turns negative if it is read as a signed 32-bit number.
    const std::string cases[] = {
        hex("00 00 00 18") + "co64" + tableHead + hex("00 00 00 02") + std::string(8, 0),
        hex("00 00 00 14") + "stco" + tableHead + hex("80 00 00 00") + std::string(4, 0),
    };
    for (const auto& bytes : cases) {
        StcoTable table;
        // The type at offset 4 picks the parser, so each case is read by the one for its entry
        // width.
        auto parse = bytes.substr(4, 4) == "co64" ? quicktime_co64_parse : quicktime_stco_parse;
        EXPECT_EQ(parsed(bytes, table.get(), parse), 1);
        // A refused count leaves no array behind in the table.
        EXPECT_EQ(table->entries, nullptr);
    }
}

TEST(ChunkOffsets, OffsetsBeyondAnyFilePositionAreRefused)
{
    const std::string largest = hex("7F FF FF FF FF FF FF FF");
    StcoTable read;
    ASSERT_EQ(parsed(hex("00 00 00 18") + "co64" + tableHead + hex("00 00 00 01") + largest, read.get(),
                     quicktime_co64_parse),
              0);
    // The largest signed 64-bit value is still accepted; the limit lies just above it.
    EXPECT_EQ(read->entries[0], INT64_MAX);

    // Here the first offset, 8, is good and only the second has its top bit set. One bad entry
    // refuses the whole table: the good one is dropped as well, and neither a count nor an array
    // remains.
    StcoTable refused;
    EXPECT_EQ(parsed(hex("00 00 00 20") + "co64" + tableHead + hex("00 00 00 02") + hex("00 00 00 00 00 00 00 08") +
                         hex("80 00 00 00 00 00 01 02"),
                     refused.get(), quicktime_co64_parse),
              1);
    EXPECT_EQ(refused->entry_count, 0);
    EXPECT_EQ(refused->entries, nullptr);
}

TEST(ChunkOffsets, Print)
{
    StcoTable table;
    quicktime_stco_prepare(nullptr, table.get());
    // Stored as chunk 1 but printed with index 0. The 2000 in the expected text is the room that
    // preparing the table made, not the number of entries.
    quicktime_stco_store(table.get(), 1, 8);
    testing::internal::CaptureStdout();
    quicktime_stco_print(table.get());
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "     chunk offset\n      version 0\n      flags 0\n      total_entries 1\n"
              "      entries_allocated 2000\n       offset 0 0x8\n");
}

}  // namespace
