// The movie file object and its write path: the bytes of the file it
// writes, the track set-ups, appends, setters, and the failures it reports.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cmath>
#include <string>
#include <vector>

#include "MovieAtoms.h"
#include "QtTestFile.h"
#include "TestSupport.h"
#include "Unprivileged.h"
#include "quicktime.h"

using qtmovie::findAtom;
using qtmovie::topLevel;
using qtmovie::trackAtom;
using qtmovie::u32At;
using qtmovie::u32Bytes;
using qtmovie::writeMovie;
using qttest::hex;

namespace {

// The clock fields of "mvhd" and "tkhd" hold the time of writing.
std::string withoutClock(std::string atom, size_t clockOffset) {
    // Creation and modification are two 32-bit fields side by side, hence 8 bytes. The callers
    // pass 12, which skips size, type and version with flags. Overwriting in place keeps the
    // length, so the offsets behind the clock still hold.
    atom.replace(clockOffset, 8, std::string(8, '\0'));
    return atom;
}

// The identity matrix in nine 32-bit fields: the first two columns are 16.16 fixed point, where
// 1.0 is 00 01 00 00, and the last is 2.30, where 1.0 is 40 00 00 00.
const std::string kMatrix = hex(
    "00 01 00 00  00 00 00 00  00 00 00 00"
    "00 00 00 00  00 01 00 00  00 00 00 00"
    "00 00 00 00  00 00 00 00  40 00 00 00");

// Builds the whole 108-byte atom (0x6C) with its clock fields at zero, so it compares equal only
// to an atom that has been through withoutClock. The next track id lands at offset 104, which
// other tests read directly.
std::string mvhdBytes(uint32_t timeScale, uint32_t duration, uint32_t nextTrackId) {
    std::string fields = hex("00 00 00 6C") + "mvhd" +
                         hex("00  00 00 00"                     // version, flags
                             "00 00 00 00  00 00 00 00");       // creation, modification
    fields += u32Bytes(timeScale) + u32Bytes(duration);
    fields += hex("00 01 00 00  00 FF") + std::string(10, '\0');  // rate, volume, reserved
    fields += kMatrix;
    fields += hex("00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00");  // preview, poster, selection time
    // The movie's duration appears twice in the atom: here and next to the time scale.
    fields += u32Bytes(duration);                                            // selection duration
    fields += hex("00 00 00 00") + u32Bytes(nextTrackId);                    // current time, next track id
    return fields;
}

// The size 0x29 is 41: 8 bytes of header, 2 of text length, 2 of language and 29 of text. The
// inner length 0x1D counts the text alone, so a change of the text changes both numbers and the
// totals in the next test.
const std::string kInfoChild = hex("00 00 00 29  A9") + "inf" + hex("00 1D  00 00") +
                               "Made with tavisk movie writer";

// 173 is an empty "mdat" of 8 bytes plus a "moov" of 165 (0xA5): its own header of 8, "mvhd" of
// 108 and "udta" of 49.
TEST(MovieFile, ClosedAtOnceIsAnEmptyMovieOf173Bytes) {
    std::string movie = writeMovie([](quicktime_movie_file*) {});
    ASSERT_EQ(movie.size(), 173u);
    EXPECT_EQ(movie.substr(0, 8), hex("00 00 00 08") + "mdat");
    EXPECT_EQ(movie.substr(8, 8), hex("00 00 00 A5") + "moov");
    // The "mvhd" starts at 16, behind the "mdat" and the header of "moov". Without tracks the time
    // scale is 600, the duration 0 and the next track id 1.
    EXPECT_EQ(withoutClock(movie.substr(16, 108), 12), mvhdBytes(600, 0, 1));
    EXPECT_EQ(movie.substr(124), hex("00 00 00 31") + "udta" + kInfoChild);

    // Offset 28 is the creation time: 16 for the start of "mvhd" plus 12. The field has 32 bits,
    // so only the low half of the clock is compared, and 5 seconds allow for the time between the
    // write and this call.
    uint64_t now = quicktime_mac_time();
    EXPECT_NEAR(static_cast<double>(u32At(movie, 28)), static_cast<double>(now & 0xFFFFFFFF), 5.0);
}

TEST(MovieFile, TwoFramesAt24FpsLayout) {
    std::string frame1(100, 'a'), frame2(200, 'b');
    std::string movie = writeMovie([&](quicktime_movie_file* m) {
        // A failed ASSERT inside the lambda leaves only the lambda; the test itself goes on and
        // checks whatever movie was written.
        ASSERT_EQ(quicktime_setup_video_tracks(m, 1, 320, 240, 24, "jpeg"), 0);
        ASSERT_EQ(quicktime_append_video_frame(m, frame1.data(), 100, 0), 0);
        ASSERT_EQ(quicktime_append_video_frame(m, frame2.data(), 200, 0), 0);
    });
    auto top = topLevel(movie);
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[0].type(), "mdat");
    // 8 bytes of header plus 100 and 200 of frames, without padding between them.
    EXPECT_EQ(top[0].bytes.size(), 308u);
    EXPECT_EQ(top[1].type(), "moov");
    EXPECT_EQ(top[1].start, 308u);
    EXPECT_EQ(movie.substr(8, 100), frame1);
    EXPECT_EQ(movie.substr(108, 200), frame2);

