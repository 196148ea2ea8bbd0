// Movie atoms from files anyone may have written: every malformed tree ends
// in an error result, never a crash, a hang or a read outside its buffers;
// a damaged movie that opens answers, reads and relocates safely.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "MediaTree.h"
#include "MovieAtoms.h"
#include "TestSupport.h"
#include "qt_tkhd.h"
#include "quicktime.h"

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
    // Chunks 1, 2 and 3 get offsets 1000, 2000 and 3000 and hold 100, 200 and 300 samples. The
    // counts differ, so no two neighbouring chunks can share one run of the sample-to-chunk table.
    for (int64_t chunk = 1; chunk <= 3; chunk++) {
        quicktime_stco_store(&media->minf.stbl.stco, chunk, 1000 * chunk);
        quicktime_stsc_store(&media->minf.stbl.stsc, chunk, 100 * chunk);
    }
    return qttest::emitted([&](auto f) { return quicktime_mdia_emit(f, media.get()); });
}

// Builds four frames of 100 bytes, one to a chunk, so that the sync-sample and sample-size tables,
// which the sound media has no such entries for, can be damaged too.
std::string videoMedia()
{
    Media media;
    qttest::prepareVideo(media);
    quicktime_stbl_record& stbl = media->minf.stbl;
    // A prepared video has no sync samples, and its tree is emitted without "stss" (see the tree
    // test in mdia_test.cpp). The table is therefore filled by hand, with count and capacity both
    // matching the two entries allocated.
    stbl.stss.entries = static_cast<int64_t*>(malloc(2 * sizeof(int64_t)));
    stbl.stss.entries[0] = 1, stbl.stss.entries[1] = 3;
    stbl.stss.entry_count = stbl.stss.capacity = 2;
    for (int64_t i = 0; i < 4; i++) {
        // Chunk numbers start at 1 but sample indexes at 0: for i = 2, chunk 3 starts at 8 + 200 =
        // 208 and holds the sample with index 2. Each chunk begins where the one before it ends.
        quicktime_stco_store(&stbl.stco, i + 1, 8 + 100 * i);
        quicktime_stsc_store(&stbl.stsc, i + 1, 1);
        quicktime_stsz_store(&stbl.stsz, i, 100);
    }
    // The time-to-sample run is set directly, so that its count agrees with the four sample sizes
    // stored above.
    stbl.stts.entries[0].count = 4;
    return qttest::emitted([&](auto f) { return quicktime_mdia_emit(f, media.get()); });
}

// The media with `value` written over the 32-bit field `offset` bytes
// behind the first occurrence of `type`.
std::string patched(std::string bytes, const char* type, long offset, uint32_t value)
{
    // The type sits four bytes into its atom, so offsets count from there: -4 is the atom's size,
    // 4 the version and flags, 8 the first field after them. In "stsz" the constant size is at 8
    // and the count at 12. A type that occurs twice, such as "hdlr", is patched at its first
    // place, directly in the media.
    size_t found = bytes.find(type);
    EXPECT_NE(found, std::string::npos) << type;
    size_t at = static_cast<size_t>(static_cast<long>(found) + offset);
    // Atom fields are big-endian: i = 0 writes the top byte (shift 24) and i = 3 the lowest (shift
    // 0).
    for (size_t i = 0; i < 4; i++) bytes[at + i] = static_cast<char>(value >> (24 - 8 * i));
    return bytes;
}

// Gives the media parser the signature that parseTop calls. Each call starts from a new record
// with its defaults set, so nothing from one damaged tree reaches the next.
int parseMedia(quicktime_movie_file* file, const quicktime_atom_header* header)
{
    Media media;
    quicktime_mdia_defaults(media.get());
    return quicktime_mdia_parse(file, media.get(), header);
}

// Parses an edit atom by itself. The owner runs the release function on return, which also covers
// entries that a failed parse had already allocated.
int parseEdits(quicktime_movie_file* file, const quicktime_atom_header* header)
{
    qttest::Owned<quicktime_edts_record, quicktime_edts_release> edts;
    quicktime_edts_defaults(edts.get());
    return quicktime_edts_parse(file, edts.get(), header);
}

// Parses a track header into a zeroed record; it is a plain local with no release step.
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
    // Zeroed first: if the read filled in nothing, start and end are both 0, and the size check
    // below answers 1.
    quicktime_atom_header header{};
    quicktime_atom_read(movie.file(), &header);
    // A top atom smaller than its own eight-byte header never reaches the parser. It counts as an
    // error just like a parser's 1, so callers can compare with one value.
    if (header.end < header.start + 8) return 1;
    int result = parse(movie.file(), &header);
    // An accepted atom must leave the file position exactly at its end, whatever its children
    // declared, because the next atom is read from there. After an error the position is not
    // checked.
    if (result == 0) {
        EXPECT_EQ(quicktime_tell(movie.file()), header.end);
    }
    return result;
}

