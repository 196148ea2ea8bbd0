/*
 * Checks that audio files are opened from disk or from memory and delivered as signed samples, and
 * that refusals leave the right messages. Most inputs are WAVE files built byte by byte from known
 * values; others come from sox or from the project's own writer. A test stores the bytes under a
 * temporary directory, opens a reader on them and compares the layout and the samples read back.
 * Opening from disk reports to the chain that is passed in, while opening from memory reports to
 * the global chain. That chain is shared by the whole process, so it is emptied around each test.
 */
#include "KwAudioFileReader.h"

#include "KwAudioFileWriter.h"
#include "MessageTexts.h"
#include "TestSupport.h"
#include "WaveFileBuilder.h"

#include <Kw/messages>

#include <gtest/gtest.h>

#include <cstring>

using messagetest::globalTexts;
using messagetest::texts;
using testsupport::TempDir;
using namespace wavetest;

namespace {

class KwAudioFileReaderTest : public ::testing::Test {
protected:
    // Messages left by an earlier test would spoil the comparisons and, because a chain that
    // already holds an error stops an open, could also make a good file fail.
    void SetUp() override { kwGlobalMessages.clear(); }
    void TearDown() override { kwGlobalMessages.clear(); }

    // Stores the bytes under a name in the test's own directory and returns the full path. Using a
    // name again replaces the file, which the loops over cases rely on.
    std::string write(const std::string& name, const std::string& bytes) {
        std::string path = dir.file(name);
        testsupport::writeFile(path, bytes);
        return path;
    }

    TempDir dir;
};

// A KwByteBuffer over a copy of bytes, freed with the object.
struct OwnedBuffer {
    // Copies the bytes, so a temporary string may be passed. The object frees its block itself and
    // must not be copied, as both copies would free the same one.
    explicit OwnedBuffer(const std::string& bytes) {
        buffer.begin = new char[bytes.size()];
        buffer.end = buffer.begin + bytes.size();
        std::memcpy(buffer.begin, bytes.data(), bytes.size());
    }
    ~OwnedBuffer() { delete[] buffer.begin; }
    KwByteBuffer buffer = {nullptr, nullptr};
};

// Every sample of the file, read back as signed values of the reader's width.
std::vector<int64_t> readAll(KwAudioFileReader& reader) {
    int width = reader.bytesPerSample();
    // Room for one frame more than the reader reports, and that many are asked for. A reader that
    // delivers more than its own frame count then returns extra values and fails the comparison,
    // without writing past the buffer.
    std::vector<char> bytes(static_cast<size_t>(reader.frameCount() + 1) * reader.channels() * width);
    long frames = reader.readFrames(bytes.data(), reader.frameCount() + 1);
    std::vector<int64_t> values;
    for (long i = 0; i < frames * reader.channels(); ++i) {
        const char* at = bytes.data() + i * width;
        // The cast makes the sign certain, since plain char is unsigned on some platforms. The
        // wider samples are copied out with memcpy because the byte buffer has no promised
        // alignment for them.
        if (width == 1) values.push_back(static_cast<signed char>(*at));
        if (width == 2) { int16_t v; std::memcpy(&v, at, 2); values.push_back(v); }
        if (width == 4) { int32_t v; std::memcpy(&v, at, 4); values.push_back(v); }
    }
    return values;
}

struct WaveCase {
    int bits;
    int channels;
};

// Stored values and what the reader must deliver for them: 8-bit data is
// stored unsigned and read signed, 24-bit data is read as 4 bytes.
void sampleValues(int bits, int count, std::vector<int64_t>* stored, std::vector<int64_t>* read) {
    for (int i = 0; i < count; ++i) {
        // Signs alternate and sizes grow: 1, -38, 75, -112, 149. With neighbours all different,
        // swapped channels or lost samples show up.
        int64_t v = (i % 2 ? -1 : 1) * (i * 37 + 1);
        switch (bits) {
        // The remainder keeps the sign and stays within -99 to 99. For -112 it is -12, so 116 is
        // stored and -12 must be read.
        case 8: stored->push_back(128 + v % 100); read->push_back(v % 100); break;
        case 16: stored->push_back(v * 25); read->push_back(v * 25); break;
        // The 24-bit value is delivered in the upper three bytes of four, hence the factor 256:
        // 7000 is read as 1792000. The largest count used is 5 x 6 = 30 samples, which reaches
        // 1074 x 7000 = 7518000, still below the 24-bit limit of 8388607.
        case 24: stored->push_back(v * 7000); read->push_back(v * 7000 * 256); break;
        // The factor is close to the limit: 1074 x 1900000 = 2040600000 still fits in 32 bits.
        // More frames or channels in the test below would need a smaller one.
        case 32: stored->push_back(v * 1900000); read->push_back(v * 1900000); break;
        }
    }
}

}  // namespace