    EXPECT_EQ(qtmovie::childTypes(top[1]), (std::vector<std::string>{"mvhd", "udta", "trak"}));
    // At 24 frames a second and a time scale of 600 a frame lasts 600 / 24 = 25 units, so two last
    // 50. Track 1 is taken, which makes the next id 2.
    EXPECT_EQ(withoutClock(findAtom(movie, "moov/mvhd").bytes, 12), mvhdBytes(600, 50, 2));
    const std::string stbl = "moov/trak/mdia/minf/stbl/";
    // No "stss" is among them because no key frame was marked. Chunk offsets go into the 64-bit
    // "co64" even in a file this small.
    EXPECT_EQ(qtmovie::childTypes(findAtom(movie, "moov/trak/mdia/minf/stbl")),
              (std::vector<std::string>{"stsd", "stts", "stsc", "stsz", "co64"}));
    EXPECT_EQ(findAtom(movie, stbl + "stts").bytes,
              hex("00 00 00 18") + "stts" +
                  hex("00 00 00 00  00 00 00 01"   // version, flags, entries
                      "00 00 00 02  00 00 00 19"));  // 2 samples of 25
    // Each frame is a chunk of its own. One entry is enough for both, since an entry holds for all
    // chunks from its first one until the next entry.
    EXPECT_EQ(findAtom(movie, stbl + "stsc").bytes,
              hex("00 00 00 1C") + "stsc" +
                  hex("00 00 00 00  00 00 00 01"    // version, flags, entries
                      "00 00 00 01  00 00 00 01  00 00 00 01"));  // from chunk 1: 1 sample, id 1
    // The size field of 0 says that the samples differ in size and that a table of one size per
    // sample follows.
    EXPECT_EQ(findAtom(movie, stbl + "stsz").bytes,
              hex("00 00 00 1C") + "stsz" +
                  hex("00 00 00 00  00 00 00 00  00 00 00 02"   // version, flags, size 0, count
                      "00 00 00 64  00 00 00 C8"));           // 100, 200
    // Offsets count from the start of the file, not of the "mdat": the first frame lies behind the
    // 8-byte header, the second 100 bytes further on.
    EXPECT_EQ(findAtom(movie, stbl + "co64").bytes,
              hex("00 00 00 20") + "co64" +
                  hex("00 00 00 00  00 00 00 02"                          // version, flags, entries
                      "00 00 00 00 00 00 00 08  00 00 00 00 00 00 00 6C"));  // 8, 108

    std::string tkhd = findAtom(movie, "moov/trak/tkhd").bytes;
    EXPECT_EQ(u32At(tkhd, 20), 1u);   // track id
    EXPECT_EQ(u32At(tkhd, 28), 50u);  // duration
    std::string mdhd = findAtom(movie, "moov/trak/mdia/mdhd").bytes;
    EXPECT_EQ(u32At(mdhd, 20), 600u);  // time scale
    EXPECT_EQ(u32At(mdhd, 24), 50u);   // duration
    // Offset 16 is the duration of the first edit, behind the header, version with flags and entry
    // count.
    EXPECT_EQ(u32At(findAtom(movie, "moov/trak/edts/elst").bytes, 16), 50u);
}

