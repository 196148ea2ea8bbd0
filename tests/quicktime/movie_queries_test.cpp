// What a movie opened for reading tells about its tracks, against what was
// written into it.
#include <gtest/gtest.h>

#include <numeric>
#include <string>

#include "MovieAtoms.h"
#include "SampleMovie.h"
#include "TestSupport.h"
#include "quicktime.h"

using qtmovie::ReadMovie;
using qtmovie::SampleSpec;
using qtmovie::writeSample;

namespace {

// A format is four characters without a promised terminator, so the length is given explicitly.
// Null, the answer for a track that does not exist, becomes a text that a failed check can print.
std::string format(const char* characters) { return characters ? std::string(characters, 4) : "(none)"; }

TEST(MovieQueries, AnswerWhatWasWritten) {
    const struct {
        float fps;
        int channels, rate, bits;
        const char* soundFormat;
    } cases[] = {
        {24, 2, 44100, 16, "sowt"},
        {29.97f, 1, 22050, 8, "raw "},
    };
    for (const auto& c : cases) {
        // What the case leaves unset comes from the defaults of SampleSpec: the 5 frames of 64 by
        // 48 checked below.
        SampleSpec spec;
        spec.fps = c.fps;
        spec.channels = c.channels, spec.rate = c.rate, spec.bits = c.bits;
        qtmovie::SampleMovie sample = writeSample(spec);
        ReadMovie read(sample.bytes);
        ASSERT_NE(read.get(), nullptr) << c.fps;
        quicktime_movie_file* movie = read.get();
        EXPECT_EQ(quicktime_video_present(movie), 1);
        EXPECT_EQ(quicktime_audio_present(movie), 1);
        EXPECT_EQ(quicktime_video_frame_count(movie, 0), 5);
        // The start value int64_t{0} sets the type of the sum; a plain 0 would add up in int.
        EXPECT_EQ(quicktime_audio_sample_count(movie, 0),
                  std::accumulate(sample.chunkSamples.begin(), sample.chunkSamples.end(), int64_t{0}));
        EXPECT_EQ(quicktime_video_cursor(movie, 0), 0);
        EXPECT_EQ(quicktime_audio_cursor(movie, 0), 0);
        EXPECT_EQ(quicktime_frame_width(movie, 0), 64);
        EXPECT_EQ(quicktime_frame_height(movie, 0), 48);
        EXPECT_EQ(quicktime_frame_depth(movie, 0), 24);
        // The file holds a time scale and a frame duration, not the rate itself, so 29.97 comes
        // back as 30000 / 1001.
        EXPECT_FLOAT_EQ(quicktime_video_rate(movie, 0), c.fps == 24 ? 24.0f : 30000.0f / 1001.0f);
        EXPECT_EQ(format(quicktime_video_format(movie, 0)), "jpeg");
        EXPECT_EQ(format(quicktime_audio_format(movie, 0)), c.soundFormat);
        EXPECT_EQ(quicktime_audio_rate(movie, 0), c.rate);
        EXPECT_EQ(quicktime_audio_sample_bits(movie, 0), c.bits);
        EXPECT_EQ(quicktime_audio_channel_count(movie, 0), c.channels);
        for (int64_t i = 0; i < 5; i++)
            EXPECT_EQ(quicktime_frame_bytes(movie, i, 0), static_cast<int64_t>(sample.frames[i].size())) << i;
    }
}

// A movie being written grows with every append: its counts are what was
// appended so far, never the count when it was opened.
TEST(MovieQueries, CountsWhileWritingAreWhatWasAppended) {
    testsupport::TempDir dir;
    quicktime_movie_file* movie = quicktime_open(dir.file("growing.mov").c_str(), 0, 1);
    ASSERT_NE(movie, nullptr);
    quicktime_setup_video_tracks(movie, 1, 16, 16, 24, "jpeg");
    quicktime_setup_audio_track(movie, 2, 8000, 16, "sowt");
    EXPECT_EQ(quicktime_video_frame_count(movie, 0), 0);
    EXPECT_EQ(quicktime_audio_sample_count(movie, 0), 0);
    // A sample of 16-bit stereo takes 4 bytes, so the buffer holds the largest chunk, 300 samples,
    // and serves the smaller one too.
    const std::string frame(100, 'f'), sound(4 * 300, 's');
    // The chunks differ in size so that a count made by multiplying chunks by the size of the
    // first would fail: the totals are 300, 420 and 720.
    const int64_t soundChunks[] = {300, 120, 300};
    int64_t samples = 0;
    for (int64_t i = 0; i < 3; i++) {
        ASSERT_EQ(quicktime_append_video_frame(movie, frame.data(), 100, 0), 0);
        ASSERT_EQ(quicktime_append_audio_chunk(movie, sound.data(), soundChunks[i], 0), 0);
        samples += soundChunks[i];
        EXPECT_EQ(quicktime_video_frame_count(movie, 0), i + 1);
        EXPECT_EQ(quicktime_audio_sample_count(movie, 0), samples);
    }
    EXPECT_EQ(quicktime_finish_and_close(movie), 0);
}

TEST(MovieQueries, FrameSizesBeforeTheFirstAndPastTheLast) {
    qtmovie::SampleMovie sample = writeSample(SampleSpec{});
    ReadMovie read(sample.bytes);
    ASSERT_NE(read.get(), nullptr);
    // A frame number out of range is moved to the nearest frame: -5 to the first, 5 and beyond to
    // the last of the five. INT64_MAX checks that no step adds to the number before it is limited.
    EXPECT_EQ(quicktime_frame_bytes(read.get(), -5, 0), static_cast<int64_t>(sample.frames.front().size()));
    EXPECT_EQ(quicktime_frame_bytes(read.get(), 5, 0), static_cast<int64_t>(sample.frames.back().size()));
    EXPECT_EQ(quicktime_frame_bytes(read.get(), INT64_MAX, 0), static_cast<int64_t>(sample.frames.back().size()));
}

TEST(MovieQueries, MovieWithoutSound) {
    SampleSpec spec;
    // Zero channels leave out the sound track, so track index 0 names no sound here and the
    // queries answer 0 or null.
    spec.channels = 0;
    ReadMovie read(writeSample(spec).bytes);
    ASSERT_NE(read.get(), nullptr);
    EXPECT_EQ(quicktime_video_present(read.get()), 1);
    EXPECT_EQ(quicktime_audio_present(read.get()), 0);
    EXPECT_EQ(quicktime_audio_sample_count(read.get(), 0), 0);
    EXPECT_EQ(quicktime_audio_rate(read.get(), 0), 0);
    EXPECT_EQ(quicktime_audio_format(read.get(), 0), nullptr);
}

// A track index that names no map gets the answer for nothing, never an
// answer read from beside the maps.
TEST(MovieQueries, TrackIndicesOutsideTheMaps) {
    ReadMovie read(writeSample(SampleSpec{}).bytes);
    ASSERT_NE(read.get(), nullptr);
    quicktime_movie_file* movie = read.get();
    // The sample has one video and one sound track, so 1 is the first index past both maps and -1
    // the last one before them.
    for (int track : {-1, 1, 1000}) {
        EXPECT_EQ(quicktime_video_frame_count(movie, track), 0) << track;
        EXPECT_EQ(quicktime_audio_sample_count(movie, track), 0) << track;
        EXPECT_EQ(quicktime_video_cursor(movie, track), 0) << track;
        EXPECT_EQ(quicktime_audio_cursor(movie, track), 0) << track;
        EXPECT_EQ(quicktime_frame_width(movie, track), 0) << track;
        EXPECT_EQ(quicktime_frame_height(movie, track), 0) << track;
        EXPECT_EQ(quicktime_frame_depth(movie, track), 0) << track;
        EXPECT_EQ(quicktime_video_rate(movie, track), 0.0f) << track;
        EXPECT_EQ(quicktime_video_format(movie, track), nullptr) << track;
        EXPECT_EQ(quicktime_audio_format(movie, track), nullptr) << track;
        EXPECT_EQ(quicktime_audio_rate(movie, track), 0) << track;
        EXPECT_EQ(quicktime_audio_sample_bits(movie, track), 0) << track;
        EXPECT_EQ(quicktime_audio_channel_count(movie, track), 0) << track;
        EXPECT_EQ(quicktime_frame_bytes(movie, 0, track), 0) << track;
        // The searches answer -1 for nothing found, because 0 is a valid frame number.
        EXPECT_EQ(quicktime_key_frame_at_or_before(movie, 0, track), -1) << track;
        EXPECT_EQ(quicktime_key_frame_at_or_after(movie, 0, track), -1) << track;
    }
}

TEST(MovieQueries, KeyFrameSearches) {
    SampleSpec spec;
    spec.frames = 25;
    spec.channels = 0;
    // The table counts frames from 1, the searches count from 0, hence the difference of one
    // between this list and the cases.
    spec.keyFrames = {1, 10, 20};  // frames 0, 9 and 19
    ReadMovie read(writeSample(spec).bytes);
    ASSERT_NE(read.get(), nullptr);
    const struct {
        int64_t frame;
        int64_t atOrBefore;
        int64_t atOrAfter;
    } cases[] = {
        {-1, -1, 0}, {0, 0, 0}, {1, 0, 9}, {9, 9, 9}, {10, 9, 19},
        {15, 9, 19}, {19, 19, 19}, {20, 19, -1}, {24, 19, -1}, {1000, 19, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(quicktime_key_frame_at_or_before(read.get(), c.frame, 0), c.atOrBefore) << c.frame;
        EXPECT_EQ(quicktime_key_frame_at_or_after(read.get(), c.frame, 0), c.atOrAfter) << c.frame;
    }
}

TEST(MovieQueries, WithoutKeyFrameTableEveryFrameIsAKeyFrame) {
    ReadMovie read(writeSample(SampleSpec{}).bytes);  // 5 frames, none marked
    ASSERT_NE(read.get(), nullptr);
    const struct {
        int64_t frame;
        int64_t atOrBefore;
        int64_t atOrAfter;
    } cases[] = {{-2, -1, 0}, {0, 0, 0}, {3, 3, 3}, {4, 4, 4}, {5, 4, -1}, {99, 4, -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(quicktime_key_frame_at_or_before(read.get(), c.frame, 0), c.atOrBefore) << c.frame;
        EXPECT_EQ(quicktime_key_frame_at_or_after(read.get(), c.frame, 0), c.atOrAfter) << c.frame;
    }
}

// The library writes one sound track; a second one (of another movie) is
// added to the header as another program would have written it.
std::string movieWithSoundTracksOf(int firstChannels, int secondChannels) {
    SampleSpec spec;
    spec.channels = firstChannels;
    std::string first = writeSample(spec).bytes;
    spec.channels = secondChannels;
    // Index 1 is the second track of the other movie, its sound, since the video comes first. Its
    // chunk offsets still refer to that other movie, so the result suits questions about the
    // header, not reads of the second track's sound.
    std::string secondTrack = qtmovie::findAtom(writeSample(spec).bytes, "moov/trak", 1).bytes;
    qtmovie::Atom moov = qtmovie::findAtom(first, "moov");
    std::string header = moov.bytes + secondTrack;
    // The size of "moov" is in its first four bytes and has to cover the added track, or a reader
    // would stop before it.
    header.replace(0, 4, qtmovie::u32Bytes(static_cast<uint32_t>(header.size())));
    // The header is the last atom, so it can grow without moving the media, and the chunk offsets
    // of the first movie stay right.
    return first.substr(0, moov.start) + header;
}

TEST(MovieQueries, ChannelsMapOntoTheSoundTracksInOrder) {
    ReadMovie read(movieWithSoundTracksOf(2, 1));
    ASSERT_NE(read.get(), nullptr);
    ASSERT_EQ(read->audio_track_count, 2);
    EXPECT_EQ(quicktime_audio_channel_count(read.get(), 0), 2);
    EXPECT_EQ(quicktime_audio_channel_count(read.get(), 1), 1);
    const struct {
        int channel;
        int track;
        int inTrack;
    } cases[] = {{0, 0, 0}, {1, 0, 1}, {2, 1, 0}};
    for (const auto& c : cases) {
        // Starting at -1, which is no valid answer, shows up an output that the call did not set.
        int track = -1, inTrack = -1;
        EXPECT_EQ(quicktime_map_channel(read.get(), &track, &inTrack, c.channel), 0);
        EXPECT_EQ(track, c.track) << c.channel;
        EXPECT_EQ(inTrack, c.inTrack) << c.channel;
    }
}

}  // namespace
