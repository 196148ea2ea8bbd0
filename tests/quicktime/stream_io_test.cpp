// The stream operations: plain and ring reads, the memory source, writes,
// and the seek guard.
#include <gtest/gtest.h>

#include <random>

#include "QtTestFile.h"

using qttest::QtTestFile;

namespace {

// Without the i / 251 term the bytes would repeat every 256, and a read that is off by 256 would
// go unnoticed. With it, byte 0 is 0 and byte 256 is (1792 + 1) & 0xFF = 1.
std::string patternBytes(size_t size)
{
    std::string bytes(size, 0);
    for (size_t i = 0; i < size; i++) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

// What a read of `length` at `offset` must deliver: the file's bytes, or
// all zeros when the file ends first.
std::string expectedRead(const std::string& file, int64_t offset, int64_t length, int* result)
{
    // A read that ends exactly at the file's end still succeeds: in 20000 bytes, 10 at 19990 are
    // delivered, while 11 there give result 0 and eleven zeros.
    if (offset + length <= static_cast<int64_t>(file.size())) {
        *result = 1;
        return file.substr(static_cast<size_t>(offset), static_cast<size_t>(length));
    }
    *result = 0;
    return std::string(static_cast<size_t>(length), 0);
}

TEST(StreamRead, RingReadsEqualPlainReads)
{
    const std::string content = patternBytes(20000);
    // The fixed seed repeats the same reads on every run, so the read number in a failure message
    // can be found again.
    std::mt19937 random(12345);
    // The sizes run from rings smaller than most reads to one of 4096, which is larger than the
    // longest read of 3000.
    for (int64_t ringSize : {1, 7, 64, 1000, 4096}) {
        QtTestFile withRing(content);
        quicktime_enable_read_ahead(withRing.file(), ringSize);
        int64_t offset = 0;
        for (int i = 0; i < 3000; i++) {
            // Mostly sequential small reads, with jumps back and forth and
            // reads that run past the end of the file.
            int jump = static_cast<int>(random() % 10);
            // One read in ten or so starts anywhere up to 20099, which is 99 bytes beyond the end;
            // about as many go back by up to 499 bytes and stop at 0.
            if (jump == 0) offset = random() % 20100;
            else if (jump == 1) offset = offset > 500 ? offset - static_cast<int64_t>(random() % 500) : 0;
            int64_t length = 1 + random() % (random() % 8 == 0 ? 3000 : 16);

            // Filled with 'x' so that bytes the read leaves untouched differ from the zeros
            // expected after a failure.
            std::string got(static_cast<size_t>(length), 'x');
            quicktime_seek_to(withRing.file(), offset);
            int result = quicktime_stream_read(withRing.file(), got.data(), length);
            int expectedResult = 0;
            std::string expected = expectedRead(content, offset, length, &expectedResult);
            ASSERT_EQ(result, expectedResult) << "ring " << ringSize << " read " << i;
            ASSERT_EQ(got, expected) << "ring " << ringSize << " read " << i;
            // The position moves by the full length even when the read fails, which is why the
            // offset below is advanced without looking at the result.
            ASSERT_EQ(quicktime_tell(withRing.file()), offset + length);
            // The ring's window may never span more bytes than the ring can hold, or old bytes
            // would be overwritten while still counted as present.
            ASSERT_LE(withRing.io().ring_end - withRing.io().ring_start, ringSize);
            offset += length;
        }
    }
}

TEST(StreamRead, RingFillsExtendsAndIsBypassed)
{
    QtTestFile movie(patternBytes(5000));
    quicktime_enable_read_ahead(movie.file(), 1000);
    char buffer[2000];

    // The ring takes in just the 8 bytes asked for and does not read further ahead.
    quicktime_stream_read(movie.file(), buffer, 8);
    EXPECT_EQ(movie.io().ring_start, 0);
    EXPECT_EQ(movie.io().ring_end, 8);

    // This read follows on from the window, so the window grows from 8 to 16 and keeps its start.
    quicktime_stream_read(movie.file(), buffer, 8);
    EXPECT_EQ(movie.io().ring_end, 16);
    EXPECT_EQ(movie.io().stream_position, 16);

    // 2000 bytes do not fit a ring of 1000, so they go straight to the buffer. The window stays at
    // 16 while the stream moves to 16 + 2000 = 2016.
    quicktime_stream_read(movie.file(), buffer, 2000);
    EXPECT_EQ(movie.io().ring_end, 16);
    EXPECT_EQ(movie.io().stream_position, 2016);
}

TEST(StreamRead, RingAdvancesOnlyByTheBytesRead)
{
    QtTestFile movie(patternBytes(100));
    quicktime_enable_read_ahead(movie.file(), 1000);
    char buffer[64];
    quicktime_seek_to(movie.file(), 90);
    // Only 10 of the 20 bytes exist. If the window grew by the length asked for, it would end at
    // 110 and later reads would be served bytes that were never read.
    EXPECT_EQ(quicktime_stream_read(movie.file(), buffer, 20), 0);
    EXPECT_EQ(movie.io().ring_end, 100);
    // The ring still serves the bytes it really holds.
    quicktime_seek_to(movie.file(), 92);
    EXPECT_EQ(quicktime_stream_read(movie.file(), buffer, 8), 1);
    EXPECT_EQ(std::string(buffer, 8), patternBytes(100).substr(92, 8));
}

// A length of 0 gives result 0 here, though a write of 0 bytes counts as a success.
TEST(StreamRead, NegativeAndZeroLengthsDoNoIo)
{
    QtTestFile movie(patternBytes(100));
    char buffer[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(quicktime_stream_read(movie.file(), buffer, -5), 0);
    EXPECT_EQ(quicktime_stream_read(movie.file(), buffer, 0), 0);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    EXPECT_EQ(quicktime_tell(movie.file()), 0);
    EXPECT_EQ(movie.io().stream_position, 0);
}

TEST(StreamRead, RefusedSeekFailsTheRead)
{
    QtTestFile movie(patternBytes(100));
    // The known length is set below the real one, so a seek to 60 is refused although the file has
    // bytes there.
    movie.io().known_length = 50;
    char buffer[8];
    // The seek's own result is not looked at; the refusal shows in the read, which returns 0 and
    // clears the buffer.
    quicktime_seek_to(movie.file(), 60);
    EXPECT_EQ(quicktime_stream_read(movie.file(), buffer, 8), 0);
    EXPECT_EQ(std::string(buffer, 8), std::string(8, 0));
    quicktime_seek_to(movie.file(), -4);
    EXPECT_EQ(quicktime_stream_read(movie.file(), buffer, 8), 0);
}

TEST(StreamRead, MemorySourceStandsInForTheFile)
{
    QtTestFile movie("FILEBYTES");
    quicktime_io_state& io = movie.io();
    // The io state takes the buffer over: the test does not free it, and the pointer is null once
    // the source is used up.
    io.memory_source = static_cast<unsigned char*>(malloc(6));
    memcpy(io.memory_source, "memory", 6);
    io.memory_source_size = 6;
    quicktime_seek_to(movie.file(), 2);
    EXPECT_EQ(quicktime_tell(movie.file()), 2);
    // The memory source has a position of its own, so the seek to 2 leaves the file's logical
    // position at 0.
    EXPECT_EQ(io.logical_position, 0);

    char buffer[8];
    EXPECT_EQ(quicktime_stream_read(movie.file(), buffer, 3), 1);
    EXPECT_EQ(std::string(buffer, 3), "mor");
    // A read that would pass the source's end stops there, zero-filled.
    EXPECT_EQ(quicktime_stream_read(movie.file(), buffer, 4), 0);
    // Unlike a file read past the end, the one byte left is delivered before the zeros. The
    // explicit length keeps the zeros in the string compared.
    EXPECT_EQ(std::string(buffer, 4), std::string("y\0\0\0", 4));
    EXPECT_EQ(quicktime_tell(movie.file()), 6);

    // Only ever while a header is read: standard output stays the caller's.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // With the source at its end, this read drops it and goes on in the file at the untouched
    // logical position, so it gives "FILE" and the position becomes 4.
    EXPECT_EQ(quicktime_stream_read(movie.file(), buffer, 4), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Deleting Decompressed buffer\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(std::string(buffer, 4), "FILE");
    EXPECT_EQ(io.memory_source, nullptr);
    EXPECT_EQ(quicktime_tell(movie.file()), 4);
}

TEST(StreamWrite, WritesMoveThePositionsAndTheKnownLength)
{
    QtTestFile movie;
    EXPECT_EQ(quicktime_stream_write(movie.file(), "abcdef", 6), 1);
    EXPECT_EQ(movie.io().logical_position, 6);
    EXPECT_EQ(movie.io().stream_position, 6);
    EXPECT_EQ(movie.io().known_length, 6);
    quicktime_seek_to(movie.file(), 2);
    EXPECT_EQ(quicktime_stream_write(movie.file(), "XY", 2), 1);
    // Bytes 2 and 3 are overwritten inside the file, so the known length stays at 6; only a write
    // past the end raises it.
    EXPECT_EQ(movie.io().known_length, 6);
    EXPECT_EQ(movie.bytes(), "abXYef");
    EXPECT_EQ(quicktime_stream_offset(movie.file()), 4);
    EXPECT_EQ(quicktime_current_offset(movie.file()), 4);
}

TEST(StreamWrite, ReadsAndWritesInterleaveOnOneStream)
{
    QtTestFile movie;
    ASSERT_EQ(quicktime_stream_write(movie.file(), "abcd", 4), 1);
    char buffer[2];
    quicktime_seek_to(movie.file(), 0);
    ASSERT_EQ(quicktime_stream_read(movie.file(), buffer, 2), 1);
    EXPECT_EQ(std::string(buffer, 2), "ab");
    // No seek stands between this write and the read before it. C streams need a repositioning
    // when they change direction, so the library has to see to that itself.
    ASSERT_EQ(quicktime_stream_write(movie.file(), "XY", 2), 1);
    ASSERT_EQ(quicktime_stream_write(movie.file(), "Z", 1), 1);
    quicktime_seek_to(movie.file(), 3);
    ASSERT_EQ(quicktime_stream_read(movie.file(), buffer, 2), 1);
    EXPECT_EQ(std::string(buffer, 2), "YZ");
    // "XY" replaces "cd" at 2 and "Z" is added at 4, straight behind it.
    EXPECT_EQ(movie.bytes(), "abXYZ");
}

TEST(StreamWrite, ZeroBytesSucceedAndMoveNothing)
{
    QtTestFile movie;
    // Nothing to write is a success and must not raise the failure count.
    EXPECT_EQ(quicktime_stream_write(movie.file(), "", 0), 1);
    EXPECT_EQ(movie.io().logical_position, 0);
    EXPECT_EQ(movie.io().write_failures, 0);
}

TEST(StreamWrite, FailuresAreCountedAndMoveNothing)
{
    struct FailCase {
        const char* name;
        int64_t position;
        int32_t length;
    };
    // An empty movie has a known length of 0, so position 10 lies beyond it and the seek is
    // refused before a byte is written.
    const FailCase cases[] = {
        {"negative length", 0, -1},
        {"refused seek past the known length", 10, 2},
    };
    for (const auto& c : cases) {
        QtTestFile movie;
        quicktime_seek_to(movie.file(), c.position);
        EXPECT_EQ(quicktime_stream_write(movie.file(), "ab", c.length), 0) << c.name;
        EXPECT_EQ(movie.io().write_failures, 1) << c.name;
        // The position stays where the seek put it, so a failed write does not shift the offsets
        // of what follows.
        EXPECT_EQ(movie.io().logical_position, c.position) << c.name;
        EXPECT_EQ(movie.bytes(), "") << c.name;
    }

    // Position and length are fine this time; the write fails because the file was opened for
    // reading only.
    QtTestFile readOnly("", "rb");
    EXPECT_EQ(quicktime_stream_write(readOnly.file(), "ab", 2), 0);
    EXPECT_EQ(readOnly.io().write_failures, 1);
    EXPECT_EQ(readOnly.io().logical_position, 0);
}

TEST(StreamFile, LengthAndReadAhead)
{
    QtTestFile movie(patternBytes(1234));
    EXPECT_EQ(get_file_length(movie.file()), 1234);
    EXPECT_EQ(quicktime_data_end(movie.file()), 1234);

    // Sizes of 0 and below leave the movie without a ring.
    quicktime_enable_read_ahead(movie.file(), 0);
    EXPECT_EQ(movie.io().ring, nullptr);
    quicktime_enable_read_ahead(movie.file(), -8);
    EXPECT_EQ(movie.io().ring, nullptr);
    quicktime_enable_read_ahead(movie.file(), 64);
    unsigned char* ring = movie.io().ring;
    // A second call keeps the first ring, its address and its 64 bytes, instead of replacing it.
    quicktime_enable_read_ahead(movie.file(), 128);
    EXPECT_EQ(movie.io().ring, ring);
    EXPECT_EQ(movie.io().ring_size, 64);
    quicktime_io_release(movie.file());
    EXPECT_EQ(movie.io().ring, nullptr);
    EXPECT_EQ(movie.io().ring_size, 0);
}

// Reads of a range from the file: only ranges inside the data are read.
TEST(StreamRead, RangesAreReadOnlyInsideTheData)
{
    // An empty range at the very end, {10, 0}, counts as inside, while {8, 3} would reach 11 and
    // gives nothing, not even the two bytes that exist. INT64_MAX + 2 overflows, so a bounds check
    // must not simply add the two values.
    QtTestFile movie("0123456789");
    const struct {
        int64_t offset, length;
        int result;
        const char* bytes;
    } cases[] = {
        {2, 3, 1, "234"}, {7, 3, 1, "789"}, {10, 0, 1, ""}, {8, 3, 0, ""},
        {-1, 2, 0, ""}, {2, -1, 0, ""}, {INT64_MAX, 2, 0, ""},
    };
    for (const auto& c : cases) {
        // All four bytes start as zero, so the three bytes of the longest range still end in a
        // terminator.
        char read[4] = "";
        EXPECT_EQ(quicktime_read_at(movie.file(), c.offset, read, c.length), c.result) << c.offset;
        EXPECT_EQ(std::string(read), c.bytes) << c.offset;
    }
}

}  // namespace
