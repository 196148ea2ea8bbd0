/*
 * Writes small sound files through a writer object and compares the resulting bytes, messages and
 * return values with values worked out by hand. Most in-memory tests go through one helper that
 * creates the file, writes the frames and lets the writer's destructor finish it, so the bytes may
 * be read only after that helper returns. Files on disk are closed explicitly before they are
 * read. Refusals are checked through the process-wide message list, which the fixture empties
 * around each test. The last test covers the seek rules of the cursor over a memory buffer.
 */
#include "KwAudioFileWriter.h"

#include "KwMemoryFileCursor.h"
#include "MessageTexts.h"
#include "TestSupport.h"
#include "WaveFileBuilder.h"

#include <Kw/messages>

#include <gtest/gtest.h>

#include <cstring>

using messagetest::globalTexts;
using testsupport::TempDir;
using namespace wavetest;

namespace {

class KwAudioFileWriterTest : public ::testing::Test {
protected:
    void SetUp() override { kwGlobalMessages.clear(); }
    // The buffer is released with delete[], so whatever a test leaves in target must come from
    // new[] or stay null.
    void TearDown() override {
        kwGlobalMessages.clear();
        delete[] target.begin;
    }

    std::string targetBytes() const { return std::string(target.begin, target.end - target.begin); }

    KwByteBuffer target = {nullptr, nullptr};
};

// Writes frames into target as an in-memory WAVE file and closes it.
void writeInMemory(KwByteBuffer* target, int rate, int width, int channels, const void* frames, int count) {
    KwAudioFileWriter writer;
    // A failed ASSERT leaves only this helper, not the calling test, which then goes on to its own
    // comparisons with an unfilled buffer.
    ASSERT_TRUE(writer.createInMemory(target, rate, width, channels));
    // The count is in frames, not samples: two stereo 16-bit frames are four int16_t values or 8
    // bytes.
    EXPECT_EQ(count, writer.writeFrames(frames, count));
    // The destructor completes the file.
}

}  // namespace

TEST_F(KwAudioFileWriterTest, InMemoryWaveHeaderGolden) {
    const int16_t frames[] = {1, -1, 0x1234, -0x1234};
    writeInMemory(&target, 44100, 2, 2, frames, 2);
    // The 36 is 4 bytes of "WAVE", 24 of the "fmt " chunk and 8 of the "data" chunk header; the 8
    // is the sample data. Negative samples appear in two's complement, so -0x1234 is 0xedcc.
    const std::string expected =
        "RIFF" + le32(36 + 8) + "WAVE" +                // RIFF header, size of what follows
        "fmt " + le32(16) +                             // "fmt " chunk header
        le16(1) + le16(2) +                             // PCM, 2 channels
        le32(44100) + le32(44100 * 4) +                 // rate, bytes per second
        le16(4) + le16(16) +                            // block align, bits per sample
        "data" + le32(8) +                              // "data" chunk header
        le16(1) + le16(0xffff) + le16(0x1234) + le16(0xedcc);  // the frames, little-endian
    EXPECT_EQ(expected, targetBytes());
}

TEST_F(KwAudioFileWriterTest, InMemoryDataStartsAtByte44) {
    // The movie's sound chunks are taken from byte 44 on.
    for (int width : {1, 2, 4}) {
        for (int channels : {1, 2, 6}) {
            SCOPED_TRACE(std::to_string(width) + " bytes, " + std::to_string(channels) + " channels");
            // Seven frames make the data size odd for 1-byte samples in one channel, and the size
            // check below then admits no padding byte after the data.
            const int count = 7;
            std::vector<char> frames(count * channels * width);
            for (size_t i = 0; i < frames.size(); ++i) frames[i] = static_cast<char>(i * 3 + 1);
            // Every round has a buffer of its own, freed as soon as its bytes are copied, because
            // TearDown releases only the fixture's target.
            KwByteBuffer buffer = {nullptr, nullptr};
            writeInMemory(&buffer, 48000, width, channels, frames.data(), count);
            std::string bytes(buffer.begin, buffer.end - buffer.begin);
            delete[] buffer.begin;
            ASSERT_EQ(44 + frames.size(), bytes.size());
            EXPECT_EQ("data", bytes.substr(36, 4));
            EXPECT_EQ(le32(static_cast<uint32_t>(frames.size())), bytes.substr(40, 4));
            std::string data = bytes.substr(44);
            if (width == 1) {
                // Given signed, stored unsigned.
                for (size_t i = 0; i < frames.size(); ++i) {
                    EXPECT_EQ(static_cast<unsigned char>(frames[i] + 128), static_cast<unsigned char>(data[i]));
                }
            } else {
                EXPECT_EQ(std::string(frames.data(), frames.size()), data);
            }
        }
    }
}

TEST_F(KwAudioFileWriterTest, EightBitFramesAreStoredUnsigned) {
    const signed char frames[] = {-128, 0, 127};
    writeInMemory(&target, 8000, 1, 1, frames, 3);
    // The explicit length is needed because the literal begins with a zero byte, which would
    // otherwise end the string at once.
    EXPECT_EQ(std::string("\x00\x80\xff", 3), targetBytes().substr(44));
}