// The duration of a frame is the time scale divided by the rate. Rates that divide 600 evenly keep
// 600, as 600 / 25 = 24. For 48 that would be 12.5 units, so it gets 4800 and 100. The 29.97 and
// 23.976 rates become the exact fractions 30000/1001 and 24000/1001.
TEST(MovieFile, TimeScaleAndFrameDurationForFrameRates) {
    const struct {
        float fps;
        int timeScale;
        int64_t frameDuration;
    } cases[] = {
        {24, 600, 25},     {25, 600, 24},        {30, 600, 20},       {120, 600, 5},
        {29.97f, 30000, 1001}, {23.976f, 24000, 1001}, {7, 700, 100}, {16, 1600, 100},
        {48, 4800, 100},   {0.5f, 501, 1002},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(quicktime_timescale_for_fps(c.fps), c.timeScale) << c.fps;
        writeMovie([&](quicktime_movie_file* m) {
            ASSERT_EQ(quicktime_setup_video_tracks(m, 1, 8, 8, c.fps, "jpeg"), 0);
            quicktime_track_record* track = m->video_maps[0].track;
            // Setting up video gives the movie header the time scale of the track; a later change
            // of the frame rate does not, as SettersChangeTheHeaderRecords shows.
            EXPECT_EQ(m->moov.mvhd.time_scale, c.timeScale) << c.fps;
            EXPECT_EQ(track->mdia.mdhd.time_scale, c.timeScale) << c.fps;
            EXPECT_EQ(track->mdia.minf.stbl.stts.entries[0].duration, c.frameDuration) << c.fps;
        });
    }
}

// Rates without a time scale of at least 1 would divide by zero at close.
TEST(MovieFile, VideoSetUpRefusesUnusableRates) {
    EXPECT_TRUE(quicktime_rate_is_usable(0.0005f));
    // 0.0004 lies just under the slowest rate accepted above. NAN needs its own case because every
    // ordered comparison with it is false, so a plain "too small" test would let it through.
    for (float fps : {0.0004f, 0.0f, -24.0f, NAN, INFINITY}) {
        EXPECT_FALSE(quicktime_rate_is_usable(fps)) << fps;
        writeMovie([&](quicktime_movie_file* m) {
            // Video set-up answers 0 for success and 1 for a refusal. The refusal has to come
            // before anything is changed: no track is added and the time scale stays at 600.
            EXPECT_EQ(quicktime_setup_video_tracks(m, 1, 8, 8, fps, "jpeg"), 1) << fps;
            EXPECT_EQ(m->moov.track_count, 0) << fps;
            EXPECT_EQ(m->video_track_count, 0) << fps;
            EXPECT_EQ(m->moov.mvhd.time_scale, 600) << fps;
        });
    }
    writeMovie([](quicktime_movie_file* m) {
        ASSERT_EQ(quicktime_setup_video_tracks(m, 1, 8, 8, 24, "jpeg"), 0);
        // The setter returns nothing to check, so the refusal shows only in the track, which keeps
        // the 600 it got for 24 frames a second.
        quicktime_change_frame_rate(m, 0.0001f);
        EXPECT_EQ(m->video_maps[0].track->mdia.mdhd.time_scale, 600);
    });
}

TEST(MovieFile, SlowestUsableRateWritesAWholeMovie) {
    std::string frame(10, 'x');
    std::string movie = writeMovie([&](quicktime_movie_file* m) {
        ASSERT_EQ(quicktime_setup_video_tracks(m, 1, 8, 8, 0.0005f, "jpeg"), 0);
        ASSERT_EQ(quicktime_append_video_frame(m, frame.data(), 10, 0), 0);
    });
    std::string mvhd = findAtom(movie, "moov/mvhd").bytes;
    EXPECT_EQ(u32At(mvhd, 20), 1u);     // time scale
    // The float nearest to 0.0005 is slightly larger than it, so the quotient falls just short of
    // 2000 and truncation gives 1999.
    EXPECT_EQ(u32At(mvhd, 24), 1999u);  // one frame: 1 / 0.0005 in single precision, truncated
}