// Damages one size or count per case, apart from the 64-bit size, which takes three patches, and
// the cut or handmade trees. All of them must give 1, either from parseTop's own check or from the
// parser it calls.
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
    // The counts promise far more entries than the bytes behind them. 0x20000000 chunk offsets of
    // 8 bytes make exactly 2^32 bytes, which is 0 in 32-bit arithmetic. The edit list of 28 bytes
    // has room for one 12-byte entry but declares 0x7FFFFFFF. A size of 1 means that a 64-bit size
    // follows the type; the three patches make that size 3, less than any header.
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
    // A non-fatal check, so one run reports every case that fails, each by its name.
    for (const auto& c : cases) EXPECT_EQ(parseTop(c.bytes, c.parse), 1) << c.name;
}

// Cuts the bytes but leaves the declared sizes alone, so in each case the top atom claims more
// than the file holds. The parser has to notice the end of the file at whatever field or table
// entry the cut falls on.
TEST(HostileFiles, EveryCutOfATreeIsAnError)
{
    // The cuts start at 8 because the top atom's size and type take eight bytes; from there on its
    // header can be read whole.
    for (const std::string& media : {soundMedia(), videoMedia()})
        for (size_t cut = 8; cut < media.size(); cut++)
            ASSERT_EQ(parseTop(media.substr(0, cut), parseMedia), 1) << "cut at " << cut;
}

// Puts five values in each byte position in turn: zero, one, the two neighbours of the sign bit
// (0x7F and 0x80) and all ones. In the top byte of a size or count they give tiny, huge and
// negative-looking numbers.
TEST(HostileFiles, AnyChangedByteIsSafe)
{
    // No result is expected: the sanitizers and the loop's end are the test.
    for (const std::string& media : {soundMedia(), videoMedia()}) {
        for (size_t at = 0; at < media.size(); at++) {
            for (unsigned char value : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
                std::string changed = media;
                changed[at] = static_cast<char>(value);
                // Whatever the parser prints for thousands of damaged trees is caught and dropped,
                // which keeps the test log readable.
                testing::internal::CaptureStdout();
                int result = parseTop(changed, parseMedia);
                testing::internal::GetCapturedStdout();
                // Both outcomes are allowed, since many changed bytes, such as those in a name or
                // a time, leave a valid tree. Any other return value fails.
                ASSERT_TRUE(result == 0 || result == 1);
            }
        }
    }
}

// ---------------------------------------------------------------- whole movies

// A small movie with every table the library writes: three frames, two
// of them key frames, and three sound chunks.
std::string smallMovie()
{
    return qtmovie::writeMovie([](quicktime_movie_file* m) {
        quicktime_setup_video_tracks(m, 1, 16, 16, 24, "jpeg");
        quicktime_setup_audio_track(m, 2, 8000, 16, "sowt");
        std::string sound(40, 's');
        for (int i = 0; i < 3; i++) {
            // The frames have 16, 24 and 32 bytes, so no constant sample size can describe them
            // and the size table needs an entry for each.
            std::string frame(static_cast<size_t>(16 + 8 * i), static_cast<char>('a' + i));
            quicktime_append_video_frame(m, frame.data(), static_cast<int64_t>(frame.size()), 0);
            // The chunks hold 3, 5 and 7 samples. With two channels of 16 bits a sample takes 4
            // bytes, so the largest chunk takes 28 of the 40 bytes in the buffer.
            quicktime_append_audio_chunk(m, sound.data(), 3 + 2 * i, 0);
        }
        quicktime_mark_key_frame(m, 1, 0);
        quicktime_mark_key_frame(m, 3, 0);
    });
}

// Takes any track number, including those outside the table, since readThrough passes -1 and the
// track count as well. The results are ignored; the calls only have to return.
void readVideoTrack(quicktime_movie_file* movie, int track, std::vector<char>& buffer)
{
    quicktime_frame_width(movie, track);
    quicktime_frame_height(movie, track);
    quicktime_frame_depth(movie, track);
    quicktime_video_rate(movie, track);
    quicktime_video_format(movie, track);
    int64_t frames = quicktime_video_frame_count(movie, track);
    // Begins one before the first frame and goes to the count itself, one past the last index. The
    // limit of 8 keeps the loop short when a damaged table claims billions of frames.
    for (int64_t i = -1; i <= frames && i < 8; i++) {
        quicktime_frame_bytes(movie, i, track);
        quicktime_key_frame_at_or_before(movie, i, track);
        quicktime_key_frame_at_or_after(movie, i, track);
        // Reads stay inside the file, so a buffer of its size always holds one.
        quicktime_fetch_frame(movie, buffer.data(), track);
    }
    // With no frames this moves the cursor to -1. The later move to INT64_MAX gives a position at
    // which adding even 1 would overflow.
    quicktime_move_video_cursor(movie, frames - 1, track);
    quicktime_frame_stream_begin(movie, track);
    quicktime_frame_stream_end(movie, track);
    quicktime_fetch_frame(movie, buffer.data(), track);
    quicktime_move_video_cursor(movie, INT64_MAX, track);
    quicktime_fetch_frame(movie, buffer.data(), track);
}

