/*
 * Builds small RIFF/WAVE files byte by byte, runs KwScanBroadcastWave on them from disk and checks
 * the broadcast fields and messages that come back. Scan tests go through scan(), which turns one
 * call into a ScanResult; scanBytes() writes the bytes to a temporary directory first. Three
 * outcomes are kept apart: silence for a file that isn't RIFF, an error for a broken header or
 * missing file, and a warning for a chunk whose body is cut short. The last two tests fill a
 * KwBroadcastWaveInfo by hand and check its timecode and time reference arithmetic without a file.
 */
#include "KwBroadcastWaveInfo.h"

#include "MessageTexts.h"
#include "TestSupport.h"
#include "WaveFileBuilder.h"

#include <Kw/messages>
#include <Kw/timecode>

#include <gtest/gtest.h>

#include <cstring>

using messagetest::texts;
using testsupport::TempDir;
using namespace wavetest;

namespace {

// A complete bext chunk with just the description set and the other fields left at their
// BextFields defaults. The description is what tells one chunk from another in the scanned result.
std::string bext602(const std::string& description) {
    BextFields f;
    f.description = description;
    return chunk("bext", bextBody(f));
}

// What one scan left behind. The message texts are copied out because the chain lives only inside
// scan(). A warning shows up as a non-empty messages with hasError false, so tests have to look at
// both.
struct ScanResult {
    bool found;
    KwBroadcastWaveInfo info;
    std::vector<std::string> messages;
    bool hasError;
};

ScanResult scan(const std::string& path) {
    KwMessageChain chain;
    ScanResult r;
    // A scan that finds nothing may leave info unwritten, and the struct is copied out with the
    // result either way, so it starts from known bytes.
    std::memset(&r.info, 0, sizeof r.info);
    r.found = KwScanBroadcastWave(path.c_str(), &chain, &r.info);
    r.messages = texts(chain);
    r.hasError = chain.hasError();
    return r;
}

// The cases of a test share one directory and by default one file name, so each write has to
// replace the previous case's file.
ScanResult scanBytes(const TempDir& dir, const std::string& bytes, const std::string& name = "in.wav") {
    std::string path = dir.file(name);
    testsupport::writeFile(path, bytes);
    return scan(path);
}

}  // namespace

// Each case places a bext chunk where the walk does or doesn't reach it. In "odd junk with pad"
// the walk resumes on the pad byte: it takes NUL 'b' 'e' 'x' as the id and 't' 5A 02 00 as the
// size, which is 0x00025A74, far more than the file holds. In the last case the RIFF size is 31: 4
// for the form type and 24 for fmt leave 3, too few for the 8-byte header of the next chunk.
TEST(KwBroadcastWaveScan, WalksChunkTable) {
    const std::string fmt = fmtChunk(1, 8000, 16);
    // Built by count, since a plain "\0" literal would convert to an empty string.
    const std::string pad = std::string(1, '\0');
    struct Case {
        const char* what;
        std::string bytes;
        bool found;
    } cases[] = {
        {"bext first", riffWave(bext602("first") + fmt), true},
        {"bext after fmt", riffWave(fmt + bext602("after")), true},
        {"chunk of size 0 before bext", riffWave(chunk("junk", "") + bext602("x")), true},
        // A "DGDA" chunk of size 5 takes 6 body bytes.
        {"DGDA pad byte", riffWave(chunk("DGDA", "abcde") + pad + bext602("x")), true},
        // Any other odd chunk gets no pad byte: the ids after it are read
        // one byte off and the walk ends at an incomplete chunk.
        {"odd junk with pad", riffWave(chunk("junk", "abc") + pad + bext602("x")), false},
        // RIFF size below 8: no chunk is examined.
        {"RIFF size 7", riffDeclaring(7, "WAVE", bext602("x")), false},
        // Sizes are unsigned: a RIFF size past 2^31 is walked.
        {"RIFF size 2^31 + 4", riffDeclaring(0x80000004u, "WAVE", bext602("x")), true},
        {"RIFF size used up before bext", riffDeclaring(4 + 8 + 16 + 3, "WAVE", fmt + bext602("x")), false},
    };
    TempDir dir;
    for (const Case& c : cases) {
        ScanResult r = scanBytes(dir, c.bytes);
        EXPECT_EQ(c.found, r.found) << c.what;
        // A case that finds nothing may still have messages, such as the incomplete chunk after
        // the odd junk, so silence about errors is required only where bext was found.
        if (c.found) {
            EXPECT_FALSE(r.hasError) << c.what;
        }
    }
}