TEST(MovieFile, VideoSetUpWithNoTracksChangesNothing) {
    writeMovie([](quicktime_movie_file* m) {
        // Asking for no tracks counts as success. The rate of 29.97 is chosen because it would
        // turn the time scale into 30000 if it were applied.
        EXPECT_EQ(quicktime_setup_video_tracks(m, 0, 8, 8, 29.97f, "jpeg"), 0);
        EXPECT_EQ(m->moov.mvhd.time_scale, 600);
        EXPECT_EQ(m->moov.track_count, 0);
    });
}

TEST(MovieFile, TrackIdsFollowCreationOrder) {
    std::string movie = writeMovie([](quicktime_movie_file* m) {
        ASSERT_EQ(quicktime_setup_video_tracks(m, 1, 8, 8, 24, "jpeg"), 0);
        // Audio set-up answers 1 for success and 0 for a refusal, the reverse of the video set-up
        // above it.
        ASSERT_EQ(quicktime_setup_audio_track(m, 2, 44100, 16, "sowt"), 1);
    });
    // "tkhd" is the first child of "trak", so its track id at 20 is found 8 bytes further on,
    // behind the header of "trak".
    EXPECT_EQ(u32At(findAtom(movie, "moov/trak", 0).bytes, 8 + 20), 1u);
    EXPECT_EQ(u32At(findAtom(movie, "moov/trak", 1).bytes, 8 + 20), 2u);
    EXPECT_EQ(u32At(findAtom(movie, "moov/mvhd").bytes, 104), 3u);
}

// The bytes of a chunk are samples times channels times bytes per sample, where a sample spans all
// channels: 1000 * 2 * 2 = 4000. For "ulaw" the 8 bits asked for are not what counts: 10 * 1 * 2 =
// 20.
TEST(MovieFile, AudioChunkByteCounts) {
    const struct {
        int channels;
        int bits;
        const char* compressor;
        int64_t samples;
        int64_t bytes;
    } cases[] = {
        {2, 16, "sowt", 1000, 4000},
        {1, 8, "raw ", 1001, 1001},
        {1, 8, "ulaw", 10, 20},  // ulaw is set up as 16 bits
    };
    for (const auto& c : cases) {
        std::string samples(static_cast<size_t>(c.bytes), 's');
        writeMovie([&](quicktime_movie_file* m) {
            ASSERT_EQ(quicktime_setup_audio_track(m, c.channels, 44100, c.bits, c.compressor), 1);
            int64_t before = quicktime_tell(m);
            ASSERT_EQ(quicktime_append_audio_chunk(m, samples.data(), c.samples, 0), 0);
            EXPECT_EQ(quicktime_tell(m) - before, c.bytes) << c.compressor << " " << c.samples;
            const quicktime_stsc_table& stsc = m->audio_maps[0].track->mdia.minf.stbl.stsc;
            ASSERT_EQ(stsc.entry_count, 1);
            EXPECT_EQ(stsc.entries[0].samples, c.samples);
            EXPECT_EQ(m->audio_maps[0].position, c.samples);
            // Chunks are numbered from 1 and the map holds the number of the next one, so it
            // stands at 2 after one append.
            EXPECT_EQ(m->audio_maps[0].chunk, 2);
        });
    }
}