TEST_F(KwAudioFileReaderTest, ReadsGeneratedWaveFilesOnDiskAndInMemory) {
    const int frames = 5;
    for (int bits : {8, 16, 24, 32}) {
        for (int channels : {1, 2, 6}) {
            SCOPED_TRACE(std::to_string(bits) + " bits, " + std::to_string(channels) + " channels");
            std::vector<int64_t> stored, expected;
            sampleValues(bits, frames * channels, &stored, &expected);
            std::string bytes = pcmWave(channels, 22050, bits, stored);
            std::string path = write("in.wav", bytes);

            KwAudioFileReader fromDisk;
            // The message is looked up only if the open fails, so the empty chain of a successful
            // open is not indexed.
            ASSERT_TRUE(fromDisk.open(path.c_str(), &kwGlobalMessages)) << globalTexts()[0];
            KwAudioFileReader fromMemory;
            OwnedBuffer memory(bytes);
            ASSERT_TRUE(fromMemory.openFromBuffer(memory.buffer));
            // Both ways of opening must give the same answers for the same bytes.
            for (KwAudioFileReader* reader : {&fromDisk, &fromMemory}) {
                EXPECT_TRUE(reader->isOpen());
                EXPECT_EQ(channels, reader->channels());
                EXPECT_EQ(22050, reader->sampleRate());
                EXPECT_EQ(bits == 24 ? 4 : bits / 8, reader->bytesPerSample());
                EXPECT_EQ(frames, reader->frameCount());
                EXPECT_FALSE(reader->hasBroadcastInfo());
                EXPECT_EQ(expected, readAll(*reader));
            }
            // A successful open and a complete read leave no message behind.
            EXPECT_FALSE(kwGlobalMessages.hasMessages());
        }
    }
}

TEST_F(KwAudioFileReaderTest, EightBitSilenceReadsAsZero) {
    std::string path = write("silence.wav", pcmWave(1, 8000, 8, {128, 0, 255}));
    KwAudioFileReader reader;
    ASSERT_TRUE(reader.open(path.c_str(), &kwGlobalMessages));
    // Stored bytes are shifted down by 128, so 128, 0 and 255 become 0, -128 and 127.
    EXPECT_EQ((std::vector<int64_t>{0, -128, 127}), readAll(reader));
}

TEST_F(KwAudioFileReaderTest, ReadsFramesSequentially) {
    std::string path = write("seq.wav", pcmWave(2, 8000, 16, {1, 2, 3, 4, 5, 6}));
    KwAudioFileReader reader;
    ASSERT_TRUE(reader.open(path.c_str(), &kwGlobalMessages));
    int16_t frames[4] = {};
    // The file holds three stereo frames. The first call takes samples 1 to 4, the second finds
    // one frame left and says so in its result, and the third returns 0.
    EXPECT_EQ(2, reader.readFrames(frames, 2));
    EXPECT_EQ(1, frames[0]);
    EXPECT_EQ(4, frames[3]);
    EXPECT_EQ(1, reader.readFrames(frames, 2));  // the rest
    EXPECT_EQ(5, frames[0]);
    EXPECT_EQ(0, reader.readFrames(frames, 2));  // past the end
}

