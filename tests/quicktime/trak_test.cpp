// The track record: the track table, the "trak" atom, recording chunks and
// the arithmetic between samples, chunks and file offsets.
#include <gtest/gtest.h>

#include <string>

#include "MovieAtoms.h"
#include "QtTestFile.h"
#include "TestSupport.h"
#include "quicktime.h"

using qtmovie::atom;
using qtmovie::findAtom;
using qtmovie::ReadMovie;
using qtmovie::u32At;
using qtmovie::writeMovie;

namespace {

// A movie being written, kept open for the test's look at its records.
class OpenMovie : public testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so the tests need not check the movie
    // again.
    void SetUp() override {
        movie = quicktime_open(dir.file("m.mov").c_str(), 0, 1);
        ASSERT_NE(movie, nullptr);
    }
    // Closing must succeed after each test, so a test that changes records by hand has to leave
    // them fit to be written. The members are destroyed only after this, so the directory outlives
    // the open movie.
    void TearDown() override { EXPECT_EQ(quicktime_finish_and_close(movie), 0); }

    // Writes each frame as a chunk of its own. A size may be at most 1000, the length of the
    // buffer, and sizes may be null when count is 0. The returned record belongs to the movie.
    quicktime_track_record* videoTrack(const int64_t* sizes, int count) {
        quicktime_setup_video_tracks(movie, 1, 16, 16, 24, "jpeg");
        std::string bytes(1000, 'v');
        for (int i = 0; i < count; i++) quicktime_append_video_frame(movie, bytes.data(), sizes[i], 0);
        return movie->video_maps[0].track;
    }

    // Writes one chunk for each count in samples. A 16-bit stereo sample takes 4 bytes, so the
    // 20000-byte buffer allows at most 5000 samples a chunk.
    quicktime_track_record* soundTrack(const int64_t* samples, int count, int rate = 44100) {
        quicktime_setup_audio_track(movie, 2, rate, 16, "sowt");
        std::string bytes(20000, 's');
        for (int i = 0; i < count; i++) quicktime_append_audio_chunk(movie, bytes.data(), samples[i], 0);
        return movie->audio_maps[0].track;
    }

    testsupport::TempDir dir;
    quicktime_movie_file* movie = nullptr;
};

TEST_F(OpenMovie, VideoFramesLocateBySampleAndOffset) {
    const int64_t sizes[] = {10, 20, 30};
    // The first frame starts at 8 and each next one where the last ended: 8 + 10 is 18, and 18 +
    // 20 is 38.
    quicktime_track_record* track = videoTrack(sizes, 3);  // at 8, 18, 38
    EXPECT_EQ(quicktime_trak_sample_count(movie, track), 3);
    // Chunks count from 1 and samples from 0, so with one frame a chunk, chunk 3 starts with
    // sample 2.
    EXPECT_EQ(quicktime_first_sample_of_chunk(track, 3), 2);
    EXPECT_EQ(quicktime_sample_offset(track, 2), 38);
    // Offset 20 lies within the second frame, bytes 18 to 37, which is sample 1.
    EXPECT_EQ(quicktime_sample_at_offset(track, 20), 1);
    EXPECT_EQ(quicktime_range_bytes(track, 0, 3), 60);
    EXPECT_EQ(quicktime_trak_end_offset(track), 68);
    EXPECT_EQ(quicktime_chunk_offset_of(track, 2), 18);
    EXPECT_EQ(quicktime_chunk_offset_of(track, 9), 38);  // beyond the last: the last

    int64_t offset = 0;
    // The result is the chunk number and the first argument receives the chunk's start: 30 falls
    // in chunk 2, which starts at 18.
    EXPECT_EQ(quicktime_chunk_at_offset(&offset, track, 30), 2);
    EXPECT_EQ(offset, 18);
    EXPECT_EQ(quicktime_chunk_at_offset(&offset, track, 3), 1);  // before the first chunk
    EXPECT_EQ(offset, 8);
}

TEST_F(OpenMovie, SoundChunksLocateBySample) {
    const int64_t samples[] = {1000, 2000, 1000};
    // 1000 samples of 4 bytes put the second chunk at 8 + 4000, and its 2000 samples put the third
    // at 4008 + 8000.
    quicktime_track_record* track = soundTrack(samples, 3);  // at 8, 4008, 12008
    EXPECT_EQ(quicktime_trak_sample_count(movie, track), 4000);
    EXPECT_EQ(quicktime_first_sample_of_chunk(track, 3), 3000);
    EXPECT_EQ(quicktime_chunk_sample_span(track, 2), 2000);
    int64_t first = 0, chunk = 0;
    // Chunk 2 holds samples 1000 to 2999, so sample 2500 is 1500 samples into it and its bytes
    // start at 4008 + 6000.
    quicktime_locate_sample(&first, &chunk, track, 2500);
    EXPECT_EQ(chunk, 2);
    EXPECT_EQ(first, 1000);
    EXPECT_EQ(quicktime_sample_offset(track, 2500), 4008 + 1500 * 4);
    EXPECT_EQ(quicktime_trak_end_offset(track), 12008 + 4000);

    // Settling copies the total number of samples into the time and size tables, both of which
    // hold a single constant for sound and so need only a count.
    quicktime_trak_settle_counts(movie, track);
    const quicktime_stbl_record& stbl = track->mdia.minf.stbl;
    EXPECT_EQ(stbl.stts.entries[0].count, 4000);
    EXPECT_EQ(stbl.stsz.entry_count, 4000);
}

