// Movies that GStreamer and ffmpeg write, made here and read through the
// library: every frame is ffmpeg's packet and PCM sound is ffmpeg's stream
// copy, byte for byte; what the library does not read is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MovieProbe.h"
#include "TestSupport.h"
#include "TrackReads.h"
#include "quicktime.h"

namespace {

// The packets of one stream as ffmpeg copies them out.
std::vector<std::string> packetsOf(const std::string& path, const std::string& stream) {
    std::string bytes = testsupport::streamBytes(path, stream);
    std::vector<std::string> packets;
    size_t at = 0;
    for (long size : testsupport::packetSizes(path, stream)) {
        packets.push_back(bytes.substr(at, static_cast<size_t>(size)));
        at += static_cast<size_t>(size);
    }
    return packets;
}

std::vector<std::string> ffmpegMaker(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return argv;
}

const std::vector<std::string> kVideoInput = {"-f", "lavfi", "-i", "testsrc=size=32x24:rate=10:duration=2"};
const std::vector<std::string> kSoundInput = {"-f", "lavfi", "-i", "sine=frequency=300:sample_rate=8000:duration=2"};

std::vector<std::string> ffmpegMovie(const std::vector<std::string>& codecs, bool video = true) {
    std::vector<std::string> arguments = video ? kVideoInput : std::vector<std::string>{};
    arguments.insert(arguments.end(), kSoundInput.begin(), kSoundInput.end());
    arguments.insert(arguments.end(), codecs.begin(), codecs.end());
    arguments.insert(arguments.end(), {"-f", "mov"});
    return ffmpegMaker(arguments);
}

struct WriterCase {
    const char* name;
    std::vector<std::string> maker;  // the output path is added at its end
    int soundBits;                   // 0: no sound track; -1: sound that is not PCM
};

const WriterCase kCases[] = {
    {"GStreamer jpegenc and qtmux",
     {"gst-launch-1.0", "-q", "videotestsrc", "num-buffers=6", "!", "video/x-raw,width=64,height=48", "!", "jpegenc",
      "!", "qtmux", "!", "filesink"},
     0},
    {"ffmpeg 24-bit PCM", ffmpegMovie({"-ac", "2", "-c:v", "mjpeg", "-c:a", "pcm_s24le"}), 24},
    {"ffmpeg 32-bit PCM", ffmpegMovie({"-ac", "2", "-c:a", "pcm_s32le"}, false), 32},
    {"ffmpeg 32-bit float PCM", ffmpegMovie({"-c:a", "pcm_f32le"}, false), 32},
    {"ffmpeg 64-bit float PCM", ffmpegMovie({"-ac", "2", "-c:a", "pcm_f64le"}, false), 64},
    {"ffmpeg mu-law", ffmpegMovie({"-c:a", "pcm_mulaw"}, false), 8},
    {"ffmpeg raw video", ffmpegMovie({"-c:v", "rawvideo", "-pix_fmt", "rgb24", "-c:a", "pcm_s16le"}), 16},
    {"ffmpeg AAC", ffmpegMovie({"-c:v", "mjpeg", "-c:a", "aac"}), -1},
};

// Runs the maker with the output path behind its arguments (GStreamer's
// as its sink's location) and a plug-in registry of its own.
std::string make(const testsupport::TempDir& dir, const WriterCase& c) {
    std::string path = dir.file("movie.mov");
    std::vector<std::string> argv = c.maker;
    argv.push_back(argv[0] == "gst-launch-1.0" ? "location=" + path : path);
    testsupport::RunOptions options;
    options.setEnv = {{"GST_REGISTRY", dir.file("registry.bin")}};
    testsupport::RunResult made = testsupport::run(argv, options);
    EXPECT_EQ(made.status, 0) << made.err;
    return path;
}

TEST(MoviesOfOtherWriters, FramesAndSoundAreTheirPackets) {
    for (const WriterCase& c : kCases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        std::string path = make(dir, c);
        testing::internal::CaptureStdout();  // the type of a compressed sound's extension
        quicktime_movie_file* movie = quicktime_open(path.c_str(), 1, 0);
        testing::internal::GetCapturedStdout();
        ASSERT_NE(movie, nullptr);
        if (quicktime_video_present(movie)) {
            EXPECT_EQ(qtmovie::fetchFrames(movie), packetsOf(path, "v:0"));
        }
        ASSERT_EQ(quicktime_audio_present(movie), c.soundBits != 0);
        if (c.soundBits > 0) {
            EXPECT_EQ(quicktime_audio_sample_bits(movie, 0), c.soundBits);
            EXPECT_EQ(qtmovie::fetchSound(movie, {1000, 333}), testsupport::streamBytes(path, "a:0"));
        } else if (c.soundBits < 0) {
            // Answered, but not read as samples.
            EXPECT_EQ(std::string(quicktime_audio_format(movie, 0), 4), "mp4a");
            EXPECT_EQ(quicktime_audio_rate(movie, 0), 8000);
            EXPECT_EQ(quicktime_audio_channel_count(movie, 0), 1);
            EXPECT_GE(quicktime_audio_sample_count(movie, 0), 16000);
            std::vector<char> buffer(1 << 16);
            EXPECT_EQ(quicktime_fetch_audio(movie, buffer.data(), 1000, 0), 0);
            EXPECT_EQ(quicktime_fetch_audio_chunk(movie, buffer.data(), 0, 1, 0, 10), 1);
        }
        quicktime_finish_and_close(movie);
    }
}

TEST(MoviesOfOtherWriters, FragmentedMoviesAreRefused) {
    testsupport::TempDir dir;
    std::string path = dir.file("fragmented.mov");
    std::vector<std::string> argv =
        ffmpegMaker({"-f", "lavfi", "-i", "testsrc=size=32x24:rate=10:duration=1", "-c:v", "mjpeg", "-movflags",
                     "frag_keyframe+empty_moov", "-f", "mov", path});
    ASSERT_EQ(testsupport::run(argv).status, 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(quicktime_open(path.c_str(), 1, 0), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "quicktime_open: fragmented movies are not read\n");
}

}  // namespace