TEST_F(KwAudioFileReaderTest, ReadsWaveFilesWrittenToAPipe) {
    // Written without seeking back, the sizes stay at "unknown": 0xFFFFFFFF.
    // libaudiofile alone walks such a RIFF size for many minutes.
    const std::vector<int64_t> values{10, -10, 20, -20, 30, -30, 40, -40};
    // A text chunk between the format and the data. The reader has to step over it even though the
    // size of the whole file is not known.
    const std::string info = chunk("LIST", "INFOISFT" + le32(4) + "tool");
    // In the first case only the outer size is unknown and the data chunk is right. In the second
    // both are 0xFFFFFFFF, so the end of the samples can only come from the end of the file.
    const std::string cases[] = {
        riffDeclaring(0xFFFFFFFF, "WAVE", fmtChunk(2, 8000, 16) + info + chunk("data", samples(values, 2))),
        riffDeclaring(0xFFFFFFFF, "WAVE",
                      fmtChunk(2, 8000, 16) + info + chunkDeclaring("data", 0xFFFFFFFF, samples(values, 2))),
    };
    for (const std::string& bytes : cases) {
        kwGlobalMessages.clear();
        std::string path = write("piped.wav", bytes);
        KwAudioFileReader reader;
        ASSERT_TRUE(reader.open(path.c_str(), &kwGlobalMessages));
        EXPECT_EQ(2, reader.channels());
        EXPECT_EQ(8000, reader.sampleRate());
        int16_t frames[8] = {};
        // Four frames and then none: the false size must not produce frames beyond the eight
        // stored samples.
        ASSERT_EQ(4, reader.readFrames(frames, 4));
        EXPECT_EQ(std::vector<int64_t>(frames, frames + 8), values);
        EXPECT_EQ(0, reader.readFrames(frames, 4));
    }
}

TEST_F(KwAudioFileReaderTest, ReadsAiffMadeBySox) {
    // Big-endian 16-bit stereo, from raw samples of known values.
    std::string raw = write("in.raw", samples({100, -100, 2000, -2000, 32767, -32768}, 2));
    std::string aiff = dir.file("in.aiff");
    // The raw input is declared little-endian and AIFF stores big-endian, so the bytes must be
    // swapped on the way. The extreme values 32767 and -32768 would not survive a mistake in order
    // or sign.
    auto r = testsupport::run({"sox", "-t", "raw", "-r", "11025", "-e", "signed", "-b", "16", "-c", "2",
                               "-L", raw, aiff});
    // A missing or different sox is no fault of the reader, so the test is skipped.
    if (r.status != 0) GTEST_SKIP() << "sox could not make an AIFF file: " << r.err;
    KwAudioFileReader reader;
    ASSERT_TRUE(reader.open(aiff.c_str(), &kwGlobalMessages));
    EXPECT_EQ(2, reader.channels());
    EXPECT_EQ(11025, reader.sampleRate());
    EXPECT_EQ(2, reader.bytesPerSample());
    EXPECT_EQ(3, reader.frameCount());
    EXPECT_EQ((std::vector<int64_t>{100, -100, 2000, -2000, 32767, -32768}), readAll(reader));
}

