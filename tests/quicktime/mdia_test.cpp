// The media atom "mdia" of a new video or sound track, written and read back.
#include <gtest/gtest.h>

#include "MediaTree.h"

using qttest::atomTree;
using qttest::emitted;
using qttest::hex;
using qttest::Media;
using qttest::parsed;

namespace {

std::string emitMedia(Media& media)
{
    return emitted([&](auto f) { return quicktime_mdia_emit(f, media.get()); });
}

// Each size is 8 plus its children: 8 + 32 + 58 + 307 = 405 for the media. A new video track has
// no "stss", since no key frame has been marked, and its tables are already emitted while empty of
// chunks.
TEST(Media, VideoTrackTree)
{
    Media media;
    qttest::prepareVideo(media);
    EXPECT_EQ(atomTree(emitMedia(media)),
              "mdia(405)[mdhd(32) hdlr(58) minf(307)[vmhd(20) hdlr(57) dinf(36)[dref(28)] "
              "stbl(186)[stsd(102) stts(24) stsc(16) stsz(20) co64(16)]]]");
}

// The sound tree has "smhd" in place of "vmhd" and a description table of 52 bytes instead of 102;
// the media's size is again the sum 8 + 32 + 58 + 253 = 351.
TEST(Media, SoundTrackTree)
{
    Media media;
    qttest::prepareSound(media);
    EXPECT_EQ(atomTree(emitMedia(media)),
              "mdia(351)[mdhd(32) hdlr(58) minf(253)[smhd(16) hdlr(57) dinf(36)[dref(28)] "
              "stbl(136)[stsd(52) stts(24) stsc(16) stsz(20) co64(16)]]]");
}

TEST(Media, PreparedValues)
{
    Media video;
    qttest::prepareVideo(video, 640, 480, 29.97f);
    // 29.97 frames a second are kept exactly as 30000 units a second and 1001 units a frame, where
    // 24 would give 600 and 25.
    EXPECT_EQ(video->mdhd.time_scale, 30000);
    EXPECT_EQ(video->minf.stbl.stts.entries[0].duration, 1001);
    EXPECT_EQ(video->minf.is_video, 1);
    EXPECT_EQ(video->minf.is_audio, 0);
    EXPECT_EQ(std::string(video->hdlr.component_name), "Linux Video Media Handler");
    EXPECT_EQ(std::string(video->minf.hdlr.component_type, 4), "dhlr");
    EXPECT_EQ(video->minf.stbl.stsd.entries[0].width, 640);
    // A constant size of 0 means that each frame has its own entry in the table. Sound below has 1
    // instead.
    EXPECT_EQ(video->minf.stbl.stsz.sample_size, 0);

    Media sound;
    qttest::prepareSound(sound, 1, 22050, 8);
    EXPECT_EQ(sound->mdhd.time_scale, 22050);
    EXPECT_EQ(sound->minf.is_audio, 1);
    EXPECT_EQ(std::string(sound->hdlr.component_subtype, 4), "soun");
    EXPECT_EQ(std::string(sound->minf.stbl.stsd.entries[0].format, 4), "raw ");
    EXPECT_EQ(sound->minf.stbl.stsz.sample_size, 1);
    // No chunk has been stored yet, so the first run exists but counts no samples.
    EXPECT_EQ(sound->minf.stbl.stsc.entries[0].samples, 0);
}

// Fills the tables for three chunks, emits, parses into a new record and emits again. Comparing
// the two byte strings also covers the fields that are not checked one by one.
TEST(Media, ParseOfEmitRoundTrips)
{
    for (bool video : {true, false}) {
        Media written;
        if (video)
            qttest::prepareVideo(written);
        else
            qttest::prepareSound(written);
        quicktime_stbl_record& stbl = written->minf.stbl;
        for (int64_t chunk = 1; chunk <= 3; chunk++) {
            quicktime_stco_store(&stbl.stco, chunk, 8 + 1000 * chunk);
            // Video keeps one frame to a chunk, while sound gets 100, 200 and 300 samples, so the
            // table is tried with equal and with changing runs.
            quicktime_stsc_store(&stbl.stsc, chunk, video ? 1 : 100 * chunk);
            quicktime_stsz_store(&stbl.stsz, chunk - 1, 100 * chunk);
        }
        stbl.stts.entries[0].count = 3;
        std::string bytes = emitMedia(written);

        Media read;
        quicktime_mdia_defaults(read.get());
        ASSERT_EQ(parsed(bytes, read.get(), quicktime_mdia_parse), 0);
        EXPECT_EQ(read->minf.is_video, video ? 1 : 0);
        EXPECT_EQ(read->minf.is_audio, video ? 0 : 1);
        EXPECT_EQ(read->mdhd.time_scale, written->mdhd.time_scale);
        // The third offset is 8 + 3 * 1000 = 3008.
        EXPECT_EQ(read->minf.stbl.stco.entries[2], 3008);
        EXPECT_EQ(emitMedia(read), bytes) << (video ? "video" : "sound");
    }
}

TEST(Media, ChildrenOfOtherKindsAreSkipped)
{
    Media written;
    qttest::prepareVideo(written);
    std::string mdia = emitMedia(written);
    // An unknown child before and after the media header.
    std::string junk = hex("00 00 00 0C") + "junk" + "jjjj";
    // The media's own header takes 8 bytes and "mdhd" the next 32, so the cuts at 8 and 40 fall
    // between children and leave each of them whole.
    std::string bytes = mdia.substr(0, 8) + junk + mdia.substr(8, 32) + junk + mdia.substr(40);
    // Two children of 12 bytes add 24: 405 + 24 = 429 is 0x01AD, so both low bytes of the size
    // change. The upper two stay 0.
    bytes[2] = static_cast<char>((mdia.size() + 24) >> 8);
    bytes[3] = static_cast<char>(mdia.size() + 24);
    Media read;
    quicktime_mdia_defaults(read.get());
    ASSERT_EQ(parsed(bytes, read.get(), quicktime_mdia_parse), 0);
    // Skipped children are not kept, so emitting the parsed media gives the bytes from before they
    // were put in.
    EXPECT_EQ(emitMedia(read), mdia);
}

TEST(Media, PrintOutlinesTheMedia)
{
    Media media;
    qttest::prepareVideo(media);
    testing::internal::CaptureStdout();
    quicktime_mdia_print(media.get());
    std::string text = testing::internal::GetCapturedStdout();
    size_t previous = 0;
    // Each search begins where the last one hit, so the lines must come in this order. The
    // sync-sample heading is expected even though this media has no key frames and emits no
    // "stss".
    for (const char* line : {"  media\n", "   media header\n", "   handler reference (hdlr)\n", "   media info\n",
                             "    video media header\n", "    data information (dinf)\n", "    sample table\n",
                             "     sample description\n", "     time to sample\n", "     sync sample\n",
                             "     sample to chunk\n", "     sample size\n", "     chunk offset\n"}) {
        size_t at = text.find(line, previous);
        ASSERT_NE(at, std::string::npos) << line;
        previous = at;
    }
}

}  // namespace