// From 65536 Hz up the size table holds a whole frame's bytes, not 1.
TEST_F(OpenMovie, LpcmSoundEndsAfterItsLastChunk) {
    const int64_t samples[] = {1000, 2000, 1000};
    quicktime_track_record* track = soundTrack(samples, 3, 96000);  // at 8, 4008, 12008
    ASSERT_EQ(track->mdia.minf.stbl.stsz.sample_size, 4);
    // The last chunk is still 1000 samples of 4 bytes; the larger constant in the size table must
    // not be multiplied in again.
    EXPECT_EQ(quicktime_trak_end_offset(track), 12008 + 4000);
}

// Sound samples are frames of every channel (4 bytes in 16-bit stereo),
// whatever constant size the table holds; an offset past a chunk's bytes
// or past the last frame counts the samples before it.
TEST_F(OpenMovie, SampleAtAnOffsetOfSoundAndVideo) {
    const int64_t samples[] = {1000, 2000, 1000};
    quicktime_track_record* sound = soundTrack(samples, 3);  // at 8, 4008, 12008
    const int64_t sizes[] = {10, 20, 30};
    // Video follows the sound in the file, whose last chunk ends at 12008 + 4000.
    quicktime_track_record* video = videoTrack(sizes, 3);  // at 16008, 16018, 16038
    // 401 bytes into the second sound chunk are 100 whole samples and one byte over, so the answer
    // is 1000 + 100. Offset 16008 is the end of the sound and gives its full count, 4000. For
    // video, 16017 is the last byte of the first frame, and 16068 the end of the third.
    const struct {
        const quicktime_track_record* track;
        int64_t offset;
        int64_t sample;
    } cases[] = {
        {sound, 3, 0}, {sound, 4008, 1000}, {sound, 4008 + 401, 1100}, {sound, 16008, 4000},
        {sound, 99999, 4000}, {video, 16017, 0}, {video, 16018, 1}, {video, 16068, 3}, {video, 99999, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(quicktime_sample_at_offset(c.track, c.offset), c.sample) << c.offset;
}

TEST_F(OpenMovie, EmptyTablesGiveSafeAnswers) {
    quicktime_track_record* track = videoTrack(nullptr, 0);
    // The 5 is a marker: locating a sample in an empty table has to overwrite chunk with 0.
    int64_t offset = 0, first = 5, chunk = 5;
    EXPECT_EQ(quicktime_chunk_offset_of(track, 1), 16);
    EXPECT_EQ(quicktime_chunk_at_offset(&offset, track, 100), 1);
    // The chunk number is 1 even without chunks, so the offset of -1 is what tells that none was
    // found.
    EXPECT_EQ(offset, -1);
    EXPECT_EQ(quicktime_trak_sample_count(movie, track), 0);
    EXPECT_EQ(quicktime_locate_sample(&first, &chunk, track, 3), 0);
    EXPECT_EQ(chunk, 0);
    EXPECT_EQ(quicktime_trak_end_offset(track), 0);
}

TEST_F(OpenMovie, SamplesToBytesUsesTheFirstDescription) {
    const int64_t none[] = {0};
    quicktime_track_record* track = soundTrack(none, 0);
    // 1000 samples of 2 channels and 16 bits are 4000 bytes.
    EXPECT_EQ(quicktime_samples_to_bytes(track, 1000), 4000);
    // With one channel of 4 bits, 3 samples are 12 bits, which rounds down to 1 byte.
    track->mdia.minf.stbl.stsd.entries[0].channels = 1;
    track->mdia.minf.stbl.stsd.entries[0].sample_size = 4;
    EXPECT_EQ(quicktime_samples_to_bytes(track, 3), 1);
}

// A frame of no bytes is still a sample of its own in the size table.
TEST_F(OpenMovie, EmptyFrameKeepsItsSizeEntry) {
    const int64_t sizes[] = {10, 0, 20};
    quicktime_track_record* track = videoTrack(sizes, 3);
    const quicktime_stsz_table& stsz = track->mdia.minf.stbl.stsz;
    ASSERT_EQ(stsz.entry_count, 3);
    EXPECT_EQ(stsz.entries[0], 10);
    EXPECT_EQ(stsz.entries[1], 0);
    EXPECT_EQ(stsz.entries[2], 20);
}

TEST_F(OpenMovie, TableHoldsAtMost1024Tracks) {
    quicktime_moov_record* moov = &movie->moov;
    // Track ids start at 1, so the track at index 1023 has id 1024.
    for (int i = 0; i < 1024; i++) ASSERT_NE(quicktime_new_output_track(moov), nullptr);
    EXPECT_EQ(moov->tracks[1023]->tkhd.track_id, 1024);
    // With the table full, asking for another track returns the last one instead of null, and
    // neither the count nor the next id moves on.
    EXPECT_EQ(quicktime_new_output_track(moov), moov->tracks[1023]);
    EXPECT_EQ(quicktime_new_input_track(moov), moov->tracks[1023]);
    EXPECT_EQ(moov->track_count, 1024);
    EXPECT_EQ(moov->mvhd.next_track_id, 1025);
    // Setting up tracks must also cope with a full table; the two calls then answer with different
    // values, 1 for video and 0 for sound.
    EXPECT_EQ(quicktime_setup_video_tracks(movie, 1, 16, 16, 24, "jpeg"), 1);
    EXPECT_EQ(quicktime_setup_audio_track(movie, 1, 8000, 8, "raw "), 0);
    quicktime_drop_last_track(moov);
    EXPECT_EQ(moov->track_count, 1023);
    while (moov->track_count > 0) quicktime_drop_last_track(moov);  // none was set up
}

TEST(Trak, TrackDurationIsConvertedInSinglePrecision) {
    std::string frame(10, 'v');
    std::string movie = writeMovie([&](quicktime_movie_file* m) {
        quicktime_setup_video_tracks(m, 1, 16, 16, 29.97f, "jpeg");
        quicktime_append_video_frame(m, frame.data(), 10, 0);
        quicktime_append_video_frame(m, frame.data(), 10, 0);
    });
    // Two frames of 1001 last 2002 in the media's scale. Converting to the movie's scale goes
    // through a float quotient, which lands just below 2002 and is cut to 2001, so the track
    // header and the edit list hold one less. The offsets count from the atom's start, its 8-byte
    // header included.
    EXPECT_EQ(u32At(findAtom(movie, "moov/trak/mdia/mdhd").bytes, 24), 2002u);
    EXPECT_EQ(u32At(findAtom(movie, "moov/trak/tkhd").bytes, 28), 2001u);
    EXPECT_EQ(u32At(findAtom(movie, "moov/trak/edts/elst").bytes, 16), 2001u);
    EXPECT_EQ(qtmovie::childTypes(findAtom(movie, "moov/trak")),
              (std::vector<std::string>{"tkhd", "edts", "mdia"}));
}

TEST(Trak, MediaWithoutTimeScaleLastsNothing) {
    EXPECT_EQ(quicktime_scale_duration(2002, 30000, 30000), 2001);
    // A scale of 0 gives a duration of 0 instead of a division by zero.
    EXPECT_EQ(quicktime_scale_duration(100, 0, 600), 0);
    std::string sound(100, 's');
    std::string movie = writeMovie([&](quicktime_movie_file* m) {
        // The sample rate becomes the media's time scale, so a rate of 0 leads to that case in a
        // written movie.
        quicktime_setup_audio_track(m, 1, 0, 8, "raw ");
        quicktime_append_audio_chunk(m, sound.data(), 100, 0);
    });
    EXPECT_EQ(u32At(findAtom(movie, "moov/mvhd").bytes, 24), 0u);
    EXPECT_EQ(u32At(findAtom(movie, "moov/trak/tkhd").bytes, 28), 0u);
}

TEST(Trak, EmptyTrackAtomYieldsDefaultsAndTheNextChildIsRead) {
    // Borrows a valid "udta" from a written movie to place after the empty track; finding its name
    // shows that reading went on at the right position.
    std::string written = writeMovie([](quicktime_movie_file* m) { quicktime_store_name(m, "after"); });
    std::string udta = findAtom(written, "moov/udta").bytes;
    ReadMovie read(atom("moov", atom("trak", "") + udta));
    ASSERT_NE(read.get(), nullptr);
    ASSERT_EQ(read->moov.track_count, 1);
    EXPECT_EQ(read->moov.tracks[0]->tkhd.flags, 15);
    // The track is kept in the table, but without a media description it does not count as video.
    EXPECT_EQ(read->video_track_count, 0);
    EXPECT_STREQ(quicktime_name_text(read.get()), "after");
}

TEST(Trak, ReadTrackWritesBackAlike) {
    std::string frame(10, 'v');
    std::string movie = writeMovie([&](quicktime_movie_file* m) {
        quicktime_setup_video_tracks(m, 1, 16, 16, 24, "jpeg");
        quicktime_append_video_frame(m, frame.data(), 10, 0);
    });
    std::string trak = findAtom(movie, "moov/trak").bytes;
    ReadMovie read(movie);
    ASSERT_NE(read.get(), nullptr);
    // An empty file opened for writing and reading, so the emitted track is all it holds.
    qttest::QtTestFile out("", "wb+");
    // 600 is the time scale for 24 frames a second; the durations in the track depend on it, so
    // another value would change the bytes.
    quicktime_trak_emit(out.file(), read->moov.tracks[0], 600);
    EXPECT_EQ(out.bytes(), trak);
}

}  // namespace