TEST_F(KwAudioFileReaderTest, KeepsBroadcastInfoOfPath) {
    BextFields f;
    f.description = "take 3";
    f.timeReferenceLow = 96000;
    // The broadcast chunk stands before the format chunk. Its fields must be kept, and the two
    // samples after it must still be found.
    std::string bytes = riffWave(chunk("bext", bextBody(f)) + fmtChunk(1, 48000, 16) +
                                 chunk("data", samples({7, 8}, 2)));
    std::string path = write("bwf.wav", bytes);
    KwAudioFileReader reader;
    ASSERT_TRUE(reader.open(path.c_str(), &kwGlobalMessages));
    EXPECT_TRUE(reader.hasBroadcastInfo());
    KwBroadcastWaveInfo info;
    reader.getBroadcastInfo(&info);
    EXPECT_STREQ("take 3", info.description);
    EXPECT_EQ(96000u, info.timeReferenceLow);
    EXPECT_EQ((std::vector<int64_t>{7, 8}), readAll(reader));
}

TEST_F(KwAudioFileReaderTest, RefusesSixtyFourBitSamples) {
    std::string bytes = riffWave(fmtChunk(1, 8000, 64, 3) + chunk("data", samples({0, 0}, 8)));
    std::string path = write("double.wav", bytes);
    KwAudioFileReader reader;
    EXPECT_FALSE(reader.open(path.c_str(), &kwGlobalMessages));
    // The first message is the summary and the second gives the cause. The width is checked only
    // after the file was opened, which is why the reader still counts as open below and needs a
    // close.
    EXPECT_EQ((std::vector<std::string>{"Unable to read audio sample file.", "Unsupported sample width (64 bits)."}),
              globalTexts());
    EXPECT_TRUE(reader.isOpen());  // the file stays open until closed
    reader.close();
    EXPECT_FALSE(reader.isOpen());

    kwGlobalMessages.clear();
    KwAudioFileReader fromMemory;
    OwnedBuffer memory(bytes);
    // This call takes no chain, so its messages are looked for in the global one, emptied just
    // above.
    EXPECT_FALSE(fromMemory.openFromBuffer(memory.buffer));
    EXPECT_EQ("Unable to read audio sample file.", globalTexts()[0]);
}

TEST_F(KwAudioFileReaderTest, RefusesRiffFilesCutShort) {
    struct Case {
        std::string bytes;
        const char* message;
    } cases[] = {
        {std::string("RIFF\x24\x00", 6), "Error reading file."},
        {"RIFF" + le32(100) + "WAVEfm", "Error reading file."},
        {"RIFF" + le32(100) + "AVI ", "File is not a valid BWF file."},
    };
    for (const Case& c : cases) {
        kwGlobalMessages.clear();
        std::string path = write("cut.wav", c.bytes);
        KwAudioFileReader reader;
        EXPECT_FALSE(reader.open(path.c_str(), &kwGlobalMessages));
        EXPECT_EQ(std::vector<std::string>{c.message}, globalTexts());
        // These files are turned away before an audio file is open, unlike the 64-bit one, so
        // there is nothing to close.
        EXPECT_FALSE(reader.isOpen());
    }
}

TEST_F(KwAudioFileReaderTest, FileThatLibaudiofileRefusesIsNeverOpen) {
    // The text does not begin with "RIFF", so the messages about broken RIFF files do not apply
    // and libaudiofile gives the verdict.
    std::string path = write("noise.wav", "this is not an audio file at all");
    KwAudioFileReader reader;
    EXPECT_FALSE(reader.open(path.c_str(), &kwGlobalMessages));
    std::vector<std::string> got = globalTexts();
    ASSERT_GE(got.size(), 2u);  // libaudiofile's own text under the summary
    EXPECT_EQ("Unable to open audio sample file.", got[0]);
    EXPECT_FALSE(reader.isOpen());
    reader.close();  // closing a reader that never opened does nothing
}

TEST_F(KwAudioFileReaderTest, FileShorterThanFourBytesFailsInLibaudiofile) {
    // Two bytes are too few to hold the RIFF tag. Such a file is not reported as cut short but
    // goes on to libaudiofile, which refuses it.
    std::string path = write("tiny.wav", "RI");
    KwAudioFileReader reader;
    EXPECT_FALSE(reader.open(path.c_str(), &kwGlobalMessages));
    EXPECT_EQ("Unable to open audio sample file.", globalTexts()[0]);
}

