// Movies written through the library, judged by an independent reader
// (ffprobe, ffmpeg): codecs, sizes, rates, counts and the sample bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MovieAtoms.h"
#include "MovieProbe.h"
#include "TestSupport.h"
#include "quicktime.h"

namespace {

// One sound format to write: `bits` is the size of one channel's sample, and `compressor` is a
// four-character code whose trailing space counts, as in "raw ".
struct Sound {
    int channels;
    int rate;
    int bits;
    const char* compressor;
};

// Writes the JPEG frames and, after each, a chunk of `samplesPerFrame`
// sound samples; returns the sound bytes written.
std::string writeMovie(const std::string& path, const std::vector<std::string>& frames, float fps,
                       const Sound* sound, int samplesPerFrame, int64_t mdatLimit = QUICKTIME_MDAT_LIMIT) {
    // The two flags are read and write, so this opens a new movie for writing only.
    quicktime_movie_file* movie = quicktime_open(path.c_str(), 0, 1);
    if (!movie) throw std::runtime_error("cannot open " + path);
    // Set before the first append, so that the limit holds for the media data from its first byte.
    movie->mdat_limit = mdatLimit;
    quicktime_setup_video_tracks(movie, 1, 64, 48, fps, "jpeg");
    if (sound) quicktime_setup_audio_track(movie, sound->channels, sound->rate, sound->bits, sound->compressor);
    std::string soundBytes;
    for (size_t i = 0; i < frames.size(); i++) {
        if (quicktime_append_video_frame(movie, frames[i].data(), frames[i].size(), 0))
            throw std::runtime_error("frame not written");
        if (!sound) continue;
        // Bytes of one chunk, for example 1764 samples of 16-bit stereo: 1764 * 2 * 16 / 8 = 7056.
        std::string chunk(static_cast<size_t>(samplesPerFrame * sound->channels * sound->bits / 8), '\0');
        // The pattern starts 7 higher for each frame (0, 7, 14 and so on, wrapping at 256), so
        // chunks that were swapped or written twice would not compare equal.
        for (size_t j = 0; j < chunk.size(); j++) chunk[j] = static_cast<char>(i * 7 + j);
        // The length is given in samples that span the channels, not in bytes.
        if (quicktime_append_audio_chunk(movie, chunk.data(), samplesPerFrame, 0))
            throw std::runtime_error("sound not written");
        soundBytes += chunk;
    }
    // The movie must be closed before another program reads it, and a failed close counts as a
    // failed write.
    if (quicktime_finish_and_close(movie)) throw std::runtime_error("close failed");
    return soundBytes;
}

// Gives each test a fresh directory with six JPEG files of 64 x 48, their bytes one by one in
// `frames` and joined in `allFrames`. The joined form is what the bytes taken back from a whole
// video stream are compared with.
class MovieProbe : public testing::Test {
protected:
    void SetUp() override {
        testsupport::makeJpegSequence(dir.path(), "f", ".jpg", 1, 6, 64, 48);
        for (int i = 1; i <= 6; i++) frames.push_back(testsupport::readFile(dir.file("f" + std::to_string(i) + ".jpg")));
        for (const std::string& f : frames) allFrames += f;
    }
    testsupport::TempDir dir;
    std::vector<std::string> frames;
    std::string allFrames;
};

TEST_F(MovieProbe, VideoTrackAtCommonRates) {
    // The rate goes in as a float and must come out as an exact fraction: 29.97 has to be stored
    // as 30000/1001, not as 2997/100. 7 stands for a whole rate outside the usual ones.
    const struct {
        float fps;
        const char* rate;
    } cases[] = {{24, "24/1"}, {25, "25/1"}, {29.97f, "30000/1001"}, {23.976f, "24000/1001"}, {7, "7/1"}};
    for (const auto& c : cases) {
        // Every round writes to the same path, so the probe must run before the next round
        // replaces the movie.
        std::string path = dir.file("movie.mov");
        writeMovie(path, frames, c.fps, nullptr, 0);
        auto streams = testsupport::probeStreams(path);
        ASSERT_EQ(streams.size(), 1u) << c.fps;
        EXPECT_EQ(streams[0].codecType, "video");
        EXPECT_EQ(streams[0].codecName, "mjpeg");
        EXPECT_EQ(streams[0].codecTag, "jpeg");
        EXPECT_EQ(streams[0].width, 64);
        EXPECT_EQ(streams[0].height, 48);
        EXPECT_EQ(streams[0].frameCount, 6);
        EXPECT_EQ(streams[0].frameRate, c.rate) << c.fps;
        // The stored frames must be the JPEG files byte for byte, so nothing may be encoded again
        // or padded.
        EXPECT_EQ(testsupport::streamBytes(path, "v:0"), allFrames);
    }
}

// From 65536 Hz on the sound is described in the LPCM form, whose sample
// is one frame of all channels.
TEST_F(MovieProbe, SoundTrackBesideTheVideo) {
    // The rates 65535 and 96000 lie on either side of the change of form. In the LPCM form 16-bit
    // stereo has samples of 2 * 2 = 4 bytes; 8-bit mono has 1 byte, the same number as in the
    // older form, so there only the tag tells the two apart.
    const struct {
        Sound sound;
        const char* codec;
        const char* rawFormat;
        const char* tag;
        uint32_t sampleSize;  // of the sound's "stsz"
    } cases[] = {
        {{2, 44100, 16, "sowt"}, "pcm_s16le", "s16le", "sowt", 1},
        {{1, 22050, 8, "raw "}, "pcm_u8", "u8", "raw ", 1},
        {{2, 65535, 16, "sowt"}, "pcm_s16le", "s16le", "sowt", 1},
        {{2, 96000, 16, "sowt"}, "pcm_s16le", "s16le", "lpcm", 4},
        {{1, 88200, 8, "raw "}, "pcm_u8", "u8", "lpcm", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sound.rate);
        std::string path = dir.file("movie.mov");
        // The division drops the remainder: 65535 / 25 gives 2621, and six chunks hold 15726
        // samples, or 0.23996 s. That is still well inside the tolerance on the duration below.
        const int samplesPerFrame = c.sound.rate / 25;
        std::string sound = writeMovie(path, frames, 25, &c.sound, samplesPerFrame);
        auto streams = testsupport::probeStreams(path);
        ASSERT_EQ(streams.size(), 2u);
        EXPECT_EQ(streams[1].codecType, "audio");
        EXPECT_EQ(streams[1].codecName, c.codec);
        EXPECT_EQ(streams[1].codecTag, c.tag);
        EXPECT_EQ(streams[1].sampleRate, c.sound.rate);
        EXPECT_EQ(streams[1].channels, c.sound.channels);
        EXPECT_NEAR(streams[1].duration, 6 / 25.0, 0.002);  // the edit list counts whole 1/600 s
        // Compared inside EXPECT_TRUE, so a mismatch does not print thousands of raw bytes. This
        // line checks the bytes as stored, the next one the samples after decoding.
        EXPECT_TRUE(testsupport::streamBytes(path, "a:0") == sound);
        EXPECT_TRUE(testsupport::decodedSound(path, c.rawFormat) == sound);
        EXPECT_EQ(testsupport::streamBytes(path, "v:0"), allFrames);

        std::string movie = testsupport::readFile(path);
        // Track 1 is the sound, as the video was set up first. The whole atom is compared, which
        // also proves that no table of single sizes follows the count.
        EXPECT_EQ(qtmovie::trackAtom(movie, 1, "mdia/minf/stbl/stsz").bytes,
                  qtmovie::atom("stsz", std::string(4, '\0') +                  // version, flags
                                            qtmovie::u32Bytes(c.sampleSize) +  // every sample's size
                                            qtmovie::u32Bytes(6 * samplesPerFrame)));  // the sample count
    }
}

// A track set up and never appended to must not make the movie unreadable.
TEST_F(MovieProbe, TrackWithoutChunksLeavesTheMovieReadable) {
    const Sound sound = {2, 44100, 16, "sowt"};
    // A `soundChunks` of -1 sets up no sound track, while 0 sets one up and appends nothing to it.
    const struct {
        const char* name;
        size_t frameCount;
        int soundChunks;
    } cases[] = {
        {"video without frames", 0, -1},
        {"sound never appended", 6, 0},
        {"video without frames beside sound", 0, 3},
    };
    for (const auto& c : cases) {
        std::string path = dir.file("movie.mov");
        quicktime_movie_file* movie = quicktime_open(path.c_str(), 0, 1);
        ASSERT_TRUE(movie);
        quicktime_setup_video_tracks(movie, 1, 64, 48, 24, "jpeg");
        if (c.soundChunks >= 0) quicktime_setup_audio_track(movie, sound.channels, sound.rate, sound.bits, sound.compressor);
        for (size_t i = 0; i < c.frameCount; i++)
            ASSERT_EQ(quicktime_append_video_frame(movie, frames[i].data(), frames[i].size(), 0), 0);
        // 100 samples of 16-bit stereo take 400 bytes.
        std::string soundBytes(400, '\x11');
        for (int i = 0; i < c.soundChunks; i++)
            ASSERT_EQ(quicktime_append_audio_chunk(movie, soundBytes.data(), 100, 0), 0);
        ASSERT_EQ(quicktime_finish_and_close(movie), 0);

        auto streams = testsupport::probeStreams(path);
        // A track without samples must still show up as a stream, so the count follows the tracks
        // set up and not the data appended.
        ASSERT_EQ(streams.size(), c.soundChunks >= 0 ? 2u : 1u) << c.name;
        EXPECT_EQ(streams[0].codecName, "mjpeg") << c.name;
        std::string videoBytes;
        for (size_t i = 0; i < c.frameCount; i++) videoBytes += frames[i];
        EXPECT_EQ(testsupport::streamBytes(path, "v:0"), videoBytes) << c.name;
        // Without a sound track there is no second stream to look at.
        if (c.soundChunks < 0) continue;
        EXPECT_EQ(streams[1].codecName, "pcm_s16le") << c.name;
        std::string allSound;
        for (int i = 0; i < c.soundChunks; i++) allSound += soundBytes;
        EXPECT_EQ(testsupport::streamBytes(path, "a:0"), allSound) << c.name;
    }
}

// The media data split into several atoms, as a movie beyond 4 GiB is.
TEST_F(MovieProbe, SplitMediaDataStaysReadable) {
    std::string path = dir.file("split.mov");
    Sound sound = {2, 48000, 16, "sowt"};
    // 2000 samples are one frame's time at 48000 Hz and 24 frames a second. They take 8000 bytes,
    // so two sound chunks already exceed the limit of 12000, and the six of them make 48000 bytes
    // before any frame is counted.
    std::string soundBytes = writeMovie(path, frames, 24, &sound, 2000, 12000);
    size_t mdats = 0;
    // The comparison adds 1 for a media data atom and 0 for any other.
    for (const auto& atom : qtmovie::topLevel(testsupport::readFile(path))) mdats += atom.type() == "mdat";
    EXPECT_GE(mdats, 3u);

    auto streams = testsupport::probeStreams(path);
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0].frameCount, 6);
    EXPECT_EQ(streams[1].channels, 2);
    // These reads go through the chunk offsets, so they fail if an offset leaves out the header of
    // a later media data atom.
    EXPECT_EQ(testsupport::streamBytes(path, "v:0"), allFrames);
    EXPECT_EQ(testsupport::streamBytes(path, "a:0"), soundBytes);
}

}  // namespace
