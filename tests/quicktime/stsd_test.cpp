// Sample descriptions: the "stsd" table with its video and sound entries.
#include <gtest/gtest.h>

#include "QtTestFile.h"
#include "qt_stsd.h"

using qttest::emitted;
using qttest::hex;
using qttest::QtTestFile;

namespace {

using StsdTable = qttest::Owned<quicktime_stsd_table, quicktime_stsd_release>;

const std::string tableHead = hex("00") + hex("00 00 00");  // version, flags
// Every entry has these 8 bytes behind its size and format, so the part for its kind starts at
// byte 16.
const std::string entryCommon = std::string(6, 0) + hex("00 01");  // reserved, data reference 1

// Builds the 70 bytes of a picture entry behind the common part. Width and height must be two
// big-endian bytes each. The compressor name is a field of 32 bytes led by its length: 0x13 = 19
// characters and 12 zeros.
std::string videoPart(const std::string& width, const std::string& height)
{
    return hex("00 00") + hex("00 00") + "lnux" +        // version, revision, vendor
           hex("00 00 00 64") + hex("00 00 01 02") +     // temporal and spatial quality
           width + height +                              // picture size
           hex("00 48 00 00") + hex("00 48 00 00") +     // 72 dpi both ways
           hex("00 00 00 00") + hex("00 01") +           // data size, frames per sample
           hex("13") + "tavisk movie writer" + std::string(12, 0) +  // compressor name
           hex("00 18") + hex("FF FF");                  // depth 24, no colour table
}

// The caller's fields are channels, bits, compression id, packet size and rate, 12 bytes in
// version 0, which makes 20 with the 8 added here.
std::string soundPart(const std::string& fields)
{
    return hex("00 00") + hex("00 00") + "lnux" + fields;  // version, revision, vendor
}

// Wraps entries in an "stsd" atom whose 16 bytes are size, type, version with flags, and count.
// Only the low two bytes of the size and the low byte of the count are filled in, so entries must
// stay below 64 KiB and the count at 255 or less. The count is not taken from the entries, which
// lets a test give a false one.
std::string stsdAtom(const std::string& entries, int count)
{
    std::string size = hex("00 00 00 00");
    size[2] = static_cast<char>((16 + entries.size()) >> 8);
    size[3] = static_cast<char>(16 + entries.size());
    std::string total = hex("00 00 00 00");
    total[3] = static_cast<char>(count);
    return size + "stsd" + tableHead + total + entries;
}

// The two flags tell the writer which kind of fields to put behind the common part of an entry.
std::string emitStsd(const quicktime_stsd_table* stsd, int32_t isVideo, int32_t isAudio)
{
    return emitted([&](auto f) { return quicktime_stsd_emit(f, isVideo, isAudio, stsd); });
}

// Parses one "stsd" atom; the flags are updated as the parser sets them.
int parseStsd(const std::string& bytes, quicktime_stsd_table* stsd, int32_t* isVideo, int32_t isAudio)
{
    // The video flag goes in by pointer because the parser may set it from an entry's format; the
    // sound flag is only read.
    return qttest::parsed(bytes, stsd, [&](auto f, auto table, auto header) {
        return quicktime_stsd_parse(f, isVideo, isAudio, table, header);
    });
}

TEST(SampleDescriptions, VideoEntryOfANewTrack)
{
    StsdTable stsd;
    quicktime_stsd_defaults(stsd.get());
    quicktime_stsd_prepare_video(nullptr, stsd.get(), 320, 240, 24.0f, "jpeg");
    std::string bytes = emitStsd(stsd.get(), 1, 0);
    // 102 = 16 for the table's head + 86 for the entry, which is 8 + 8 + 70 and appears as 0x56 in
    // its size field.
    EXPECT_EQ(bytes.size(), 102u);
    // 320 is 0x0140 and 240 is 0x00F0. The frame rate passed above has no field in the entry.
    EXPECT_EQ(bytes, stsdAtom(hex("00 00 00 56") + "jpeg" + entryCommon + videoPart(hex("01 40"), hex("00 F0")), 1));
}

TEST(SampleDescriptions, SoundEntriesOfNewTracks)
{
    struct SoundCase {
        const char* name;
        int channels, rate, bits;
        const char* compressor;
        std::string fields;
    };
    // The rate is 16.16 fixed point with the whole hertz in the upper half: 44100 is AC 44 00 00.
    // So 65535, FF FF 00 00, is the highest whole rate that version 0 can hold.
    const SoundCase cases[] = {
        {"stereo 16-bit 44100", 2, 44100, 16, "sowt",
         hex("00 02") + hex("00 10") + hex("00 00 00 00") + hex("AC 44 00 00")},  // channels, bits, id, packet, rate
        {"mono 8-bit 22050", 1, 22050, 8, "raw ", hex("00 01") + hex("00 08") + hex("00 00 00 00") + hex("56 22 00 00")},
        {"highest version-0 rate", 2, 65535, 16, "sowt",
         hex("00 02") + hex("00 10") + hex("00 00 00 00") + hex("FF FF 00 00")},
    };
    for (const auto& c : cases) {
        StsdTable stsd;
        quicktime_stsd_prepare_audio(nullptr, stsd.get(), c.channels, c.rate, c.bits, c.compressor);
        std::string bytes = emitStsd(stsd.get(), 0, 1);
        // 16 for the table's head and 36 (0x24) for the entry: 8 + 8 + 20.
        EXPECT_EQ(bytes.size(), 52u) << c.name;
        EXPECT_EQ(bytes, stsdAtom(hex("00 00 00 24") + c.compressor + entryCommon + soundPart(c.fields), 1)) << c.name;
    }
}

// The LPCM form: format "lpcm", the true values in the version-2 fields,
// the PCM code's meaning in the flags (12: signed, packed, little-endian;
// 8: unsigned 8-bit).
TEST(SampleDescriptions, RatesFrom65536HzUseTheVersion2Form)
{
    struct RateCase {
        int channels, rate, bits;
        const char* compressor;
        std::string rateBits, flags, bytesPerPacket;
    };
    // Rates are big-endian doubles: 65536 is 2^16, so its exponent field is 1023 + 16 = 0x40F and
    // its fraction is zero, giving 40 F0 and six zero bytes. Bytes per packet are channels * bits
    // / 8: six channels of 32 bits make 24, or 0x18.
    const RateCase cases[] = {
        {2, 65536, 16, "sowt", hex("40 F0 00 00 00 00 00 00"), hex("00 00 00 0C"), hex("00 00 00 04")},
        {2, 96000, 16, "sowt", hex("40 F7 70 00 00 00 00 00"), hex("00 00 00 0C"), hex("00 00 00 04")},
        {1, 192000, 32, "sowt", hex("41 07 70 00 00 00 00 00"), hex("00 00 00 0C"), hex("00 00 00 04")},
        {1, 88200, 8, "raw ", hex("40 F5 88 80 00 00 00 00"), hex("00 00 00 08"), hex("00 00 00 01")},
        {6, 96000, 32, "sowt", hex("40 F7 70 00 00 00 00 00"), hex("00 00 00 0C"), hex("00 00 00 18")},
    };
    for (const auto& c : cases) {
        StsdTable stsd;
        quicktime_stsd_prepare_audio(nullptr, stsd.get(), c.channels, c.rate, c.bits, c.compressor);
        // Both values are below 256, so setting the last byte of each 32-bit field is enough.
        std::string channels = hex("00 00 00 00"), bits = hex("00 00 00 00");
        channels[3] = static_cast<char>(c.channels);
        bits[3] = static_cast<char>(c.bits);
        // The format is "lpcm" whatever code the caller passed. The entry has 72 (0x48) bytes: 16
        // to the end of the common part, 20 laid out as in version 0, and 36 of version-2 fields.
        // The fixed fields are the same for every track, so a reader must not take channels or
        // rate from them.
        std::string entry = hex("00 00 00 48") + "lpcm" + entryCommon +
                            hex("00 02") + hex("00 00") + "lnux" +           // version 2, revision, vendor
                            hex("00 03 00 10 FF FE 00 00 00 01 00 00") +     // the fixed version-0 fields
                            hex("00 00 00 48") +                             // struct size 72
                            c.rateBits +                                     // rate as a double
                            channels + hex("7F 00 00 00") + bits +           // channels, constant, bits
                            c.flags + c.bytesPerPacket + hex("00 00 00 01");  // flags, bytes, frames per packet
        std::string bytes = emitStsd(stsd.get(), 0, 1);
        EXPECT_EQ(bytes, stsdAtom(entry, 1)) << c.rate;

        StsdTable read;
        int32_t isVideo = 0;
        ASSERT_EQ(parseStsd(bytes, read.get(), &isVideo, 1), 0) << c.rate;
        // The parser puts the version-2 values into the members that version 0 uses too, so code
        // that asks for channels, width or rate need not look at the version.
        const quicktime_sample_description& desc = read->entries[0];
        EXPECT_EQ(std::string(desc.format, 4), "lpcm");
        EXPECT_EQ(desc.version, 2);
        // The file holds a double and the member is a float; whole rates of this size fit a float
        // exactly, so equality can be asked for.
        EXPECT_EQ(desc.sample_rate, static_cast<float>(c.rate));
        EXPECT_EQ(desc.channels, c.channels);
        EXPECT_EQ(desc.sample_size, c.bits);
        EXPECT_EQ(desc.bytes_per_packet, static_cast<uint32_t>(c.channels * c.bits / 8));
        EXPECT_EQ(desc.samples_per_packet, 1u);
        // Writing the parsed entry again must give the same bytes, so nothing in it may be lost on
        // reading.
        EXPECT_EQ(emitStsd(read.get(), 0, 1), bytes) << c.rate;
    }
}

TEST(SampleDescriptions, FieldsAddAChildAtom)
{
    StsdTable stsd;
    quicktime_stsd_prepare_video(nullptr, stsd.get(), 320, 240, 24.0f, "jpeg");
    // Set after the entry is prepared; an entry that has only been prepared is written without
    // this child, as the 102 bytes of the first test show.
    stsd->entries[0].fields = 2;
    stsd->entries[0].field_dominance = 1;
    std::string bytes = emitStsd(stsd.get(), 1, 0);
    // The entry grows from 86 to 96 (0x60) bytes by a child of 10: 8 of header, then the field
    // count and the dominance in one byte each.
    std::string entry = hex("00 00 00 60") + "jpeg" + entryCommon + videoPart(hex("01 40"), hex("00 F0")) +
                        hex("00 00 00 0A") + "fiel" + hex("02 01");
    EXPECT_EQ(bytes, stsdAtom(entry, 1));

    StsdTable read;
    int32_t isVideo = 1;
    ASSERT_EQ(parseStsd(bytes, read.get(), &isVideo, 0), 0);
    EXPECT_EQ(read->entries[0].fields, 2);
    EXPECT_EQ(read->entries[0].field_dominance, 1);
    EXPECT_EQ(emitStsd(read.get(), 1, 0), bytes);
}

// GStreamer ends its entries with a 32-bit zero behind the last child.
TEST(SampleDescriptions, ChildrenOfAVideoEntryEndAtItsZeroPadding)
{
    std::string children = hex("00 00 00 0A") + "fiel" + hex("02 01") + hex("00 00 00 10") + "pasp" +
                           hex("00 00 00 01 00 00 00 01") + hex("00 00 00 00");
    std::string entry = hex("00 00 00 72") + "jpeg" + entryCommon + videoPart(hex("00 40"), hex("00 30")) + children;
    StsdTable read;
    int32_t isVideo = 0;
    ASSERT_EQ(parseStsd(stsdAtom(entry, 1), read.get(), &isVideo, 0), 0);
    EXPECT_EQ(read->entries[0].width, 64);
    // The count comes from the first payload byte of "fiel"; the children behind it must not make
    // the parse fail.
    EXPECT_EQ(read->entries[0].fields, 2);
}

// Version 1 always carries four counts; ffmpeg writes them as integers
// and gives wide PCM's width as bytes per frame, leaving the sample size
// field at 16. The width of PCM follows from the bytes per frame or the
// format (one byte for the logarithmic codes); compressed sound keeps the
// field.
TEST(SampleDescriptions, SoundWidthOfVersion1AndWideFormats)
{
    // The counts are samples per packet, bytes per packet, bytes per frame and bytes per sample.
    // Width is bytes per frame / channels * 8: 8 bytes in stereo give 32 bits. In the 16.16 case
    // 00 06 00 00 must be read as 6, not 393216, and 6 / 2 * 8 = 24. Entries without counts leave
    // bytes per frame at 0 and take the width from the format.
    const struct {
        const char* name;
        const char* format;
        std::string fields;  // version, revision, vendor, channels ... rate
        std::string counts;
        int channels;
        int bits;
        uint32_t bytesPerFrame;
    } cases[] = {
        {"24-bit mono", "in24", hex("00 01 00 00") + "FFMP" + hex("00 01 00 10 00 00 00 00 1F 40 00 00"),
         hex("00 00 00 01 00 00 00 03 00 00 00 03 00 00 00 02"), 1, 24, 3},
        {"32-bit stereo", "in32", hex("00 01 00 00") + "FFMP" + hex("00 02 00 10 00 00 00 00 1F 40 00 00"),
         hex("00 00 00 01 00 00 00 04 00 00 00 08 00 00 00 02"), 2, 32, 8},
        {"64-bit float stereo", "fl64", hex("00 01 00 00") + "FFMP" + hex("00 02 00 10 00 00 00 00 1F 40 00 00"),
         hex("00 00 00 01 00 00 00 08 00 00 00 10 00 00 00 02"), 2, 64, 16},
        {"8-bit big-endian in version 1", "twos",
         hex("00 01 00 00") + "FFMP" + hex("00 01 00 10 00 00 00 00 1F 40 00 00"),
         hex("00 00 00 01 00 00 00 01 00 00 00 01 00 00 00 02"), 1, 8, 1},
        {"counts in 16.16", "in24", hex("00 01 00 00") + "FFMP" + hex("00 02 00 10 00 00 00 00 1F 40 00 00"),
         hex("00 01 00 00 00 03 00 00 00 06 00 00 00 02 00 00"), 2, 24, 6},
        {"width fixed by the format", "fl32", hex("00 00 00 00") + "FFMP" + hex("00 02 00 10 00 00 00 00 1F 40 00 00"),
         "", 2, 32, 0},
        {"24 bits fixed by the format", "in24", hex("00 00 00 00") + "FFMP" + hex("00 01 00 10 00 00 00 00 1F 40 00 00"),
         "", 1, 24, 0},
        {"logarithmic sound stores bytes", "ulaw", hex("00 00 00 00") + "FFMP" + hex("00 01 00 10 00 00 00 00 1F 40 00 00"),
         "", 1, 8, 0},
        {"compressed sound keeps the field", "mp4a",
         hex("00 01 00 00") + "FFMP" + hex("00 01 00 10 FF FE 00 00 1F 40 00 00"),
         hex("00 00 04 00 00 00 00 00 00 00 00 00 00 00 00 02"), 1, 16, 0},
    };
    for (const auto& c : cases) {
        // Each entry also carries a "chan" child, which shows that the parser finds the end of the
        // fields with and without the four counts.
        std::string body = entryCommon + c.fields + c.counts + hex("00 00 00 0C") + "chan" + "abcd";
        std::string size = hex("00 00 00 00");
        // The longest entry is 64 bytes, so one byte holds the size.
        size[3] = static_cast<char>(8 + body.size());
        std::string bytes = stsdAtom(size + c.format + body, 1);
        StsdTable read;
        int32_t isVideo = 0;
        ASSERT_EQ(parseStsd(bytes, read.get(), &isVideo, 1), 0) << c.name;
        const quicktime_sample_description& desc = read->entries[0];
        EXPECT_EQ(desc.channels, c.channels) << c.name;
        EXPECT_EQ(desc.sample_size, c.bits) << c.name;
        EXPECT_EQ(desc.bytes_per_frame, c.bytesPerFrame) << c.name;
        // The rate bytes 1F 40 00 00 are the same in all cases: 0x1F40 = 8000.
        EXPECT_EQ(desc.sample_rate, 8000.0f) << c.name;
    }
}

TEST(SampleDescriptions, JpegEntryMarksTheMediaAsVideo)
{
    StsdTable written;
    quicktime_stsd_prepare_video(nullptr, written.get(), 640, 480, 25.0f, "jpeg");
    StsdTable read;
    int32_t isVideo = 0;
    // Both flags start at 0, so only the format "jpeg" can tell the parser that this is video.
    // Width and height are read in the same call, so the flag has to be set before the entry's
    // fields are parsed.
    ASSERT_EQ(parseStsd(emitStsd(written.get(), 1, 0), read.get(), &isVideo, 0), 0);
    EXPECT_EQ(isVideo, 1);
    EXPECT_EQ(read->entries[0].width, 640);
    EXPECT_EQ(read->entries[0].height, 480);
    // The length byte in front of the name is not part of the string.
    EXPECT_EQ(std::string(read->entries[0].compressor_name), "tavisk movie writer");
}

TEST(SampleDescriptions, EntriesOfNeitherKindKeepOnlyTheCommonPart)
{
    // 20 (0x14) bytes: the common 16 and 4 more that the parser can assign to no field.
    std::string bytes = stsdAtom(hex("00 00 00 14") + "mp4a" + entryCommon + "xtra", 1);
    StsdTable read;
    int32_t isVideo = 0;
    ASSERT_EQ(parseStsd(bytes, read.get(), &isVideo, 0), 0);
    EXPECT_EQ(std::string(read->entries[0].format, 4), "mp4a");
    // "mp4a" does not set the video flag, and with the sound flag at 0 the entry is still
    // accepted, not refused.
    EXPECT_EQ(isVideo, 0);
}

TEST(SampleDescriptions, TwoEntriesAreWrittenBackWithTheirOwnFields)
{
    // The entries differ in format, channels, width and rate, so a parser or writer that used the
    // first entry's values for both would show.
    std::string first = hex("00 00 00 24") + "sowt" + entryCommon +
                        soundPart(hex("00 02 00 10 00 00 00 00 AC 44 00 00"));
    std::string second = hex("00 00 00 24") + "twos" + entryCommon +
                         soundPart(hex("00 01 00 08 00 00 00 00 56 22 00 00"));
    std::string bytes = stsdAtom(first + second, 2);
    StsdTable read;
    int32_t isVideo = 0;
    ASSERT_EQ(parseStsd(bytes, read.get(), &isVideo, 1), 0);
    ASSERT_EQ(read->total_entries, 2);
    EXPECT_EQ(read->entries[1].channels, 1);
    EXPECT_EQ(read->entries[1].sample_rate, 22050.0f);
    // Both entries have to come back in their order and with their own sizes for the bytes to
    // match.
    EXPECT_EQ(emitStsd(read.get(), 0, 1), bytes);
}

TEST(SampleDescriptions, PacketCountsAndExtensionsRoundTrip)
{
    // These counts are in 16.16: 00 04 00 00 is 4 samples per packet.
    std::string counts = hex("00 04 00 00") + hex("00 08 00 00") + hex("00 02 00 00") + hex("00 02 00 00");
    std::string wave = hex("00 00 00 0C") + "wave" + "abcd";
    // 64 (0x40) bytes: 36 as in version 0, 16 of counts and 12 of the "wave" child.
    std::string entry = hex("00 00 00 40") + "ima4" + entryCommon +
                        soundPart(hex("00 01 00 10 FF FE 00 00 AC 44 00 00")) + counts + wave;
    std::string bytes = stsdAtom(entry, 1);
    StsdTable read;
    int32_t isVideo = 0;
    // Read while a movie opens: nothing goes to the caller's output.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ASSERT_EQ(parseStsd(bytes, read.get(), &isVideo, 1), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(read->entries[0].samples_per_packet, 4u);
    // The extension is kept whole, its 8-byte header included, so that it can be written back
    // unread.
    EXPECT_EQ(read->entries[0].extension_size, 12);
    // The counts were parsed to plain numbers but must be written in the 16.16 form they came in.
    EXPECT_EQ(emitStsd(read.get(), 0, 1), bytes);
}

TEST(SampleDescriptions, MalformedTablesAreRefused)
{
    // A correct entry of 86 bytes, which several of the cases spoil in one place only.
    std::string video = hex("00 00 00 56") + "jpeg" + entryCommon + videoPart(hex("01 40"), hex("00 F0"));
    struct BadCase {
        const char* name;
        std::string bytes;
        int32_t isAudio;
    };
    // Each size is chosen against what is really there. "Entry past the table" claims 96 bytes
    // where 86 follow, and a size of 4 would not even cover the entry's own header. The cut
    // entries end inside the fields of their kind: 16 of 70 bytes for video, 8 of 20 for sound, 40
    // of 72 for version 2. The last two have 8 bytes left for a child: "fiel" then lacks its
    // payload, and "gama" claims 16.
    const BadCase cases[] = {
        {"count beyond the atom", stsdAtom(video, 255), 0},
        {"entry past the table", stsdAtom(hex("00 00 00 60") + video.substr(4), 1), 0},
        {"entry below its header", stsdAtom(hex("00 00 00 04") + "jpeg" + std::string(8, 0), 1), 0},
        {"video entry cut short", stsdAtom(hex("00 00 00 20") + "jpeg" + entryCommon + std::string(16, 0), 1), 0},
        {"sound entry cut short", stsdAtom(hex("00 00 00 18") + "sowt" + entryCommon + std::string(8, 0), 1), 1},
        {"version-2 entry cut short",
         stsdAtom(hex("00 00 00 28") + "sowt" + entryCommon + hex("00 02") + std::string(22, 0), 1), 1},
        {"short fiel child",
         stsdAtom(hex("00 00 00 5E") + "jpeg" + entryCommon + videoPart(hex("01 40"), hex("00 F0")) +
                      hex("00 00 00 08") + "fiel",
                  1),
         0},
        {"child past the entry",
         stsdAtom(hex("00 00 00 5E") + "jpeg" + entryCommon + videoPart(hex("01 40"), hex("00 F0")) +
                      hex("00 00 00 10") + "gama",
                  1),
         0},
    };
    for (const auto& c : cases) {
        StsdTable read;
        int32_t isVideo = 0;
        // The parser has to report these with 1 rather than read beyond the entry or the table.
        EXPECT_EQ(parseStsd(c.bytes, read.get(), &isVideo, c.isAudio), 1) << c.name;
    }
}

TEST(SampleDescriptions, PrintShowsTheEntry)
{
    StsdTable stsd;
    quicktime_stsd_prepare_audio(nullptr, stsd.get(), 2, 44100, 16, "sowt");
    testing::internal::CaptureStdout();
    // The flags again choose the kind of fields, here those of a sound entry.
    quicktime_stsd_print(0, 1, stsd.get());
    // The reserved bytes are printed as they are, six zero bytes in the middle of the text. They
    // are joined in as a std::string because a plain literal would end the comparison at the first
    // zero.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "     sample description\n      version 0\n      flags 0\n      total_entries 1\n"
              "       format sowt\n       reserved " + std::string(6, 0) + "\n       data_reference 1\n"
              "       version 0\n       revision 0\n       vendor lnux\n       channels 2\n"
              "       sample_size 16\n       compression_id 0\n       packet_size 0\n"
              "       sample_rate 44100.000000\n");
}

}  // namespace
