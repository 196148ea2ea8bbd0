// The cursors of a movie opened for reading: moved by track, and derived
// from the file position.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "MovieAtoms.h"
#include "SampleMovie.h"
#include "SmallMovies.h"
#include "TrackReads.h"
#include "quicktime.h"

using qtmovie::ReadMovie;
using qtmovie::SampleSpec;

namespace {

// Each test gets a freshly written movie and its own reader. The member sample must stay declared
// ahead of read, which is initialised from its bytes.
class MovieCursors : public testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests can go through read
    // without checking it for null.
    void SetUp() override { ASSERT_NE(movie(), nullptr); }
    quicktime_movie_file* movie() const { return read.get(); }
    const quicktime_track_record* soundTrack() const { return read->audio_maps[0].track; }
    const quicktime_track_record* videoTrack() const { return read->video_maps[0].track; }
    int64_t totalSamples() const {
        // The int64_t start value makes the sum run in 64 bits, whatever type the chunk counts
        // have.
        return std::accumulate(sample.chunkSamples.begin(), sample.chunkSamples.end(), int64_t{0});
    }

    qtmovie::SampleMovie sample = qtmovie::writeSample(SampleSpec{});  // 5 frames, 16-bit stereo
    ReadMovie read{sample.bytes};
};

TEST_F(MovieCursors, MovingACursorPositionsTheFileAtItsSample) {
    // Frames count from 0 and chunks from 1, and this movie keeps one frame in a chunk, so frame 3
    // is chunk 4.
    EXPECT_EQ(quicktime_move_video_cursor(movie(), 3, 0), 0);
    EXPECT_EQ(quicktime_video_cursor(movie(), 0), 3);
    EXPECT_EQ(read->video_maps[0].chunk, 4);
    EXPECT_EQ(quicktime_tell(movie()), quicktime_chunk_offset_of(videoTrack(), 4));

    // Sample 800 is 100 samples into the second chunk (700 + 1011 + ...).
    EXPECT_EQ(quicktime_move_audio_cursor(movie(), 800, 0), 0);
    EXPECT_EQ(quicktime_audio_cursor(movie(), 0), 800);
    EXPECT_EQ(read->audio_maps[0].chunk, 2);
    // The 100 samples into the chunk are 400 bytes, as a 16-bit stereo sample takes 4.
    EXPECT_EQ(quicktime_tell(movie()), quicktime_chunk_offset_of(soundTrack(), 2) + 100 * 4);
}

TEST_F(MovieCursors, OutsideTheMapsNothingMoves) {
    // A position that no cursor move would choose, so that any seek by the refused moves shows.
    // The refusals still return 0, so the result alone does not tell a caller that nothing moved.
    quicktime_seek_to(movie(), 123);
    EXPECT_EQ(quicktime_move_video_cursor(movie(), 3, 1), 0);
    EXPECT_EQ(quicktime_move_audio_cursor(movie(), 3, -1), 0);
    EXPECT_EQ(quicktime_tell(movie()), 123);
    EXPECT_EQ(quicktime_video_cursor(movie(), 0), 0);
    EXPECT_EQ(quicktime_audio_cursor(movie(), 0), 0);
}

TEST_F(MovieCursors, SyncTakesTheCursorsFromTheFilePosition) {
    const int64_t soundChunk3 = quicktime_chunk_offset_of(soundTrack(), 3);
    // A position inside a track's chunk gives the place in that chunk; elsewhere the cursor goes
    // to the track's next chunk. The media lies as frame 2, sound chunk 3, frame 3, so at frame 2
    // the sound cursor is 700 + 1011 = 1711, the start of chunk 3, and at that chunk the video
    // cursor is already 3. Forty bytes into it are 10 samples.
    const struct {
        const char* name;
        int64_t position;
        int64_t frame;
        int64_t soundSample;
    } cases[] = {
        {"at frame 2", quicktime_chunk_offset_of(videoTrack(), 3), 2, 700 + 1011},
        {"inside frame 2", quicktime_chunk_offset_of(videoTrack(), 3) + 7, 2, 700 + 1011},
        {"at sound chunk 3", soundChunk3, 3, 700 + 1011},
        {"10 samples into sound chunk 3", soundChunk3 + 40, 3, 700 + 1011 + 10},
    };
    for (const auto& c : cases) {
        quicktime_seek_to(movie(), c.position);
        EXPECT_EQ(quicktime_sync_cursors(movie()), 0);
        EXPECT_EQ(quicktime_video_cursor(movie(), 0), c.frame) << c.name;
        EXPECT_EQ(quicktime_audio_cursor(movie(), 0), c.soundSample) << c.name;
    }
}

