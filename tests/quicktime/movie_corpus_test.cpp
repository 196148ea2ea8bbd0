// Reading and relocating movies that GStreamer and ffmpeg write, and one of
// tavisk's: each opens (a fragmented one is refused), its queries agree
// with ffprobe, every frame is ffmpeg's packet, PCM sound is ffmpeg's
// stream copy, compressed sound is described but not read, and the copy
// with the header moved first loses nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "MovieAtomBytes.h"
#include "MovieCorpus.h"
#include "MovieProbe.h"
#include "RelocatedCopy.h"
#include "TestSupport.h"
#include "quicktime.h"

using testsupport::CorpusMovie;

namespace {

// The sizes of a stream's packets, from ffmpeg's checksum lines.
std::vector<size_t> packetSizesOf(const std::string& checksums) {
    std::vector<size_t> sizes;
    std::istringstream lines(checksums);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::istringstream columns(line);
        for (std::string field; std::getline(columns, field, ',');) fields.push_back(field);
        if (fields.size() == 6) sizes.push_back(std::stoul(fields[4]));
    }
    return sizes;
}

// ffmpeg's packets of one stream, cut out of its stream copy.
std::vector<std::string> ffmpegPackets(const std::string& path, const std::string& stream) {
    std::vector<size_t> sizes = packetSizesOf(testsupport::packetChecksums(path, stream));
    std::string bytes = testsupport::streamBytes(path, stream);
    std::vector<std::string> packets;
    size_t at = 0;
    for (size_t size : sizes) {
        packets.push_back(bytes.substr(at, size));
        at += size;
    }
    return packets;
}

testsupport::StreamInfo streamOf(const std::string& path, const std::string& type) {
    for (const auto& stream : testsupport::probeStreams(path))
        if (stream.codecType == type) return stream;
    return {};
}

struct OpenMovie {
    explicit OpenMovie(const std::string& path) : movie(quicktime_open(path.c_str(), 1, 0)) {}
    ~OpenMovie() {
        if (movie) quicktime_finish_and_close(movie);
    }
    OpenMovie(const OpenMovie&) = delete;
    OpenMovie& operator=(const OpenMovie&) = delete;
    quicktime_movie_file* movie;
};

// The buffer a sound read may fill: room for the widest samples whatever
// width the library takes them for.
int64_t soundBufferBytes(quicktime_movie_file* movie, int64_t samples) {
    int64_t widest = samples * quicktime_audio_channel_count(movie, 0) * 8;
    return std::max(widest, quicktime_samples_to_bytes(movie->audio_maps[0].track, samples));
}

class MovieCorpusReads : public testing::TestWithParam<CorpusMovie> {
protected:
    static void SetUpTestSuite() { corpus = new testsupport::MovieCorpus(TAVISK_BIN); }
    static void TearDownTestSuite() {
        delete corpus;
        corpus = nullptr;
    }

    std::string path() { return corpus->path(GetParam()); }

    static testsupport::MovieCorpus* corpus;
};

testsupport::MovieCorpus* MovieCorpusReads::corpus = nullptr;

TEST_P(MovieCorpusReads, OpensAsFfprobeSeesItUnlessFragmented) {
    std::string movie = path();
    testing::internal::CaptureStderr();
    OpenMovie open(movie);
    std::string err = testing::internal::GetCapturedStderr();
    if (GetParam().fragmented) {
        EXPECT_EQ(open.movie, nullptr);
        ASSERT_FALSE(err.empty()) << "refused without a word";
        EXPECT_EQ(err.back(), '\n') << err;
        testsupport::TempDir scratch;
        testing::internal::CaptureStdout();
        EXPECT_EQ(quicktime_make_streamable(movie.c_str(), scratch.file("copy.mov").c_str()), 1);
        testing::internal::GetCapturedStdout();
        EXPECT_FALSE(testsupport::fileExists(scratch.file("copy.mov")));
        return;
    }
    ASSERT_NE(open.movie, nullptr) << err;
    testsupport::StreamInfo video = streamOf(movie, "video");
    EXPECT_EQ(quicktime_video_frame_count(open.movie, 0),
              static_cast<int64_t>(packetSizesOf(testsupport::packetChecksums(movie, "v:0")).size()));
    EXPECT_EQ(quicktime_frame_width(open.movie, 0), video.width);
    EXPECT_EQ(quicktime_frame_height(open.movie, 0), video.height);
    testsupport::StreamInfo sound = streamOf(movie, "audio");
    EXPECT_EQ(quicktime_audio_present(open.movie), sound.codecType.empty() ? 0 : 1);
    if (sound.codecType.empty()) return;
    const char* format = quicktime_audio_format(open.movie, 0);
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(std::string(format, 4), sound.codecTag);
    EXPECT_EQ(quicktime_audio_rate(open.movie, 0), sound.sampleRate);
    EXPECT_EQ(quicktime_audio_channel_count(open.movie, 0), sound.channels);
    if (GetParam().pcmBits == 0) return;
    EXPECT_EQ(quicktime_audio_sample_bits(open.movie, 0), GetParam().pcmBits);
    int64_t frameBytes = sound.channels * GetParam().pcmBits / 8;
    EXPECT_EQ(quicktime_audio_sample_count(open.movie, 0),
              static_cast<int64_t>(testsupport::streamBytes(movie, "a:0").size()) / frameBytes);
}