TEST_F(KwAudioFileReaderTest, MissingFileGivesReadableCheckMessages) {
    KwMessageChain chain;
    KwAudioFileReader reader;
    std::string path = dir.file("missing.wav");
    EXPECT_FALSE(reader.open(path.c_str(), &chain));
    // The summary with the full path comes first and the reason second, both in the chain given by
    // the caller.
    EXPECT_EQ((std::vector<std::string>{"Unable to open \"" + path + "\".", "File does not exist."}), texts(chain));
}

TEST_F(KwAudioFileReaderTest, ChainHoldingAnErrorStopsTheOpen) {
    // The file itself is good, so the refusal can only come from the error already in the chain.
    // That error must stay alone, with no second message added.
    std::string path = write("ok.wav", pcmWave(1, 8000, 16, {1}));
    KwMessageChain chain;
    chain.addError(KwStr("earlier"));
    KwAudioFileReader reader;
    EXPECT_FALSE(reader.open(path.c_str(), &chain));
    EXPECT_EQ(std::vector<std::string>{"earlier"}, texts(chain));
    EXPECT_FALSE(reader.isOpen());
}

TEST_F(KwAudioFileReaderTest, MemoryOpenOfGarbageIsRefused) {
    OwnedBuffer memory("garbage, not audio");
    KwAudioFileReader reader;
    EXPECT_FALSE(reader.openFromBuffer(memory.buffer));
    // Only the first message is compared, as further text may follow from the library. The wording
    // differs from that for a file on disk.
    EXPECT_EQ("Unable to setup audio data for decoding.", globalTexts()[0]);
    EXPECT_FALSE(reader.isOpen());
}

TEST_F(KwAudioFileReaderTest, EightBitSamplesRoundTripInBothFormats) {
    // The samples are signed and cover both ends of the range. WAVE stores 8-bit data unsigned and
    // AIFF stores it signed, so the conversion has to differ by format for the same values to come
    // back.
    const int8_t frames[] = {-128, -1, 0, 1, 127};
    for (const char* name : {"eight.wav", "eight.aiff"}) {
        std::string path = dir.file(name);
        {
            // The writer is closed and destroyed before the reader opens the path, so the reader
            // sees a finished file.
            KwAudioFileWriter writer;
            ASSERT_TRUE(writer.create(path.c_str(), 8000, 1, 1)) << name;
            EXPECT_EQ(5, writer.writeFrames(frames, 5));
            EXPECT_TRUE(writer.close());
        }
        KwAudioFileReader reader;
        ASSERT_TRUE(reader.open(path.c_str(), &kwGlobalMessages)) << name;
        EXPECT_EQ(1, reader.bytesPerSample());
        EXPECT_EQ((std::vector<int64_t>{-128, -1, 0, 1, 127}), readAll(reader)) << name;
    }
}

TEST_F(KwAudioFileReaderTest, RoundTripsThroughOwnWriter) {
    // Three stereo frames with opposite signs in the two channels. WAVE is little-endian and AIFF
    // big-endian, so writer and reader have to agree on the byte order in both.
    const int16_t frames[] = {10, -10, 20, -20, 30, -30};
    for (const char* name : {"trip.wav", "trip.aiff"}) {
        std::string path = dir.file(name);
        {
            KwAudioFileWriter writer;
            ASSERT_TRUE(writer.create(path.c_str(), 44100, 2, 2));
            EXPECT_EQ(3, writer.writeFrames(frames, 3));
            EXPECT_TRUE(writer.close());
        }
        KwAudioFileReader reader;
        ASSERT_TRUE(reader.open(path.c_str(), &kwGlobalMessages)) << name;
        EXPECT_EQ(44100, reader.sampleRate());
        EXPECT_EQ((std::vector<int64_t>{10, -10, 20, -20, 30, -30}), readAll(reader)) << name;
    }
}