// A chunk of 0 samples would be a sample-to-chunk entry that readers
// refuse: such an append succeeds and leaves no trace.
TEST(MovieFile, AudioChunksWithoutSamplesAreNotRecorded) {
    const std::string frame(100, 'v'), sound(400, 's');  // 100 samples of 16-bit stereo
    // Three frames, each but the last followed by the chunk of chunkSamples[i].
    auto movieWith = [&](const std::vector<int64_t>& chunkSamples) {
        return writeMovie([&](quicktime_movie_file* m) {
            ASSERT_EQ(quicktime_setup_video_tracks(m, 1, 8, 8, 24, "jpeg"), 0);
            ASSERT_EQ(quicktime_setup_audio_track(m, 2, 44100, 16, "sowt"), 1);
            for (size_t i = 0; i < 3; i++) {
                ASSERT_EQ(quicktime_append_video_frame(m, frame.data(), 100, 0), 0);
                // A list of two leaves the last frame without any append behind it, while a 0 as
                // third entry makes the call with no samples. The two movies differ in that call
                // alone.
                if (i >= chunkSamples.size()) continue;
                int64_t before = quicktime_tell(m);
                ASSERT_EQ(quicktime_append_audio_chunk(m, sound.data(), chunkSamples[i], 0), 0);
                EXPECT_EQ(quicktime_tell(m) - before, 4 * chunkSamples[i]);
            }
        });
    };
    std::string withEmptyChunk = movieWith({100, 100, 0});
    std::string without = movieWith({100, 100});
    // Only parts are compared, because the clock fields in the headers could differ between two
    // movies written one after the other.
    EXPECT_EQ(topLevel(withEmptyChunk)[0].bytes, topLevel(without)[0].bytes);  // "mdat"
    // The sound's sample table; unlike the headers it holds no clock.
    const std::string table = "mdia/minf/stbl";
    EXPECT_EQ(trackAtom(withEmptyChunk, 1, table).bytes, trackAtom(without, 1, table).bytes);
    EXPECT_EQ(trackAtom(withEmptyChunk, 1, table + "/stsc").bytes,
              hex("00 00 00 1C") + "stsc" + hex("00 000000  00 00 00 01") +  // one entry:
                  hex("00 00 00 01  00 00 00 64  00 00 00 01"));             // chunks from 1: 100 samples
    // The first chunk follows the "mdat" header and a frame: 8 + 100 = 108 (0x6C). The second
    // follows that chunk and another frame: 108 + 400 + 100 = 608 (0x260).
    EXPECT_EQ(trackAtom(withEmptyChunk, 1, table + "/co64").bytes,
              hex("00 00 00 20") + "co64" + hex("00 000000  00 00 00 02") +  // two chunks,
                  hex("00 00 00 00 00 00 00 6C  00 00 00 00 00 00 02 60"));  // at 108 and 608
}

TEST(MovieFile, AudioSetUpWithoutChannelsAddsNoTrack) {
    writeMovie([](quicktime_movie_file* m) {
        // Zero channels count as a success with nothing to do, unlike the refusals in the next
        // test, which answer 0.
        EXPECT_EQ(quicktime_setup_audio_track(m, 0, 44100, 16, "sowt"), 1);
        EXPECT_EQ(m->moov.track_count, 0);
        EXPECT_EQ(m->audio_track_count, 0);
    });
}

TEST(MovieFile, SecondAudioSetUpIsRefused) {
    writeMovie([](quicktime_movie_file* m) {
        ASSERT_EQ(quicktime_setup_audio_track(m, 2, 44100, 16, "sowt"), 1);
        EXPECT_EQ(quicktime_setup_audio_track(m, 1, 22050, 8, "raw "), 0);
        // The call with -1 channels is refused as well, and the checks below show that the first
        // set-up survives both calls unchanged.
        EXPECT_EQ(quicktime_setup_audio_track(m, -1, 22050, 8, "raw "), 0);
        EXPECT_EQ(m->audio_track_count, 1);
        EXPECT_EQ(m->moov.track_count, 1);
        EXPECT_EQ(m->audio_maps[0].channels, 2);
    });
}

TEST(MovieFile, AppendsOutsideTheMapsOrTheLengthLimitAreRefused) {
    writeMovie([](quicktime_movie_file* m) {
        ASSERT_EQ(quicktime_setup_video_tracks(m, 1, 8, 8, 24, "jpeg"), 0);
        ASSERT_EQ(quicktime_setup_audio_track(m, 2, 44100, 16, "sowt"), 1);
        // One byte stands behind lengths of up to 2 GiB and more, so a refusal has to come before
        // the buffer is read.
        char byte = 0;
        int64_t before = quicktime_tell(m);
        EXPECT_EQ(quicktime_append_video_frame(m, &byte, 1, 1), 1);
        EXPECT_EQ(quicktime_append_video_frame(m, &byte, 1, -1), 1);
        EXPECT_EQ(quicktime_append_audio_chunk(m, &byte, 1, 1), 1);
        // 2147483648 is 2^31, one more than a signed 32-bit number can hold.
        EXPECT_EQ(quicktime_append_video_frame(m, &byte, 2147483648LL, 0), 1);
        EXPECT_EQ(quicktime_append_video_frame(m, &byte, -1, 0), 1);
        EXPECT_EQ(quicktime_append_audio_chunk(m, &byte, -1, 0), 1);
        // Four bytes a sample make 536870912 * 4 = 2^31, the same limit reached through the sample
        // count. In the next call the product would overflow 64 bits, so the limit has to be
        // checked without relying on that product.
        EXPECT_EQ(quicktime_append_audio_chunk(m, &byte, 536870912LL, 0), 1);  // 2 GiB of samples
        EXPECT_EQ(quicktime_append_audio_chunk(m, &byte, INT64_MAX / 2, 0), 1);
        EXPECT_EQ(quicktime_tell(m), before);
        EXPECT_EQ(m->video_maps[0].position, 0);
        EXPECT_EQ(m->audio_maps[0].position, 0);
        EXPECT_EQ(m->append_failed, 0);  // refusals write nothing: the movie stays sound
    });
}

