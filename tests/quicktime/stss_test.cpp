// The sync-sample table "stss".
#include <gtest/gtest.h>

#include "QtTestFile.h"
#include "qt_tables.h"

using qttest::emitted;
using qttest::hex;
using qttest::parsed;

namespace {

using StssTable = qttest::Owned<quicktime_stss_table, quicktime_stss_release>;

const std::string tableHead = hex("00") + hex("00 00 00");  // version, flags

// A table without entries writes no atom at all, unlike "stsc", which still writes its header with
// a count of 0.
TEST(SyncSamples, NothingIsWrittenWithoutKeyFrames)
{
    StssTable table;
    quicktime_stss_defaults(table.get());
    EXPECT_EQ(emitted([&](auto f) { return quicktime_stss_emit(f, table.get()); }), "");
}

TEST(SyncSamples, EmitBytesAndRoundTrip)
{
    StssTable table;
    // The block is handed to the table, and the test does not free it itself.
    int64_t* entries = static_cast<int64_t*>(malloc(3 * sizeof(int64_t)));
    entries[0] = 1, entries[1] = 3, entries[2] = 5;
    table->entries = entries;
    table->entry_count = table->capacity = 3;
    std::string bytes = emitted([&](auto f) { return quicktime_stss_emit(f, table.get()); });
    // Entries are 64-bit in memory but 32-bit in the file, so the size is 16 + 3 * 4 = 28, hex 1C.
    EXPECT_EQ(bytes, hex("00 00 00 1C") + "stss" + tableHead + hex("00 00 00 03") +
                         hex("00 00 00 01 00 00 00 03 00 00 00 05"));  // sample numbers

    StssTable read;
    ASSERT_EQ(parsed(bytes, read.get(), quicktime_stss_parse), 0);
    ASSERT_EQ(read->entry_count, 3);
    EXPECT_EQ(read->capacity, 3);
    EXPECT_EQ(read->entries[2], 5);
}

// The size hex 14 is 20 bytes, which leaves 4 behind the 16-byte header, while a count of 2 needs
// 8. The parse returns 1 and entries stays null.
TEST(SyncSamples, CountBeyondTheAtomIsRefused)
{
    StssTable table;
    EXPECT_EQ(parsed(hex("00 00 00 14") + "stss" + tableHead + hex("00 00 00 02") + hex("00 00 00 01"),
                     table.get(), quicktime_stss_parse),
              1);
    EXPECT_EQ(table->entries, nullptr);
}

// Sample numbers are printed in hexadecimal: 26 is chosen because it appears as 1a, which a
// decimal print could not produce.
TEST(SyncSamples, Print)
{
    StssTable table;
    int64_t* entries = static_cast<int64_t*>(malloc(sizeof(int64_t)));
    entries[0] = 26;
    table->entries = entries;
    table->entry_count = table->capacity = 1;
    testing::internal::CaptureStdout();
    quicktime_stss_print(table.get());
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "     sync sample\n      version 0\n      flags 0\n      total_entries 1\n"
              "      entries_allocated 1\n       sample 1a\n");
}

}  // namespace