TEST_P(MovieCorpusReads, EveryFrameIsFfmpegsPacket) {
    if (GetParam().fragmented) GTEST_SKIP() << "fragmented movies are not read";
    std::string movie = path();
    std::vector<std::string> packets = ffmpegPackets(movie, "v:0");
    ASSERT_FALSE(packets.empty());
    OpenMovie open(movie);
    ASSERT_NE(open.movie, nullptr);
    ASSERT_EQ(quicktime_video_frame_count(open.movie, 0), static_cast<int64_t>(packets.size()));
    std::vector<size_t> wrong;
    for (size_t i = 0; i < packets.size(); i++) {
        int64_t bytes = quicktime_frame_bytes(open.movie, static_cast<int64_t>(i), 0);
        std::string frame(static_cast<size_t>(std::max<int64_t>(bytes, 1)), '\0');
        int64_t got = quicktime_fetch_frame(open.movie, &frame[0], 0);
        if (got != static_cast<int64_t>(packets[i].size()) || frame.substr(0, packets[i].size()) != packets[i])
            wrong.push_back(i);
    }
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " of " << packets.size() << " frames differ, the first "
                               << wrong.front();
    std::string past(packets.back().size(), '\0');
    EXPECT_EQ(quicktime_fetch_frame(open.movie, &past[0], 0), 0) << "a frame past the last";
}

// Pieces of 1000 samples and odd sizes, so that reads end inside chunks.
const std::vector<int64_t> kPieces = {1000, 1, 333, 4097};

TEST_P(MovieCorpusReads, SoundReadIsFfmpegsCopyOrRefused) {
    const CorpusMovie& param = GetParam();
    if (param.fragmented) GTEST_SKIP() << "fragmented movies are not read";
    std::string movie = path();
    OpenMovie open(movie);
    ASSERT_NE(open.movie, nullptr);
    if (param.pcmBits == 0 && !param.compressedSound) {
        char buffer[64];
        EXPECT_EQ(quicktime_fetch_audio(open.movie, buffer, 1, 0), 0) << "sound from a movie without";
        return;
    }
    ASSERT_EQ(quicktime_audio_present(open.movie), 1);
    if (param.compressedSound) {
        std::string buffer(static_cast<size_t>(soundBufferBytes(open.movie, 1000)), '\0');
        EXPECT_EQ(quicktime_fetch_audio(open.movie, &buffer[0], 1000, 0), 0);
        EXPECT_EQ(quicktime_fetch_audio_chunk(open.movie, &buffer[0], 0, 1, 0, 4), 1);
        return;
    }
    std::string copied = testsupport::streamBytes(movie, "a:0");
    std::string sound;
    // Stops past the copy's length too, should the reads never end.
    for (size_t i = 0; sound.size() <= copied.size(); i++) {
        int64_t samples = kPieces[i % kPieces.size()];
        std::string piece(static_cast<size_t>(soundBufferBytes(open.movie, samples)), '\0');
        int64_t got = quicktime_fetch_audio(open.movie, &piece[0], samples, 0);
        if (got <= 0) break;
        sound += piece.substr(0, static_cast<size_t>(got));
    }
    EXPECT_EQ(sound.size(), copied.size());
    EXPECT_TRUE(sound == copied) << "the sound read differs from ffmpeg's stream copy";
}

// Whether the movie's header already comes ahead of all of its media data.
bool headerFirst(const std::string& path) {
    for (const testsupport::Atom& atom : testsupport::topLevel(testsupport::readFile(path))) {
        if (atom.type() == "moov") return true;
        if (atom.type() == "mdat") return false;
    }
    return false;
}

TEST_P(MovieCorpusReads, RelocatedCopyLosesNothing) {
    if (GetParam().fragmented) GTEST_SKIP() << "fragmented movies are refused, as their open shows";
    std::string movie = path();
    testsupport::TempDir scratch;
    std::string copy = scratch.file("copy.mov");
    testing::internal::CaptureStdout();
    int result = quicktime_make_streamable(movie.c_str(), copy.c_str());
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(result, 0) << out;
    if (headerFirst(movie)) {
        EXPECT_NE(out.find("header already at 0 offset"), std::string::npos) << out;
        EXPECT_FALSE(testsupport::fileExists(copy));
        return;
    }
    testsupport::expectRelocatedCopy(movie, copy);
}

std::string caseName(const testing::TestParamInfo<CorpusMovie>& info) {
    std::string name = info.param.name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Corpus, MovieCorpusReads, testing::ValuesIn(testsupport::corpusMovies()), caseName);

}  // namespace