// A header that ends early is an error, unlike a chunk body that does. The declared RIFF size of
// 100 matters in the last two cases: it promises more chunks after WAVE, so the walk goes on to
// read a header and hits the end of the file. Literals with NUL bytes are given an explicit
// length, or they would stop at the first NUL.
TEST(KwBroadcastWaveScan, ReportsBrokenHeadersAsErrors) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"RIFF size cut short", std::string("RIFF\x10\x00", 6), "Error reading file."},
        {"form type cut short", "RIFF" + le32(4) + "WA", "File is not a valid BWF file."},
        {"not a WAVE form", "RIFF" + le32(12) + "AVI " + chunk("junk", "1234"), "File is not a valid BWF file."},
        {"chunk id of 2 bytes", "RIFF" + le32(100) + "WAVEab", "Error reading file."},
        {"chunk size cut short", "RIFF" + le32(100) + "WAVEjunk" + std::string("\x01\x00", 2), "Error reading file."},
    };
    TempDir dir;
    for (const Case& c : cases) {
        ScanResult r = scanBytes(dir, c.bytes);
        EXPECT_FALSE(r.found) << c.what;
        EXPECT_TRUE(r.hasError) << c.what;
        EXPECT_EQ(std::vector<std::string>{c.message}, r.messages) << c.what;
    }
}

// Without a full RIFF id at the start the scan returns false and adds no message; that covers
// another container, a file of 2 bytes and an empty one.
TEST(KwBroadcastWaveScan, OtherFilesPassSilently) {
    TempDir dir;
    for (const std::string& bytes : {std::string("FORM") + le32(4) + "AIFF", std::string("RI"), std::string()}) {
        ScanResult r = scanBytes(dir, bytes);
        EXPECT_FALSE(r.found);
        EXPECT_TRUE(r.messages.empty());
    }
}

TEST(KwBroadcastWaveScan, MissingFileIsAnError) {
    TempDir dir;
    ScanResult r = scan(dir.file("missing.wav"));
    EXPECT_TRUE(r.hasError);
    EXPECT_EQ(std::vector<std::string>{"Unable to open \"" + dir.file("missing.wav") + "\"."}, r.messages);
}

// An incomplete chunk ends the walk with exactly one warning. An incomplete bext gets its own text
// because timecode is lost with it, and an id with an unprintable byte is left out of the text. In
// the 2 GiB case the bext that follows lies inside the size junk declares, so it is swallowed as
// junk's body and not found.
TEST(KwBroadcastWaveScan, ChunksCutShortAreWarnings) {
    TempDir dir;
    const std::string path = dir.file("cut%s%n.wav");  // a path is text, never a format
    struct Case {
        const char* what;
        std::string bytes;
        std::string message;
    } cases[] = {
        {"bext", riffWave(chunkDeclaring("bext", 602, std::string(100, 'd'))),
         "File " + path + " contains an incomplete 'bext' section.  Timecode will not be available."},
        {"printable id", riffWave(chunkDeclaring("junk", 50, "abc")),
         "File " + path + " contains an incomplete 'junk' chunk, ignoring."},
        {"unprintable id", riffWave(chunkDeclaring(std::string("\x01jnk", 4), 50, "abc")),
         "File " + path + " contains an incomplete chunk, ignoring."},
        // A huge declared size is read in pieces, never allocated whole.
        {"2 GiB declared", riffWave(chunkDeclaring("junk", 0x80000000u, "abc") + bext602("x")),
         "File " + path + " contains an incomplete 'junk' chunk, ignoring."},
        {"4 GiB declared", riffWave(chunkDeclaring("bext", 0xfffffff0u, bextBody({}))),
         "File " + path + " contains an incomplete 'bext' section.  Timecode will not be available."},
    };
    for (const Case& c : cases) {
        testsupport::writeFile(path, c.bytes);
        ScanResult r = scan(path);
        EXPECT_FALSE(r.found) << c.what;
        EXPECT_FALSE(r.hasError) << c.what;
        EXPECT_EQ(std::vector<std::string>{c.message}, r.messages) << c.what;
    }
}

// The numbers have different bytes throughout, so swapped halves or a wrong byte order would show
// up in the comparison.
TEST(KwBroadcastWaveScan, FillsEveryField) {
    BextFields f;
    f.description = std::string(256, 'D');  // fills its field: no NUL
    f.originator = "tavisk tests";
    f.originatorReference = "REF-1";
    f.originationDate = "2024-05-06";
    f.originationTime = "12:34:56";
    f.timeReferenceLow = 0x89abcdefu;
    f.timeReferenceHigh = 0x01234567u;
    f.version = 0x0102;
    f.umid = std::string(64, 'U');
    f.codingHistory = "A=PCM,F=48000\r\nA=PCM,F=44100\r\n";
    TempDir dir;
    ScanResult r = scanBytes(dir, riffWave(chunk("bext", bextBody(f)) + fmtChunk(2, 48000, 16)));
    ASSERT_TRUE(r.found);
    const KwBroadcastWaveInfo& info = r.info;
    // Compared by length, since a description that fills its 256 bytes has no terminator and a C
    // string comparison would run past the field.
    EXPECT_EQ(std::string(256, 'D'), std::string(info.description, 256));
    EXPECT_STREQ("tavisk tests", info.originator);
    EXPECT_STREQ("REF-1", info.originatorReference);
    EXPECT_EQ("2024-05-06", std::string(info.originationDate, 10));
    EXPECT_EQ("12:34:56", std::string(info.originationTime, 8));
    EXPECT_EQ(0x89abcdefu, info.timeReferenceLow);
    EXPECT_EQ(0x01234567u, info.timeReferenceHigh);
    EXPECT_EQ(0x0102, info.version);
    EXPECT_EQ(std::string(64, 'U'), std::string(reinterpret_cast<const char*>(info.umid), 64));
    // The 13 characters of "A=PCM,F=48000" plus the CR make 14. The LF is stored too but not
    // counted, which is why 15 bytes are compared next.
    EXPECT_EQ(14, info.codingHistoryLength);
    EXPECT_EQ("A=PCM,F=48000\r\n", std::string(info.codingHistory, 15));
}

