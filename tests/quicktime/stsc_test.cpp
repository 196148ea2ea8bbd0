// The sample-to-chunk table "stsc": stored chunks, growth and the merge of
// equal runs when it is written.
#include <gtest/gtest.h>

#include <vector>

#include "QtTestFile.h"
#include "qt_tables.h"

using qttest::emitted;
using qttest::hex;
using qttest::parsed;

namespace {

using StscTable = qttest::Owned<quicktime_stsc_table, quicktime_stsc_release>;

const std::string tableHead = hex("00") + hex("00 00 00");  // version, flags

// Each entry is three big-endian 32-bit numbers, 12 bytes in all; the last one is the description
// id, fixed at 1. The cast keeps the low byte of each shift, so 1000 becomes 00 00 03 E8.
std::string entryBytes(uint32_t chunk, uint32_t samples)
{
    std::string bytes;
    for (uint32_t value : {chunk, samples, 1u})
        for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>(value >> shift));
    return bytes;
}

// The 16 is the size, type, version with flags, and count, four bytes each. Only the last byte of
// size and count is filled in, so the atom must stay below 256 bytes, which allows 19 runs. Two
// runs give 16 + 24 = 40.
std::string stscBytes(const std::vector<std::pair<uint32_t, uint32_t>>& runs)
{
    std::string entries;
    for (const auto& [chunk, samples] : runs) entries += entryBytes(chunk, samples);
    std::string count = hex("00 00 00 00");
    count[3] = static_cast<char>(runs.size());
    std::string size = hex("00 00 00 00");
    size[3] = static_cast<char>(16 + entries.size());
    return size + "stsc" + tableHead + count + entries;
}

// A run is written as its first chunk and lasts until the next run's first chunk. Samples 1000,
// 1000, 2000 give {1, 1000} and {3, 2000}, chunk 2 being covered by the first. Only neighbours are
// compared, so 1000, 2000, 1000 stays three runs, and chunks with 0 samples merge like others.
TEST(SampleToChunk, RunsOfEqualChunksAreMerged)
{
    struct MergeCase {
        const char* name;
        bool video;
        std::vector<int64_t> chunkSamples;
        std::vector<std::pair<uint32_t, uint32_t>> written;
    };
    const MergeCase cases[] = {
        {"video frames", true, {1, 1, 1}, {{1, 1}}},
        {"audio alternating", false, {1000, 2000, 1000}, {{1, 1000}, {2, 2000}, {3, 1000}}},
        {"audio equal first", false, {1000, 1000, 2000}, {{1, 1000}, {3, 2000}}},
        {"audio empty chunks", false, {0, 0, 5}, {{1, 0}, {3, 5}}},
        {"video without chunks", true, {}, {}},
        {"audio without chunks", false, {}, {}},
    };
    for (const auto& c : cases) {
        StscTable table;
        quicktime_stsc_defaults(table.get());
        if (c.video)
            quicktime_stsc_prepare_video(nullptr, table.get());
        else
            quicktime_stsc_prepare_audio(nullptr, table.get(), 44100);
        EXPECT_EQ(table->entry_count, 0) << c.name;
        // Chunk numbers start at 1, so index i is stored as chunk i + 1.
        for (size_t i = 0; i < c.chunkSamples.size(); i++)
            ASSERT_EQ(quicktime_stsc_store(table.get(), static_cast<int64_t>(i + 1), c.chunkSamples[i]), 0);
        EXPECT_EQ(emitted([&](auto f) { return quicktime_stsc_emit(f, table.get()); }), stscBytes(c.written))
            << c.name;
    }
}

// The new capacity 4002 is twice 2001, the chunk number that did not fit, and not twice the old
// 2000.
TEST(SampleToChunk, TheChunkAfterTwoThousandGrowsTheTable)
{
    StscTable table;
    quicktime_stsc_prepare_video(nullptr, table.get());
    EXPECT_EQ(table->capacity, 2000);
    // Each chunk gets its own number as its sample count, so an entry lost or moved while the
    // table grows is noticed.
    for (int64_t chunk = 1; chunk <= 2001; chunk++) ASSERT_EQ(quicktime_stsc_store(table.get(), chunk, chunk), 0);
    EXPECT_EQ(table->capacity, 4002);
    EXPECT_EQ(table->entry_count, 2001);
    for (int64_t i = 0; i < 2001; i++) {
        ASSERT_EQ(table->entries[i].chunk, i + 1);
        ASSERT_EQ(table->entries[i].samples, i + 1);
    }
    // The grown part holds no stale bytes.
    EXPECT_EQ(table->entries[4001].chunk, 0);
}

// Chunk n lives at index n - 1, so chunk 0 would fall before the array. The store returns 1 and
// adds nothing.
TEST(SampleToChunk, StoreRefusesChunkNumbersBelowOne)
{
    StscTable table;
    quicktime_stsc_prepare_video(nullptr, table.get());
    EXPECT_EQ(quicktime_stsc_store(table.get(), 0, 1), 1);
    EXPECT_EQ(table->entry_count, 0);
}

// The two runs differ in samples, so writing has nothing to merge and must give back the same
// bytes. A parsed table has room for just its own entries, hence the capacity of 2.
TEST(SampleToChunk, ParseOfEmitRoundTrips)
{
    std::string bytes = stscBytes({{1, 1000}, {3, 2000}});
    StscTable read;
    ASSERT_EQ(parsed(bytes, read.get(), quicktime_stsc_parse), 0);
    ASSERT_EQ(read->entry_count, 2);
    EXPECT_EQ(read->capacity, 2);
    EXPECT_EQ(read->entries[1].chunk, 3);
    EXPECT_EQ(read->entries[1].samples, 2000);
    EXPECT_EQ(read->entries[1].description_id, 1);
    EXPECT_EQ(emitted([&](auto f) { return quicktime_stsc_emit(f, read.get()); }), bytes);
}

// An empty table still yields the 16-byte atom with a count of 0.
TEST(SampleToChunk, EmptyTableReadIsWrittenEmpty)
{
    std::string bytes = stscBytes({});
    StscTable read;
    ASSERT_EQ(parsed(bytes, read.get(), quicktime_stsc_parse), 0);
    EXPECT_EQ(emitted([&](auto f) { return quicktime_stsc_emit(f, read.get()); }), bytes);
}

TEST(SampleToChunk, CountBeyondTheAtomIsRefused)
{
    std::string bytes = stscBytes({{1, 1}});
    // Byte 15 is the low byte of the count. Two entries need 24 bytes, but the atom holds 12, so
    // the parse returns 1 and leaves the count at 0.
    bytes[15] = 2;
    StscTable table;
    EXPECT_EQ(parsed(bytes, table.get(), quicktime_stsc_parse), 1);
    EXPECT_EQ(table->entry_count, 0);
}

TEST(SampleToChunk, Print)
{
    StscTable table;
    quicktime_stsc_prepare_audio(nullptr, table.get(), 8000);
    quicktime_stsc_store(table.get(), 1, 800);
    testing::internal::CaptureStdout();
    quicktime_stsc_print(table.get());
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "     sample to chunk\n      version 0\n      flags 0\n      total_entries 1\n"
              "       chunk 1 samples 800 id 1\n");
}

}  // namespace