TEST_F(MovieCursors, StartAndEndOfTheMediaData) {
    // Both cursors are moved off zero first, so that the return to the start can be seen.
    quicktime_move_video_cursor(movie(), 3, 0);
    quicktime_move_audio_cursor(movie(), 900, 0);
    EXPECT_EQ(quicktime_go_to_start(movie()), 0);
    EXPECT_EQ(quicktime_tell(movie()), 8);
    EXPECT_EQ(quicktime_video_cursor(movie(), 0), 0);
    EXPECT_EQ(quicktime_audio_cursor(movie(), 0), 0);

    EXPECT_EQ(quicktime_go_to_end(movie()), 0);
    // The media data atom is the first in the file, so its size is also the position of its end.
    // The cursors then stand one past the last item: frame 5 of frames 0 to 4.
    EXPECT_EQ(quicktime_tell(movie()), static_cast<int64_t>(qtmovie::topLevel(sample.bytes)[0].bytes.size()));
    EXPECT_EQ(quicktime_video_cursor(movie(), 0), 5);
    EXPECT_EQ(quicktime_audio_cursor(movie(), 0), totalSamples());
}

// On damaged sample-to-chunk tables a moved sound cursor stands where the
// reads take its sample: the chunk walk's place, not the old formulas'.
TEST(SoundCursorOnDamagedRuns, StandsWhereTheReadTakesItsSample) {
    // Chunks of 25 stereo 16-bit samples, 'x', 'y' and 'z', at 8, 108 and 208.
    const std::string chunks = qtmovie::threeSoundChunks();
    // A run is given as its first chunk and the samples per chunk. With intact runs, sample 30 is
    // 5 samples into chunk 2, at 108 + 20 = 128. A first run from chunk 0 is read as starting at
    // chunk 1. When the first run names chunk 2, the walk begins there: sample 0 lies at 108, and
    // sample 30 in chunk 3 at 228.
    const struct {
        const char* name;
        std::string runs;
        int64_t sample, chunk, offset;
    } cases[] = {
        {"intact runs", qtmovie::runsTable({{1, 25}}), 30, 2, 108 + 5 * 4},
        {"a run from chunk 0, its first sample", qtmovie::runsTable({{0, 25}}), 0, 1, 8},
        {"a run from chunk 0, in its second chunk", qtmovie::runsTable({{0, 25}}), 30, 2, 108 + 5 * 4},
        {"a run from chunk 0, in its last chunk", qtmovie::runsTable({{0, 25}}), 74, 3, 208 + 24 * 4},
        {"runs out of order, the first from chunk 2", qtmovie::runsTable({{2, 25}, {3, 25}, {1, 25}}), 0, 2, 108},
        {"runs out of order, in the last chunk", qtmovie::runsTable({{2, 25}, {3, 25}, {1, 25}}), 30, 3,
         208 + 5 * 4},
    };
    for (const auto& c : cases) {
        // The media begins at byte 8, ahead of the tables, so a longer run table does not move the
        // chunks and their offsets stay right.
        std::string movie = qtmovie::withAtomReplaced(chunks, qtmovie::kTablePath + "/stsc", c.runs);
        ReadMovie read(movie);
        ASSERT_NE(read.get(), nullptr) << c.name;
        EXPECT_EQ(quicktime_move_audio_cursor(read.get(), c.sample, 0), 0) << c.name;
        EXPECT_EQ(quicktime_audio_cursor(read.get(), 0), c.sample) << c.name;
        EXPECT_EQ(read->audio_maps[0].chunk, c.chunk) << c.name;
        EXPECT_EQ(quicktime_tell(read.get()), c.offset) << c.name;
        std::string sample(4, '\0');
        // Reads from where the cursor stands, with no seek between. As a chunk repeats one letter,
        // the bytes prove the chunk, while the position checked above proves the place in it.
        ASSERT_EQ(quicktime_fetch_audio(read.get(), &sample[0], 1, 0), 4) << c.name;
        EXPECT_EQ(sample, movie.substr(static_cast<size_t>(c.offset), 4)) << c.name;
    }
}