// Reads by whole chunk first and then by sample count. As with video, the track number may lie
// outside the table.
void readSoundTrack(quicktime_movie_file* movie, int track, std::vector<char>& buffer)
{
    quicktime_audio_rate(movie, track);
    quicktime_audio_sample_bits(movie, track);
    quicktime_audio_format(movie, track);
    quicktime_audio_channel_count(movie, track);
    int64_t samples = quicktime_audio_sample_count(movie, track);
    quicktime_fetch_audio_chunk(movie, buffer.data(), track, 1, 0, 4);
    quicktime_audio_track_map* map = quicktime_audio_map_at(movie, track);
    // Without a map there is no track to take the sample size from, so the sized reads below are
    // left out.
    if (!map) return;
    // The caller sizes the buffer of a sound read by its samples.
    const int64_t piece = 3;
    // The byte count comes from the sample description, which may be damaged. Zero or less gives
    // no usable buffer, and more than 1 MiB for three samples is not worth allocating, so the
    // reads stop here in both cases.
    int64_t bytes = quicktime_samples_to_bytes(map->track, piece);
    if (bytes <= 0 || bytes > (1 << 20)) return;
    std::vector<char> sound(static_cast<size_t>(bytes));
    // Pieces of 3 do not line up with chunks of 3, 5 and 7 samples: the third read takes samples 7
    // to 9 and crosses from the second chunk into the third. An undamaged movie has 15 samples and
    // needs five reads; the limit of 50 ends the loop when a damaged count promises more.
    for (int i = 0; i < 50 && quicktime_fetch_audio(movie, sound.data(), piece, track) > 0; i++) {
    }
    // Asks for three samples when at most one is left, so the read runs past the end. The move to
    // -7 tries the other side, before the first sample.
    quicktime_move_audio_cursor(movie, samples - 1, track);
    quicktime_fetch_audio(movie, sound.data(), piece, track);
    quicktime_move_audio_cursor(movie, -7, track);
    quicktime_fetch_audio(movie, sound.data(), piece, track);
}

// Every query, cursor and read of the read side on a movie that opened.
void readThrough(quicktime_movie_file* movie, size_t fileSize)
{
    // One byte more than the file, so that the buffer has storage even for an empty file.
    std::vector<char> buffer(fileSize + 1);
    // Google Test allows one capture of standard output at a time, so nothing called before line's
    // end may start another, and no path may leave before the capture is fetched below.
    testing::internal::CaptureStdout();
    quicktime_video_present(movie);
    quicktime_audio_present(movie);
    for (int track = -1; track <= movie->video_track_count; track++) readVideoTrack(movie, track, buffer);
    for (int track = -1; track <= movie->audio_track_count; track++) readSoundTrack(movie, track, buffer);
    int track = 0, channel = 0;
    // The small movie has two sound channels, so channels 2 and 3 ask beyond them.
    for (int overall = 0; overall < 4; overall++) quicktime_map_channel(movie, &track, &channel, overall);
    quicktime_go_to_start(movie);
    int isVideo = 0;
    quicktime_fetch_nearest_chunk(movie, buffer.data(), &isVideo, &track);
    quicktime_go_to_end(movie);
    quicktime_fetch_nearest_chunk(movie, buffer.data(), &isVideo, &track);
    quicktime_print_layout(movie);
    testing::internal::GetCapturedStdout();
}

// Opens the bytes as a movie file, reads what opens through, and relocates
// its header; no result is expected: the sanitizers and the end of the
// loop are the test.
void openReadAndRelocate(const testsupport::TempDir& dir, const std::string& bytes, bool relocate)
{
    std::string input = dir.file("in.mov");
    testsupport::writeFile(input, bytes);
    // Only standard error is caught here, and it is fetched before readThrough starts its own
    // capture of standard output.
    testing::internal::CaptureStderr();
    quicktime_movie_file* movie = quicktime_open(input.c_str(), 1, 0);
    testing::internal::GetCapturedStderr();
    // A refused file gives a null movie and skips the reads, but the relocation below still gets
    // it, since it opens the file by its path. The movie is closed before that.
    if (movie) {
        readThrough(movie, bytes.size());
        quicktime_finish_and_close(movie);
    }
    if (!relocate) return;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int result = quicktime_make_streamable(input.c_str(), dir.file("out.mov").c_str());
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    // A fatal failure ends only this helper; the loops that call it go on to their next case.
    ASSERT_TRUE(result == 0 || result == 1);
}