TEST_F(KwAudioFileWriterTest, EmptyFileHasOnlyTheHeader) {
    writeInMemory(&target, 8000, 2, 1, nullptr, 0);
    EXPECT_EQ(44, target.end - target.begin);
    EXPECT_EQ(le32(0), targetBytes().substr(40, 4));
}

TEST_F(KwAudioFileWriterTest, BytesBeyondTheFileStay) {
    // The file takes 44 + 2 = 46 of the 60 bytes. The writer has to reuse the larger buffer
    // without moving its end, leaving the last 14 bytes as they were.
    target.begin = new char[60];
    target.end = target.begin + 60;
    std::memset(target.begin, 'z', 60);
    const int16_t frame = 5;
    writeInMemory(&target, 8000, 2, 1, &frame, 1);
    ASSERT_EQ(60, target.end - target.begin);
    EXPECT_EQ("RIFF", targetBytes().substr(0, 4));
    EXPECT_EQ(le16(5), targetBytes().substr(44, 2));
    EXPECT_EQ(std::string(14, 'z'), targetBytes().substr(46));
}

TEST_F(KwAudioFileWriterTest, CreateChoosesFormatByExtension) {
    TempDir dir;
    // The mixed spellings show that the case of the extension is ignored when the format is
    // chosen.
    for (const char* name : {"a.wav", "b.WAV", "c.aiff", "d.Aiff"}) {
        KwAudioFileWriter writer;
        EXPECT_TRUE(writer.create(dir.file(name).c_str(), 8000, 2, 1)) << name;
        EXPECT_TRUE(writer.isOpen());
        EXPECT_TRUE(writer.close());
        EXPECT_FALSE(writer.isOpen());
    }
    EXPECT_EQ("RIFF", testsupport::readFile(dir.file("b.WAV")).substr(0, 4));
    EXPECT_EQ("FORM", testsupport::readFile(dir.file("d.Aiff")).substr(0, 4));
    EXPECT_FALSE(kwGlobalMessages.hasMessages());
}

TEST_F(KwAudioFileWriterTest, CreateRefusesUnknownExtensions) {
    TempDir dir;
    struct Case {
        const char* name;
        const char* message;
    } cases[] = {
        {"song.mp3", "Unknown file format: .mp3"},
        {"noextension", "Unknown file format: ."},
        {"x.wave", "Unknown file format: .wave"},
    };
    for (const Case& c : cases) {
        // The list is compared as a whole, so the message of the previous round has to go first.
        kwGlobalMessages.clear();
        KwAudioFileWriter writer;
        EXPECT_FALSE(writer.create(dir.file(c.name).c_str(), 8000, 2, 1));
        EXPECT_EQ(std::vector<std::string>{c.message}, globalTexts());
        // The refusal must come before anything is created on disk.
        EXPECT_FALSE(testsupport::fileExists(dir.file(c.name)));
    }
}

TEST_F(KwAudioFileWriterTest, CreateInMissingDirectoryFails) {
    TempDir dir;
    KwAudioFileWriter writer;
    ::testing::internal::CaptureStderr();  // libaudiofile prints its own line
    EXPECT_FALSE(writer.create(dir.file("no/such/x.wav").c_str(), 8000, 2, 1));
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::vector<std::string>{"Couldn't create file."}, globalTexts());
    EXPECT_FALSE(writer.isOpen());
}

TEST_F(KwAudioFileWriterTest, CloseWithoutFileFails) {
    KwAudioFileWriter writer;
    EXPECT_FALSE(writer.close());
    EXPECT_EQ(std::vector<std::string>{"Error closing file."}, globalTexts());
}

TEST(KwMemoryFileCursor, SeeksWithinTheBuffer) {
    KwByteBuffer empty = {nullptr, nullptr};
    // Both cursors share this variable. The refused seeks on the empty buffer leave it at 0, which
    // is where the second cursor starts.
    long position = 0;
    KwMemoryFileCursor onEmpty(empty, position);
    EXPECT_EQ(0, onEmpty.seek(0, false));
    EXPECT_EQ(-1, onEmpty.seek(1, false));
    EXPECT_EQ(-1, onEmpty.seek(-1, true));

    char bytes[10] = {};
    KwByteBuffer ten = {bytes, bytes + 10};
    KwMemoryFileCursor cursor(ten, position);
    EXPECT_EQ(4, cursor.seek(4, false));
    // With true the offset counts from the current position: 4 + 3 = 7. Another 4 would give 11,
    // beyond the 10 bytes, and is refused, while position 10, the very end, is allowed.
    EXPECT_EQ(7, cursor.seek(3, true));
    EXPECT_EQ(-1, cursor.seek(4, true));
    EXPECT_EQ(7, position);  // a refused seek leaves the cursor
    EXPECT_EQ(10, cursor.seek(10, false));
    EXPECT_EQ(0, cursor.remaining());
}
