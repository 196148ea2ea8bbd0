// Reading and relocating movies that GStreamer and ffmpeg write, and one of
// tavisk's: each opens (a fragmented one is refused), its queries agree
// with ffprobe, every frame is ffmpeg's packet, PCM sound is ffmpeg's
// stream copy, compressed sound is described but not read, and the copy
// with the header moved first loses nothing.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "MovieAtomBytes.h"
#include "MovieAtoms.h"
#include "MovieCorpus.h"
#include "MovieProbe.h"
#include "RelocatedCopy.h"
#include "TestSupport.h"
#include "TrackReads.h"
#include "quicktime.h"

using testsupport::CorpusMovie;

namespace {

// Returns the first stream of the given type that the probe lists. With no such stream it returns
// an empty StreamInfo, and callers read its empty codecType as "the movie has no sound".
testsupport::StreamInfo streamOf(const std::string& path, const std::string& type) {
    for (const auto& stream : testsupport::probeStreams(path))
        if (stream.codecType == type) return stream;
    return {};
}

// The corpus is built once per suite and shared through a static pointer, so path() works only
// between SetUpTestSuite and TearDownTestSuite. FragmentedCorpusMovies inherits both functions and
// the pointer, and builds a corpus again for its own suite; resetting the pointer to null keeps
// the suites apart.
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

TEST_P(MovieCorpusReads, OpensAsFfprobeSeesIt) {
    std::string movie = path();
    // Both captures have to start before ReadMovie opens the movie. The error text is kept to
    // explain a failed open, while anything on standard output is itself a failure.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    qtmovie::ReadMovie read(testsupport::readFile(movie));
    std::string err = testing::internal::GetCapturedStderr();
    // The caller's own output stays its own.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "printed while opening";
    ASSERT_NE(read.get(), nullptr) << err;
    testsupport::StreamInfo video = streamOf(movie, "video");
    // The probe's packet sizes are used just for their number: one packet stands for one frame.
    EXPECT_EQ(quicktime_video_frame_count(read.get(), 0),
              static_cast<int64_t>(testsupport::packetSizes(movie, "v:0").size()));
    EXPECT_EQ(quicktime_frame_width(read.get(), 0), video.width);
    EXPECT_EQ(quicktime_frame_height(read.get(), 0), video.height);
    testsupport::StreamInfo sound = streamOf(movie, "audio");
    EXPECT_EQ(quicktime_audio_present(read.get()), sound.codecType.empty() ? 0 : 1);
    if (sound.codecType.empty()) return;
    const char* format = quicktime_audio_format(read.get(), 0);
    ASSERT_NE(format, nullptr);
    // The format is compared over exactly four characters, so the test does not depend on a
    // terminator behind them.
    EXPECT_EQ(std::string(format, 4), sound.codecTag);
    EXPECT_EQ(quicktime_audio_rate(read.get(), 0), sound.sampleRate);
    EXPECT_EQ(quicktime_audio_channel_count(read.get(), 0), sound.channels);
    // Silent movies have returned above, so zero bits here means compressed sound, which has no
    // fixed sample size to divide by.
    if (GetParam().pcmBits == 0) return;
    EXPECT_EQ(quicktime_audio_sample_bits(read.get(), 0), GetParam().pcmBits);
    // One sample spans all channels: 16-bit stereo gives 2 * 16 / 8 = 4 bytes, so a stream of 4000
    // bytes must count as 1000 samples.
    int64_t frameBytes = sound.channels * GetParam().pcmBits / 8;
    EXPECT_EQ(quicktime_audio_sample_count(read.get(), 0),
              static_cast<int64_t>(testsupport::streamBytes(movie, "a:0").size()) / frameBytes);
}

TEST_P(MovieCorpusReads, EveryFrameIsFfmpegsPacket) {
    std::string movie = path();
    std::vector<std::string> packets = testsupport::streamPackets(movie, "v:0");
    // Without this, two empty lists would compare equal, and packets.back() below needs at least
    // one packet.
    ASSERT_FALSE(packets.empty());
    qtmovie::ReadMovie read(testsupport::readFile(movie));
    ASSERT_NE(read.get(), nullptr);
    std::vector<std::string> frames = qtmovie::fetchFrames(read.get());
    ASSERT_EQ(frames.size(), packets.size());
    // Differing frames are collected instead of reported one by one, so a broken movie gives one
    // line with their number and the first index. The message, with its wrong.front(), is
    // evaluated only when the check fails, when the list is not empty.
    std::vector<size_t> wrong;
    for (size_t i = 0; i < packets.size(); i++)
        if (frames[i] != packets[i]) wrong.push_back(i);
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " of " << packets.size() << " frames differ, the first "
                               << wrong.front();
    // fetchFrames has read up to the end, so one more fetch must give 0 bytes. The buffer still
    // has room for a whole frame, in case the library does read one.
    std::string past(packets.back().size(), '\0');
    EXPECT_EQ(quicktime_fetch_frame(read.get(), &past[0], 0), 0) << "a frame past the last";
}

// Pieces of 1000 samples and odd sizes, so that reads end inside chunks.
const std::vector<int64_t> kPieces = {1000, 1, 333, 4097};

TEST_P(MovieCorpusReads, SoundReadIsFfmpegsCopyOrRefused) {
    const CorpusMovie& param = GetParam();
    std::string movie = path();
    qtmovie::ReadMovie read(testsupport::readFile(movie));
    ASSERT_NE(read.get(), nullptr);
    // Neither PCM nor compressed means the movie has no sound at all; the fetch must then give
    // nothing instead of failing on a missing track.
    if (param.pcmBits == 0 && !param.compressedSound) {
        char buffer[64];
        EXPECT_EQ(quicktime_fetch_audio(read.get(), buffer, 1, 0), 0) << "sound from a movie without";
        return;
    }
    ASSERT_EQ(quicktime_audio_present(read.get()), 1);
    if (param.compressedSound) {
        std::vector<char> buffer(1 << 16);
        // The two calls refuse differently: the cursor read gives 0 bytes, the chunk read gives 1
        // as its error result.
        EXPECT_EQ(quicktime_fetch_audio(read.get(), buffer.data(), 1000, 0), 0);
        EXPECT_EQ(quicktime_fetch_audio_chunk(read.get(), buffer.data(), 0, 1, 0, 4), 1);
        return;
    }
    std::string sound = qtmovie::fetchSound(read.get(), kPieces);
    std::string copied = testsupport::streamBytes(movie, "a:0");
    // The sizes are compared apart from the bytes so that a failure prints both lengths, while the
    // check below keeps whole sound streams out of the log.
    EXPECT_EQ(sound.size(), copied.size());
    EXPECT_TRUE(sound == copied) << "the sound read differs from ffmpeg's stream copy";
}

// Whether the movie's header already comes ahead of all of its media data.
bool headerFirst(const std::string& path) {
    // Whichever of the two atoms comes first decides, and other atoms are passed over. A header
    // between two media data atoms therefore counts as not first.
    for (const testsupport::Atom& atom : testsupport::topLevel(testsupport::readFile(path))) {
        if (atom.type() == "moov") return true;
        if (atom.type() == "mdat") return false;
    }
    return false;
}

TEST_P(MovieCorpusReads, RelocatedCopyLosesNothing) {
    std::string movie = path();
    testsupport::TempDir scratch;
    std::string copy = scratch.file("copy.mov");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();  // the notes on the media copied
    int result = quicktime_make_streamable(movie.c_str(), copy.c_str());
    testing::internal::GetCapturedStderr();
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(result, 0) << out;
    // A movie that needs no relocation is still a success: the result is 0, a note goes to
    // standard output and no copy is written, so there is nothing to compare.
    if (headerFirst(movie)) {
        EXPECT_NE(out.find("header already at 0 offset"), std::string::npos) << out;
        EXPECT_FALSE(testsupport::fileExists(copy));
        return;
    }
    testsupport::expectRelocatedCopy(movie, copy);
}

// A PCM movie with its header ahead, cut off after the header of its last
// media data atom or inside that atom: its sound reads the same in pieces
// of any size, ffmpeg's stream copy up to the first sample whose bytes are
// not all in the file.
TEST_P(MovieCorpusReads, CutOffSoundIsFfmpegsCopyUpToTheCut) {
    if (GetParam().pcmBits == 0) return;
    std::string movie = path();
    testsupport::TempDir scratch;
    std::string ahead = movie;
    // The cut would take away a header that lies behind the media, so such a movie is relocated
    // first and the copy is cut instead.
    if (!headerFirst(movie)) {
        ahead = scratch.file("ahead.mov");
        testing::internal::CaptureStderr();
        ASSERT_EQ(quicktime_make_streamable(movie.c_str(), ahead.c_str()), 0);
        testing::internal::GetCapturedStderr();
    }
    std::string bytes = testsupport::readFile(ahead);
    // The loop runs on to the end, so this holds the last media data atom; cutting there leaves
    // earlier ones complete.
    testsupport::Atom media;
    for (const testsupport::Atom& atom : testsupport::topLevel(bytes))
        if (atom.type() == "mdat") media = atom;
    ASSERT_FALSE(media.bytes.empty());
    // A 32-bit size field of 1 announces a 64-bit size behind the type, which makes the header 16
    // bytes long instead of 8.
    const int64_t headerBytes = testsupport::u32At(bytes, media.start) == 1 ? 16 : 8;
    const int64_t start = static_cast<int64_t>(media.start);
    qtmovie::ReadMovie whole(bytes);
    ASSERT_NE(whole.get(), nullptr);
    const int64_t sampleBytes = quicktime_samples_to_bytes(whole->audio_maps[0].track, 1);
    const std::string copied = testsupport::streamBytes(movie, "a:0");
    // For an atom of 5000 bytes at 1000 with the short header, the cuts fall at 1008, where none
    // of its media is left, and at 3500.
    for (int64_t cut : {start + headerBytes, start + static_cast<int64_t>(media.bytes.size()) / 2}) {
        // The number of samples comes from the uncut movie. With 4-byte samples, 700 of them
        // before the cut leave the first 2800 bytes of ffmpeg's copy.
        std::string expected = copied.substr(0, static_cast<size_t>(qtmovie::samplesBeforeCut(whole.get(), cut) * sampleBytes));
        qtmovie::ReadMovie read(bytes.substr(0, static_cast<size_t>(cut)));
        ASSERT_NE(read.get(), nullptr) << "cut at " << cut;
        for (int64_t piece : {int64_t{1}, int64_t{333}, int64_t{4097}, int64_t{1} << 20}) {
            // One open movie serves all piece sizes, so the cursor must go back first; otherwise
            // the second read would start where the first one ended.
            quicktime_move_audio_cursor(read.get(), 0, 0);
            std::string sound = qtmovie::fetchSound(read.get(), {piece});
            EXPECT_TRUE(sound == expected) << "cut at " << cut << ", pieces of " << piece << ": " << sound.size()
                                           << " of " << expected.size() << " bytes";
        }
    }
}

// GoogleTest takes only letters, digits and underscores in these names and needs them unique, so
// two corpus names must not differ in punctuation alone. The cast is needed because isalnum is
// undefined for negative char values.
std::string caseName(const testing::TestParamInfo<CorpusMovie>& info) {
    std::string name = info.param.name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

// The list is made when tests are registered, before SetUpTestSuite has run, so it cannot come
// from the fixture's corpus. Calling it with false and with true puts each movie in exactly one of
// the two suites.
std::vector<CorpusMovie> corpusMovies(bool fragmented) {
    std::vector<CorpusMovie> movies;
    for (const CorpusMovie& movie : testsupport::corpusMovies())
        if (movie.fragmented == fragmented) movies.push_back(movie);
    return movies;
}

INSTANTIATE_TEST_SUITE_P(Corpus, MovieCorpusReads, testing::ValuesIn(corpusMovies(false)), caseName);

// The library does not read movie fragments: such a movie is refused at
// open and by relocation, never read as an empty movie.
class FragmentedCorpusMovies : public MovieCorpusReads {};

TEST_P(FragmentedCorpusMovies, AreRefused) {
    std::string movie = path();
    testing::internal::CaptureStderr();
    qtmovie::ReadMovie read(testsupport::readFile(movie));
    // The whole text is compared, so an extra line of output fails too. Taking it here also ends
    // the capture, which must happen before the next CaptureStderr, as GoogleTest allows one at a
    // time.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "quicktime_open: fragmented movies are not read\n");
    EXPECT_EQ(read.get(), nullptr);
    testsupport::TempDir scratch;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(quicktime_make_streamable(movie.c_str(), scratch.file("copy.mov").c_str()), 1);
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(testsupport::fileExists(scratch.file("copy.mov")));
}

INSTANTIATE_TEST_SUITE_P(Corpus, FragmentedCorpusMovies, testing::ValuesIn(corpusMovies(true)), caseName);

}  // namespace
