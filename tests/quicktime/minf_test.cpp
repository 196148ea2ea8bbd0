// The media information "minf": its kind flags and children.
#include <gtest/gtest.h>

#include "MediaTree.h"

using qttest::atomTree;
using qttest::emitted;
using qttest::hex;
using qttest::MediaInformation;
using qttest::parsed;

namespace {

std::string emitMinf(quicktime_minf_record* minf)
{
    return emitted([&](auto f) { return quicktime_minf_emit(f, minf); });
}

// Works on its own copy and overwrites the first four bytes with the real length, whatever size
// they held. Tests use it after cutting or replacing children, so that only the child is unusual
// and the atom still fits its bytes.
std::string withSize(std::string atom)
{
    for (int i = 0; i < 4; i++) atom[i] = static_cast<char>(atom.size() >> (24 - 8 * i));
    return atom;
}

// Shows that the "jpeg" sample description alone is enough to mark the media as video.
TEST(MediaInformation, JpegDescriptionMakesVideoWithoutAVideoHeader)
{
    MediaInformation written;
    quicktime_minf_defaults(written.get());
    quicktime_minf_prepare_video(nullptr, written.get(), 320, 240, 600, 24.0f, "jpeg");
    std::string bytes = emitMinf(written.get());
    ASSERT_EQ(bytes.substr(12, 4), "vmhd");
    // The video header is the first child and takes bytes 8 to 27, so joining the first 8 bytes to
    // those from 28 on removes exactly that child.
    std::string withoutHeader = withSize(bytes.substr(0, 8) + bytes.substr(28));

    MediaInformation read;
    quicktime_minf_defaults(read.get());
    ASSERT_EQ(parsed(withoutHeader, read.get(), quicktime_minf_parse), 0);
    EXPECT_EQ(read->is_video, 1);
    EXPECT_EQ(read->is_audio, 0);
    // Since the kind is video, emitting writes a "vmhd" again, and its default values equal those
    // of the prepared one.
    EXPECT_EQ(emitMinf(read.get()), bytes);
}

// Sound is recognised with its header in place, and the second emit shows that nothing was lost on
// the way. The rate is a float, and 48000 is held exactly.
TEST(MediaInformation, SoundHeaderMakesSound)
{
    MediaInformation written;
    quicktime_minf_defaults(written.get());
    quicktime_minf_prepare_audio(nullptr, written.get(), 2, 48000, 16, "sowt");
    std::string bytes = emitMinf(written.get());
    MediaInformation read;
    quicktime_minf_defaults(read.get());
    ASSERT_EQ(parsed(bytes, read.get(), quicktime_minf_parse), 0);
    EXPECT_EQ(read->is_audio, 1);
    EXPECT_EQ(read->is_video, 0);
    EXPECT_EQ(read->stbl.stsd.entries[0].sample_rate, 48000.0f);
    EXPECT_EQ(emitMinf(read.get()), bytes);
}

TEST(MediaInformation, EmptyDataInformationStillLeadsToTheSampleTable)
{
    MediaInformation written;
    quicktime_minf_defaults(written.get());
    quicktime_minf_prepare_audio(nullptr, written.get(), 1, 8000, 8, "raw ");
    std::string bytes = emitMinf(written.get());
    // The type stands four bytes into the atom, so going back 4 gives its start.
    size_t dinf = bytes.find("dinf") - 4;
    // The 36-byte "dinf" shrinks to a bare header of 8. A parser that went on looking for its
    // "dref" would take bytes of the sample table for it.
    std::string emptied = withSize(bytes.substr(0, dinf) + hex("00 00 00 08") + "dinf" + bytes.substr(dinf + 36));

    MediaInformation read;
    quicktime_minf_defaults(read.get());
    ASSERT_EQ(parsed(emptied, read.get(), quicktime_minf_parse), 0);
    // The missing "dref" leaves no references. Emitting still writes one with an empty table, 16
    // bytes instead of 28, so "dinf" is 24 and the whole is 8 + 16 + 57 + 24 + 136 = 241.
    EXPECT_EQ(read->dinf.dref.total_entries, 0);
    ASSERT_EQ(read->stbl.stsd.total_entries, 1);
    EXPECT_EQ(std::string(read->stbl.stsd.entries[0].format, 4), "raw ");
    EXPECT_EQ(atomTree(emitMinf(read.get())),
              "minf(241)[smhd(16) hdlr(57) dinf(24)[dref(16)] stbl(136)[stsd(52) stts(24) stsc(16) stsz(20) co64(16)]]");
}

TEST(MediaInformation, PrintShowsTheKind)
{
    MediaInformation minf;
    quicktime_minf_defaults(minf.get());
    quicktime_minf_prepare_audio(nullptr, minf.get(), 1, 8000, 8, "raw ");
    testing::internal::CaptureStdout();
    quicktime_minf_print(minf.get());
    std::string text = testing::internal::GetCapturedStdout();
    // Searching backwards from position 0 can match only there, so this checks that the text
    // begins with these lines.
    EXPECT_EQ(text.rfind("   media info\n    is_audio 1\n    is_video 0\n    sound media header\n", 0), 0u);
    EXPECT_EQ(text.find("video media header"), std::string::npos);
}

}  // namespace