// Only CR directly followed by LF ends the line. A lone LF or CR is ordinary text, so "A\r\rB\r\n"
// counts A, CR, CR, B, CR, which is 5. A history with no line end is kept whole up to 2048 bytes,
// and then no LF follows the counted bytes.
TEST(KwBroadcastWaveScan, KeepsFirstCodingHistoryLine) {
    struct Case {
        std::string history;
        int length;
        std::string stored;  // the bytes kept, with the LF after the length
    } cases[] = {
        {"A\r\nB\r\n", 2, "A\r\n"},
        {"A\nB", 3, "A\nB"},
        {"A\r\rB\r\n", 5, "A\r\rB\r\n"},
        {"", 0, ""},
        {std::string(3000, 'h'), 2048, std::string(2048, 'h')},
    };
    TempDir dir;
    for (const Case& c : cases) {
        BextFields f;
        f.codingHistory = c.history;
        ScanResult r = scanBytes(dir, riffWave(chunk("bext", bextBody(f))));
        ASSERT_TRUE(r.found);
        EXPECT_EQ(c.length, r.info.codingHistoryLength) << c.history;
        EXPECT_EQ(c.stored, std::string(r.info.codingHistory, c.stored.size())) << c.history;
    }
}

// The body is shorter than the fixed fields but as long as its chunk declares, so it counts as
// complete and gives no warning, unlike a bext that the end of the file cuts off.
TEST(KwBroadcastWaveScan, ShortBextBodyReadsAsZeroFilled) {
    TempDir dir;
    ScanResult r = scanBytes(dir, riffWave(chunk("bext", "0123456789") + fmtChunk(1, 8000, 8)));
    ASSERT_TRUE(r.found);
    EXPECT_TRUE(r.messages.empty());
    EXPECT_STREQ("0123456789", r.info.description);
    EXPECT_EQ(0u, r.info.timeReferenceLow);
    EXPECT_EQ(0, r.info.version);
    EXPECT_EQ(0, r.info.codingHistoryLength);
}

TEST(KwBroadcastWaveScan, StopsAtFirstBext) {
    TempDir dir;
    ScanResult r = scanBytes(dir, riffWave(bext602("first") + bext602("second")));
    ASSERT_TRUE(r.found);
    EXPECT_STREQ("first", r.info.description);
}

TEST(KwBroadcastWaveInfo, TimecodeFromTimeReference) {
    KwBroadcastWaveInfo info;
    // Only the low half of the time reference is set next, so the high half has to start at zero.
    std::memset(&info, 0, sizeof info);
    info.timeReferenceLow = 48000;
    int packed = 0;
    // 1 s of reference + 0.5 s at 25 fps: 37.5 frames, floored to 37.
    ASSERT_TRUE(info.timecodeAt(&packed, 48000, false, 0.5f, 25.0f));
    // 37 frames at 25 per second are 1 second and 12 frames.
    EXPECT_EQ(KwPackTimecode(0, 0, 1, 12, 25), packed);
    // The position would still be positive here, 1 s - 0.5 s, so it is the negative offset itself
    // that is refused. A sample rate of 0 and a frame rate below 1 are refused as well.
    EXPECT_FALSE(info.timecodeAt(&packed, 48000, false, -0.5f, 25.0f));
    EXPECT_FALSE(info.timecodeAt(&packed, 0, false, 0.5f, 25.0f));
    EXPECT_FALSE(info.timecodeAt(&packed, 48000, false, 0.5f, 0.2f));
}

// The two halves act as one 64-bit count and the step is signed. High 1, low 0 minus one sample is
// 0x100000000 - 1, so low becomes 0xffffffff and high drops to 0. Adding -1 as an unsigned 32-bit
// value would give the same low half but leave high at 1.
TEST(KwBroadcastWaveInfo, AdvanceTimeReferenceCarriesAndBorrows) {
    struct Case {
        uint32_t low, high;
        int samples;
        uint32_t newLow, newHigh;
    } cases[] = {
        {0, 1, -1, 0xffffffffu, 0},
        {0xffffffffu, 0, 1, 0, 1},
        {10, 0, 0, 10, 0},
        {100, 2, -40, 60, 2},
    };
    for (const Case& c : cases) {
        KwBroadcastWaveInfo info;
        std::memset(&info, 0, sizeof info);
        info.timeReferenceLow = c.low;
        info.timeReferenceHigh = c.high;
        info.advanceTimeReference(c.samples);
        EXPECT_EQ(c.newLow, info.timeReferenceLow);
        EXPECT_EQ(c.newHigh, info.timeReferenceHigh);
    }
}