// A media data atom with the 64-bit header holds its media 16 bytes in.
TEST(MediaDataBounds, StartBehindA64BitHeader) {
    std::string movie = qtmovie::writeSample(SampleSpec{}).bytes;
    qtmovie::Atom mdat = qtmovie::topLevel(movie)[0];
    // The long header is a size field of 1, the type and then the 64-bit size, 8 bytes more than
    // before: an atom of 1000 bytes becomes one of 1008 with the same media.
    std::string wide = qtmovie::u32Bytes(1) + "mdat" + qtmovie::u64Bytes(mdat.bytes.size() + 8) + mdat.bytes.substr(8);
    // The media moves back by the 8 added bytes, so the chunk offsets must grow by as much, or
    // they would point ahead of their chunks.
    qtmovie::shiftChunkOffsets(movie, 0, 8);
    movie.replace(0, mdat.bytes.size(), wide);
    ReadMovie read(movie);
    ASSERT_NE(read.get(), nullptr);
    quicktime_move_video_cursor(read.get(), 3, 0);
    EXPECT_EQ(quicktime_go_to_start(read.get()), 0);
    EXPECT_EQ(quicktime_tell(read.get()), 16);
    EXPECT_EQ(quicktime_video_cursor(read.get(), 0), 0);
}

// With the movie header between media data atoms, the media data ends
// with the last of them.
TEST(MediaDataBounds, EndBehindTheLastMediaDataAtom) {
    SampleSpec spec;
    // A low limit splits the media over several atoms. The test needs two of them besides the
    // header, hence at least three atoms at the top level.
    spec.mdatLimit = 3000;
    qtmovie::SampleMovie sample = qtmovie::writeSample(spec);
    std::vector<qtmovie::Atom> top = qtmovie::topLevel(sample.bytes);
    ASSERT_GE(top.size(), 3u);
    ASSERT_EQ(top.back().type(), "moov");
    std::string movie = qtmovie::withHeaderAhead(sample.bytes, 1);  // mdat, moov, mdat ...

    ReadMovie read(movie);
    ASSERT_NE(read.get(), nullptr);
    EXPECT_EQ(quicktime_go_to_end(read.get()), 0);
    // A media data atom now ends the file, so the end of the media is the file's size, not the end
    // of the atom ahead of the header.
    EXPECT_EQ(quicktime_tell(read.get()), static_cast<int64_t>(movie.size()));
    EXPECT_EQ(quicktime_video_cursor(read.get(), 0), 5);
    EXPECT_EQ(quicktime_audio_cursor(read.get(), 0), quicktime_audio_sample_count(read.get(), 0));
    // The cursors stand at the end, where fetchFrames would find nothing. Reading all frames then
    // shows that the chunk offsets still fit after the header was put between the atoms.
    quicktime_go_to_start(read.get());
    EXPECT_EQ(qtmovie::fetchFrames(read.get()), sample.frames);
    testing::internal::CaptureStdout();
    quicktime_print_layout(read.get());
    std::string out = testing::internal::GetCapturedStdout();
    // The text is cut at "movie" followed by a line break, which the opening "movie data" does not
    // match. The printed size spans the whole file from 0, including the header between the media
    // atoms.
    EXPECT_EQ(out.substr(0, out.find("movie\n")), "movie data\n size " + std::to_string(movie.size()) + "\n start 0\n");
}

}  // namespace