// Unlike the cuts of a tree, these start at 0, so the empty file and files shorter than one atom
// header are tried as well.
TEST(HostileFiles, EveryCutOfAMovieIsSafe)
{
    const std::string movie = smallMovie();
    testsupport::TempDir dir;
    for (size_t cut = 0; cut < movie.size(); cut++) openReadAndRelocate(dir, movie.substr(0, cut), true);
}

// Changes the media data and the whole header alike, so sizes, types, track headers and user data
// are covered along with the tables.
TEST(HostileFiles, AnyChangedByteOfAMovieIsSafe)
{
    const std::string movie = smallMovie();
    testsupport::TempDir dir;
    for (size_t at = 0; at < movie.size(); at++) {
        for (unsigned char value : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
            std::string changed = movie;
            changed[at] = static_cast<char>(value);
            // Relocation reads what the open reads, and more slowly: a
            // share of the cases is enough for it.
            openReadAndRelocate(dir, changed, at % 4 == 0);
        }
    }
}

// Fields at the ends of their ranges, several at once, so that sums and
// products of them pass what 64 bits hold.
TEST(HostileFiles, ExtremeTableValuesOfAMovieAreSafe)
{
    struct Patch {
        int track;  // 0 video, 1 sound
        // The path leads from the track to an atom, and the offset counts from that atom's start,
        // its size field included. That is four more than the offsets patched() takes.
        const char* path;
        size_t offset;
        uint64_t value;
        int bytes;
    };
    const uint64_t most32 = 0xFFFFFFFF, most63 = 0x7FFFFFFFFFFFFFFF;
    // In "stts" the first run has its count at 16 and its duration at 20; 0xFFFFFFFF times
    // 0xFFFFFFFF is about 1.8e19, beyond the signed 64-bit limit of about 9.2e18. In "stsc" the
    // runs start at 16, 28 and 40, each with its first chunk and then its samples, so the backward
    // case has first chunks 1, 0xFFFFFFFF and 0. In "mdhd" offset 20 is the time scale, a divisor
    // when it is 0.
    const struct {
        const char* name;
        std::vector<Patch> patches;
    } cases[] = {
        {"sound counts and durations",
         {{1, "mdia/minf/stbl/stts", 16, most32, 4}, {1, "mdia/minf/stbl/stts", 20, most32, 4},
          {1, "mdia/minf/stbl/stsc", 20, most32, 4}, {1, "mdia/minf/stbl/stsc", 32, most32, 4}}},
        {"video counts and durations",
         {{0, "mdia/minf/stbl/stts", 16, most32, 4}, {0, "mdia/minf/stbl/stts", 20, most32, 4},
          {0, "mdia/minf/stbl/stsc", 20, most32, 4}}},
        {"runs that go backwards", {{1, "mdia/minf/stbl/stsc", 28, most32, 4}, {1, "mdia/minf/stbl/stsc", 40, 0, 4}}},
        {"constant sizes", {{0, "mdia/minf/stbl/stsz", 12, most32, 4}, {1, "mdia/minf/stbl/stsz", 12, most32, 4},
                            {1, "mdia/minf/stbl/stsz", 16, most32, 4}}},
        {"far chunks", {{0, "mdia/minf/stbl/co64", 16, most63, 8}, {1, "mdia/minf/stbl/co64", 24, most63, 8}}},
        {"key frames", {{0, "mdia/minf/stbl/stss", 16, 0, 4}, {0, "mdia/minf/stbl/stss", 20, most32, 4}}},
        {"no time scale", {{0, "mdia/mdhd", 20, 0, 4}, {1, "mdia/mdhd", 20, 0, 4}}},
    };
    const std::string movie = smallMovie();
    testsupport::TempDir dir;
    for (const auto& c : cases) {
        std::string changed = movie;
        for (const Patch& p : c.patches) {
            // Atoms are looked up in the undamaged movie, so an earlier patch of the same case
            // cannot mislead the search. Patches keep the length, so the positions hold for the
            // changed copy.
            size_t at = qtmovie::trackAtom(movie, p.track, p.path).start + p.offset;
            // Writes the value big-endian in its own width: shifts of 24 down to 0 for four bytes,
            // 56 down to 0 for eight.
            for (int i = 0; i < p.bytes; i++)
                changed[at + i] = static_cast<char>(p.value >> (8 * (p.bytes - 1 - i)));
        }
        // Adds the case name to failures raised inside the helper, which does not know it.
        SCOPED_TRACE(c.name);
        openReadAndRelocate(dir, changed, true);
    }
}

}  // namespace