TEST(MovieFile, KeyFramesAreKeptAscendingWithoutRepeats) {
    std::string movie = writeMovie([](quicktime_movie_file* m) {
        ASSERT_EQ(quicktime_setup_video_tracks(m, 1, 8, 8, 24, "jpeg"), 0);
        // Key frames are numbered from 1, as "stss" stores them, and may be marked in any order,
        // even before the frames are appended: this movie has none. The second 3 adds no entry.
        for (int64_t frame : {5, 1, 3, 3}) quicktime_mark_key_frame(m, frame, 0);
        quicktime_mark_key_frame(m, 2, 7);  // no such track
        const quicktime_stss_table& stss = m->video_maps[0].track->mdia.minf.stbl.stss;
        ASSERT_EQ(stss.entry_count, 3);
        EXPECT_EQ(stss.capacity, 3);
        EXPECT_EQ(stss.entries[0], 1);
        EXPECT_EQ(stss.entries[1], 3);
        EXPECT_EQ(stss.entries[2], 5);
    });
    EXPECT_EQ(findAtom(movie, "moov/trak/mdia/minf/stbl/stss").bytes,
              hex("00 00 00 1C") + "stss" +
                  hex("00 00 00 00  00 00 00 03"                 // version, flags, entries
                      "00 00 00 01  00 00 00 03  00 00 00 05"));
}

TEST(MovieFile, SettersChangeTheHeaderRecords) {
    std::string movie = writeMovie([](quicktime_movie_file* m) {
        ASSERT_EQ(quicktime_setup_video_tracks(m, 2, 8, 8, 24, "jpeg"), 0);
        // A text that was not stored reads as null; the info text alone has a default, which the
        // store below replaces.
        EXPECT_EQ(quicktime_copyright_text(m), nullptr);
        EXPECT_STREQ(quicktime_info_text(m), "Made with tavisk movie writer");
        quicktime_store_name(m, "abc");
        quicktime_store_info(m, "info");
        EXPECT_STREQ(quicktime_name_text(m), "abc");

        quicktime_change_frame_rate(m, 29.97f);
        quicktime_change_depth(m, 32, 5);
        for (int i = 0; i < 2; i++) {
            quicktime_track_record* track = m->video_maps[i].track;
            EXPECT_EQ(track->mdia.mdhd.time_scale, 30000);
            EXPECT_EQ(track->mdia.minf.stbl.stts.entries[0].duration, 1001);
            EXPECT_EQ(track->mdia.minf.stbl.stsd.entries[0].depth, 32);
        }
        // The tracks carry their own time scale, so the movie header keeps the 600 from the set-up
        // while both tracks move to 30000.
        EXPECT_EQ(m->moov.mvhd.time_scale, 600);

        quicktime_choose_colormodel(m, 3);
        EXPECT_EQ(m->color_model, 3);
        // A count of 0 is accepted and raised to 1.
        EXPECT_EQ(quicktime_use_cpus(m, 0), 0);
        EXPECT_EQ(m->cpu_count, 1);
        quicktime_use_cpus(m, 4);
        EXPECT_EQ(m->cpu_count, 4);
    });
    EXPECT_EQ(qtmovie::childTypes(findAtom(movie, "moov/udta")),
              (std::vector<std::string>{"\xA9nam", "\xA9inf"}));
}

