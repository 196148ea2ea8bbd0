// Movie atoms from files anyone may have written: every malformed tree ends
// in an error result, never a crash, a hang or a read outside its buffers.
#include <gtest/gtest.h>

#include <functional>

#include "MediaTree.h"
#include "qt_tkhd.h"

using qttest::hex;
using qttest::Media;
using qttest::QtTestFile;

namespace {

using ParseFn = std::function<int(quicktime_movie_file*, const quicktime_atom_header*)>;

// A sound track's media with three chunks and a video track's with key
// frames, as the library writes them.
std::string soundMedia()
{
    Media media;
    qttest::prepareSound(media);
    for (int64_t chunk = 1; chunk <= 3; chunk++) {
        quicktime_stco_store(&media->minf.stbl.stco, chunk, 1000 * chunk);
        quicktime_stsc_store(&media->minf.stbl.stsc, chunk, 100 * chunk);
    }
    return qttest::emitted([&](auto f) { return quicktime_mdia_emit(f, media.get()); });
}

std::string videoMedia()
{
    Media media;
    qttest::prepareVideo(media);
    quicktime_stbl_record& stbl = media->minf.stbl;
    stbl.stss.entries = static_cast<int64_t*>(malloc(2 * sizeof(int64_t)));
    stbl.stss.entries[0] = 1, stbl.stss.entries[1] = 3;
    stbl.stss.entry_count = stbl.stss.capacity = 2;
    for (int64_t i = 0; i < 4; i++) {
        quicktime_stco_store(&stbl.stco, i + 1, 8 + 100 * i);
        quicktime_stsc_store(&stbl.stsc, i + 1, 1);
        quicktime_stsz_store(&stbl.stsz, i, 100);
    }
    stbl.stts.entries[0].count = 4;
    return qttest::emitted([&](auto f) { return quicktime_mdia_emit(f, media.get()); });
}

// The media with `value` written over the 32-bit field `offset` bytes
// behind the first occurrence of `type`.
std::string patched(std::string bytes, const char* type, long offset, uint32_t value)
{
    size_t found = bytes.find(type);
    EXPECT_NE(found, std::string::npos) << type;
    size_t at = static_cast<size_t>(static_cast<long>(found) + offset);
    for (size_t i = 0; i < 4; i++) bytes[at + i] = static_cast<char>(value >> (24 - 8 * i));
    return bytes;
}

int parseMedia(quicktime_movie_file* file, const quicktime_atom_header* header)
{
    Media media;
    quicktime_mdia_defaults(media.get());
    return quicktime_mdia_parse(file, media.get(), header);
}

int parseEdits(quicktime_movie_file* file, const quicktime_atom_header* header)
{
    qttest::Owned<quicktime_edts_record, quicktime_edts_release> edts;
    quicktime_edts_defaults(edts.get());
    return quicktime_edts_parse(file, edts.get(), header);
}

int parseTrackHeader(quicktime_movie_file* file, const quicktime_atom_header* header)
{
    quicktime_tkhd_record tkhd{};
    return quicktime_tkhd_parse(file, &tkhd, header);
}

// Reads the top atom as a file scan would (its size is not checked against
// the file) and parses it.
int parseTop(const std::string& bytes, const ParseFn& parse)
{
    QtTestFile movie(bytes);
    quicktime_atom_header header{};
    quicktime_atom_read(movie.file(), &header);
    if (header.end < header.start + 8) return 1;
    int result = parse(movie.file(), &header);
    if (result == 0) {
        EXPECT_EQ(quicktime_tell(movie.file()), header.end);
    }
    return result;
}

TEST(HostileFiles, MalformedTreesAreErrors)
{
    const std::string sound = soundMedia();
    const std::string video = videoMedia();
    const uint32_t huge = 0xFFFFFFFF;
    struct HostileCase {
        const char* name;
        std::string bytes;
        ParseFn parse;
    };
    const HostileCase cases[] = {
        {"huge time-to-sample count", patched(sound, "stts", 8, huge), parseMedia},
        {"huge sync-sample count", patched(video, "stss", 8, huge), parseMedia},
        {"huge sample-to-chunk count", patched(sound, "stsc", 8, 0x10000000), parseMedia},
        {"huge sample-size count", patched(video, "stsz", 12, huge), parseMedia},
        {"huge chunk-offset count", patched(sound, "co64", 8, 0x20000000), parseMedia},
        {"huge description count", patched(sound, "stsd", 8, huge), parseMedia},
        {"huge data reference count", patched(sound, "dref", 8, huge), parseMedia},
        {"huge data reference text", patched(sound, "dref", 12, huge), parseMedia},
        {"huge edit count", hex("00 00 00 24") + "edts" + hex("00 00 00 1C") + "elst" + hex("00 00 00 00") +
                                hex("7F FF FF FF") + std::string(12, 0),
         parseEdits},
        {"child size 0", patched(sound, "smhd", -4, 0), parseMedia},
        {"child size 4", patched(sound, "hdlr", -4, 4), parseMedia},
        {"64-bit child size 3",
         patched(patched(patched(sound, "smhd", -4, 1), "smhd", 4, 0), "smhd", 8, 3), parseMedia},
        {"child past its parent", patched(sound, "minf", -4, 100000), parseMedia},
        {"grandchild past its parent", patched(video, "stsz", -4, 1000), parseMedia},
        {"description past its table", patched(sound, "sowt", -4, 200), parseMedia},
        {"description too short", patched(sound, "sowt", -4, 20), parseMedia},
        {"video description too short", patched(video, "jpeg", -4, 40), parseMedia},
        {"track header too short", hex("00 00 00 14") + "tkhd" + std::string(12, 0), parseTrackHeader},
        {"media cut short", sound.substr(0, sound.size() / 2), parseMedia},
        {"header only", sound.substr(0, 8), parseMedia},
    };
    for (const auto& c : cases) EXPECT_EQ(parseTop(c.bytes, c.parse), 1) << c.name;
}

TEST(HostileFiles, EveryCutOfATreeIsAnError)
{
    for (const std::string& media : {soundMedia(), videoMedia()})
        for (size_t cut = 8; cut < media.size(); cut++)
            ASSERT_EQ(parseTop(media.substr(0, cut), parseMedia), 1) << "cut at " << cut;
}

TEST(HostileFiles, AnyChangedByteIsSafe)
{
    // No result is expected: the sanitizers and the loop's end are the test.
    for (const std::string& media : {soundMedia(), videoMedia()}) {
        for (size_t at = 0; at < media.size(); at++) {
            for (unsigned char value : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
                std::string changed = media;
                changed[at] = static_cast<char>(value);
                testing::internal::CaptureStdout();
                int result = parseTop(changed, parseMedia);
                testing::internal::GetCapturedStdout();
                ASSERT_TRUE(result == 0 || result == 1);
            }
        }
    }
}

}  // namespace