TEST(MovieFile, OpeningForWritingTruncates) {
    testsupport::TempDir dir;
    std::string path = dir.file("old.mov");
    testsupport::writeFile(path, std::string(5000, 'z'));
    // The flags are reading, then writing. Writing alone empties the file, so what remains is
    // exactly the empty movie of 173 bytes.
    quicktime_movie_file* movie = quicktime_open(path.c_str(), 0, 1);
    ASSERT_NE(movie, nullptr);
    ASSERT_EQ(quicktime_finish_and_close(movie), 0);
    EXPECT_EQ(testsupport::readFile(path).size(), 173u);
}

TEST(MovieFile, ExistingMovieOpenedForReadingAndWritingIsLeftAsItWas) {
    testsupport::TempDir dir;
    std::string path = dir.file("old.mov");
    std::string frame(300, 'f');
    testsupport::writeFile(path, writeMovie([&](quicktime_movie_file* movie) {
        quicktime_setup_video_tracks(movie, 1, 8, 8, 24, "jpeg");
        quicktime_append_video_frame(movie, frame.data(), frame.size(), 0);
    }));
    const std::string before = testsupport::readFile(path);

    quicktime_movie_file* movie = quicktime_open(path.c_str(), 1, 1);
    ASSERT_NE(movie, nullptr);
    ASSERT_EQ(movie->video_track_count, 1);
    // With both flags set the old header is read, as the track count shows, but appends are
    // refused and the close succeeds without writing a new header.
    EXPECT_EQ(quicktime_append_video_frame(movie, frame.data(), frame.size(), 0), 1);
    EXPECT_EQ(quicktime_finish_and_close(movie), 0);
    EXPECT_EQ(testsupport::readFile(path), before);
}

TEST(MovieFile, OpenFailsWithTheSystemErrorAndNoFlags) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(quicktime_open("/no/such/dir/movie.mov", 0, 1), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("quicktime_open: "), std::string::npos);

    testsupport::TempDir dir;
    // With neither flag the call fails before it creates a file.
    EXPECT_EQ(quicktime_open(dir.file("m.mov").c_str(), 0, 0), nullptr);
    EXPECT_FALSE(testsupport::fileExists(dir.file("m.mov")));
}

// ---------------------------------------------------------------- failures

// The movies on /dev/full are written as `nobody`, who could not replace or
// remove the device should the library ever try.
TEST(MovieFile, FailedAppendIsStickyAndTheCloseReportsIt) {
    testsupport::expectInUnprivilegedChild([] {
        quicktime_movie_file* movie = quicktime_open("/dev/full", 0, 1);
        ASSERT_NE(movie, nullptr);
        ASSERT_EQ(quicktime_setup_video_tracks(movie, 1, 8, 8, 24, "jpeg"), 0);
        // Being larger than the buffer, the frame has to reach the device during the append, so
        // the error shows there and not first at the close.
        std::string frame(1 << 20, 'f');  // larger than any stream buffer
        EXPECT_EQ(quicktime_append_video_frame(movie, frame.data(), frame.size(), 0), 1);
        // These 10 bytes could fit into a buffer and seem to succeed. They are refused because of
        // the earlier failure, and the tables below stay empty, so no entry points at media that
        // was not written.
        EXPECT_EQ(quicktime_append_video_frame(movie, frame.data(), 10, 0), 1);
        const quicktime_stbl_record& stbl = movie->video_maps[0].track->mdia.minf.stbl;
        EXPECT_EQ(stbl.stco.entry_count, 0);
        EXPECT_EQ(stbl.stsz.entry_count, 0);
        EXPECT_EQ(movie->video_maps[0].position, 0);
        EXPECT_NE(quicktime_finish_and_close(movie), 0);
    });
}

TEST(MovieFile, BufferedMediaLostOnAFullDiskFailsTheClose) {
    testsupport::expectInUnprivilegedChild([] {
        quicktime_movie_file* movie = quicktime_open("/dev/full", 0, 1);
        ASSERT_NE(movie, nullptr);
        // Nothing was appended, and the few bytes of an empty movie fit into the stream's buffer.
        // The full device may therefore show only when the close flushes them, and the close has
        // to report it.
        EXPECT_NE(quicktime_finish_and_close(movie), 0);
    });
}

// Under a file size limit that lets the media through and stops the
// header; the exit status tells what the close returned.
void writeUnderSizeLimit(const std::string& path) {
    // Without this the signal would end the process at the limit; ignored, it lets the write fail
    // with an error that the library can report.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit;
    // The media needs 8 + 300 = 308 bytes and fits under 400. The header does not: even that of an
    // empty movie takes 165, and 308 + 165 = 473.
    limit.rlim_cur = limit.rlim_max = 400;
    setrlimit(RLIMIT_FSIZE, &limit);
    quicktime_movie_file* movie = quicktime_open(path.c_str(), 0, 1);
    if (!movie) _exit(3);
    quicktime_setup_video_tracks(movie, 1, 8, 8, 24, "jpeg");
    std::string frame(300, 'f');
    if (quicktime_append_video_frame(movie, frame.data(), 300, 0) != 0) _exit(4);
    // The result is turned round: 0 means that the close reported the failure, 5 that it claimed
    // success. Codes 3 and 4 tell apart failures before the close.
    _exit(quicktime_finish_and_close(movie) != 0 ? 0 : 5);
}

TEST(MovieFile, HeaderThatCannotBeWrittenFailsTheClose) {
    testsupport::TempDir dir;
    // EXPECT_EXIT runs the function in a child process, so the size limit and the ignored signal
    // do not reach the other tests.
    EXPECT_EXIT(writeUnderSizeLimit(dir.file("movie.mov")), testing::ExitedWithCode(0), "");
}

// ---------------------------------------------------------------- media data split

TEST(MovieFile, MediaDataIsSplitBeforeItsSizeWouldOverflow) {
    const std::string frames[] = {std::string(100, 'a'), std::string(100, 'b'), std::string(100, 'c'),
                                  std::string(30, 'd')};
    std::string movie = writeMovie([&](quicktime_movie_file* m) {
        // The limit counts the header of the atom: 8 + 100 + 100 = 208 fits under 250, a third
        // frame would make 308 and so opens a new atom. That one ends at 8 + 100 + 30 = 138.
        m->mdat_limit = 250;
        ASSERT_EQ(quicktime_setup_video_tracks(m, 1, 8, 8, 24, "jpeg"), 0);
        for (const std::string& f : frames)
            ASSERT_EQ(quicktime_append_video_frame(m, f.data(), f.size(), 0), 0);
    });
    auto top = topLevel(movie);
    ASSERT_EQ(top.size(), 3u);
    EXPECT_EQ(top[0].type(), "mdat");
    EXPECT_EQ(top[0].bytes.size(), 208u);  // header + two frames
    EXPECT_EQ(top[1].type(), "mdat");
    EXPECT_EQ(top[1].start, 208u);
    EXPECT_EQ(top[1].bytes.size(), 138u);  // header + 100 + 30
    EXPECT_EQ(top[2].type(), "moov");
    // The first 12 bytes, size, type and version with flags, are skipped. The third offset is 216
    // because the second "mdat" starts at 208 and has a header of its own.
    EXPECT_EQ(findAtom(movie, "moov/trak/mdia/minf/stbl/co64").bytes.substr(12),
              hex("00 00 00 04"
                  "00 00 00 00 00 00 00 08  00 00 00 00 00 00 00 6C"
                  "00 00 00 00 00 00 00 D8  00 00 00 00 00 00 01 3C"));  // 8, 108, 216, 316
}

TEST(MovieFile, UnderTheLimitTheLayoutIsUnchanged) {
    std::string frame(100, 'a');
    auto write = [&](int64_t limit) {
        return writeMovie([&](quicktime_movie_file* m) {
            m->mdat_limit = limit;
            ASSERT_EQ(quicktime_setup_video_tracks(m, 1, 8, 8, 24, "jpeg"), 0);
            for (int i = 0; i < 3; i++) ASSERT_EQ(quicktime_append_video_frame(m, frame.data(), 100, 0), 0);
        });
    };
    // 308 is exactly the header and three frames, so an atom may reach the limit without being
    // split.
    std::string exact = write(308), roomy = write(QUICKTIME_MDAT_LIMIT);
    EXPECT_EQ(topLevel(exact).size(), 2u);
    // The comparison ends with the "mdat", since the "moov" behind it holds the time of writing.
    EXPECT_EQ(exact.substr(0, 308), roomy.substr(0, 308));
}

}  // namespace
