// The movie writer: creating the movie (and the messages when it cannot),
// its tracks as an independent reader sees them, pixel pictures appended as
// JPEG frames, sound refused when it is not in the track's layout, and
// write failures turned into errors that name the movie.
#include <gtest/gtest.h>

#include "KwMovieWriter.h"

#include "KwAudioSamples.h"

#include <dlfcn.h>
#include <unistd.h>

#include <Kw/messages>
#include <cstdint>
#include <string>
#include <vector>

#include "MovieProbe.h"
#include "TestSupport.h"
#include "Unprivileged.h"
#include "quicktime.h"

using testsupport::TempDir;

namespace {
// Shared by the whole process, so a test that sets it must reset it at once, or later pictures
// would fail to encode as well.
bool encodingGivesNothing = false;
}

// A stand-in for ImageMagick's in-memory encoder, which can be made to give
// no bytes without saying why; otherwise it is the real one.
extern "C" void* ImageToBlob(const void* settings, void* image, size_t* length, void* exception) {
    // The exception argument is left untouched, so the caller sees a null result and length 0 with
    // no reason attached.
    if (encodingGivesNothing) {
        *length = 0;
        return nullptr;
    }
    typedef void* (*Encoder)(const void*, void*, size_t*, void*);
    // RTLD_NEXT looks only in the objects loaded after this one and so finds the library's
    // function; an ordinary lookup could return this very function and recurse without end. The
    // static keeps the address after the first call.
    static Encoder real = reinterpret_cast<Encoder>(dlsym(RTLD_NEXT, "ImageToBlob"));
    return real(settings, image, length, exception);
}

namespace {

// The texts on kwGlobalMessages, newest first; the chain is emptied.
std::vector<std::string> takeMessages() {
    // Each text starts with "E " for an error or "W " for anything else. As the newest comes
    // first, an expected list reads from the general message to its cause: the cause was added
    // earlier.
    std::vector<std::string> texts;
    for (const KwMessage* m = kwGlobalMessages.newest(); m; m = m->older())
        texts.push_back((m->isError() ? "E " : "W ") + std::string(m->text().cStr()));
    // The texts are copied out before the chain is cleared. A second call therefore returns only
    // what was added since the first, which the tests use to show that a step stayed silent.
    kwGlobalMessages.clear();
    return texts;
}

// kwGlobalMessages outlives a single test, so it is emptied on both sides: a test starts clean
// whatever ran before it, and one that stops at a failed ASSERT leaves nothing to the next. The
// directory is new for each test.
class MovieWriter : public testing::Test {
protected:
    void SetUp() override { kwGlobalMessages.clear(); }
    void TearDown() override { kwGlobalMessages.clear(); }
    TempDir dir;
};

TEST_F(MovieWriter, MissingParentDirectoryCreatesNothing) {
    std::string path = dir.file("no/such/out.mov");
    { KwMovieWriter writer(path.c_str(), 64, 48, 90, 0, 24, 0, 0); }
    std::string parent = dir.file("no/such");
    // The writer is already destroyed when the messages are taken, so two entries also mean that
    // the destructor of a writer without a movie adds none of its own.
    EXPECT_EQ(takeMessages(), (std::vector<std::string>{"E File \"" + path + "\" is unwritable.",
                                                        "E Parent directory \"" + parent + "\" does not exist."}));
    EXPECT_FALSE(testsupport::fileExists(path));
}

TEST_F(MovieWriter, DirectoryIsNotOpened) {
    { KwMovieWriter writer(dir.path().c_str(), 64, 48, 90, 0, 24, 0, 0); }
    std::vector<std::string> texts = takeMessages();
    ASSERT_EQ(texts.size(), 2u);
    // Index 1 is the older message, the reason. The newer one at index 0 is counted but not
    // compared.
    EXPECT_EQ(texts[1], "E File is a directory.");
}

// The check passes a link whose target lies in a missing directory; the
// library then cannot create the file. The path is no format.
TEST_F(MovieWriter, PathThatCannotBeCreatedIsReportedUnchanged) {
    // If the path were used as a printf format, "%s%d" would make it read arguments that were
    // never passed. The expected message contains the name with both still in it.
    std::string path = dir.file("100%s%d.mov");
    ASSERT_EQ(symlink(dir.file("missing/target.mov").c_str(), path.c_str()), 0);
    // The library prints its own complaint to stderr. Capturing must begin before the writer is
    // created, and GetCapturedStderr both ends it and returns the text.
    testing::internal::CaptureStderr();
    { KwMovieWriter writer(path.c_str(), 64, 48, 90, 0, 24, 0, 0); }
    EXPECT_NE(testing::internal::GetCapturedStderr().find("quicktime_open: "), std::string::npos);
    // A single message, unlike the two for a missing parent: the check before opening had nothing
    // to report, and the failure came from the library.
    EXPECT_EQ(takeMessages(), (std::vector<std::string>{"E Couldn't create " + path + "."}));
}

// Writes three JPEG frames through a writer with the given sound settings.
std::string writeThreeFrames(const TempDir& dir, int channels, int bytesPerSample) {
    testsupport::makeJpegSequence(dir.path(), "f", ".jpg", 1, 3, 64, 48);
    std::string path = dir.file("movie.mov");
    // The writer is local, so its destructor finishes the movie before the caller gets to use the
    // returned path. Reading the movie inside this function would be too early.
    KwMovieWriter writer(path.c_str(), 64, 48, 90, channels, 25, 22050, bytesPerSample);
    // The channel count alone decides whether there is a sound track: 0 channels means none.
    EXPECT_EQ(writer.hasAudio(), channels > 0);
    for (int i = 1; i <= 3; i++) {
        std::string frame = testsupport::readFile(dir.file("f" + std::to_string(i) + ".jpg"));
        // writeFrame returns 0 when the frame was taken and 1 when it was not.
        EXPECT_EQ(writer.writeFrame(frame.data(), static_cast<int>(frame.size())), 0);
    }
    return path;
}

TEST_F(MovieWriter, VideoTrackAsAReaderSeesIt) {
    std::string path = writeThreeFrames(dir, 0, 0);
    EXPECT_TRUE(takeMessages().empty());
    auto streams = testsupport::probeStreams(path);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].codecTag, "jpeg");
    EXPECT_EQ(streams[0].width, 64);
    EXPECT_EQ(streams[0].height, 48);
    EXPECT_EQ(streams[0].frameCount, 3);
    EXPECT_EQ(streams[0].frameRate, "25/1");
    EXPECT_EQ(testsupport::streamBytes(path, "v:0"),
              testsupport::readFile(dir.file("f1.jpg")) + testsupport::readFile(dir.file("f2.jpg")) +
                  testsupport::readFile(dir.file("f3.jpg")));
}

// The sound track gets no chunk here (sound is appended elsewhere), so its
// description is read back through the library.
TEST_F(MovieWriter, SoundCompressorFollowsTheSampleWidth) {
    // One byte per sample gives "raw ", and both wider widths give "sowt". The 4-byte row shows
    // that "sowt" is not tied to 16 bits; the width itself is stored in bits, so 4 bytes are read
    // back as 32.
    const struct {
        int channels;
        int bytesPerSample;
        const char* compressor;
    } cases[] = {{1, 1, "raw "}, {2, 2, "sowt"}, {2, 4, "sowt"}};
    for (const auto& c : cases) {
        std::string path = writeThreeFrames(dir, c.channels, c.bytesPerSample);
        EXPECT_TRUE(takeMessages().empty());
        // Opened for reading (1) and not for writing (0), so the check cannot alter the movie.
        quicktime_movie_file* movie = quicktime_open(path.c_str(), 1, 0);
        ASSERT_NE(movie, nullptr);
        ASSERT_EQ(movie->audio_track_count, 1);
        const quicktime_sample_description& sound =
            movie->audio_maps[0].track->mdia.minf.stbl.stsd.entries[0];
        // The code is four characters with no terminator, so the length is given explicitly. The
        // blank at the end of "raw " is part of it.
        EXPECT_EQ(std::string(sound.format, 4), c.compressor);
        EXPECT_EQ(sound.channels, c.channels);
        EXPECT_EQ(sound.sample_size, 8 * c.bytesPerSample);
        EXPECT_EQ(sound.sample_rate, 22050.0f);
        EXPECT_EQ(movie->video_track_count, 1);
        quicktime_finish_and_close(movie);
    }
}

// Samples of `width` bytes (host order) counting up from `from`.
std::string rampBytes(int samples, int width, int from) {
    std::string bytes;
    for (int i = 0; i < samples; ++i) {
        int value = from + i;
        // Puts the low byte first. 5000 is 0x1388, so width 2 gives the bytes 88 13, while width 1
        // keeps just 88.
        for (int b = 0; b < width; ++b) bytes += static_cast<char>(value >> (8 * b));
    }
    return bytes;
}

// setSamples receives a number of frames and no byte length, so bytes must hold channels * width *
// frames; for 2 channels of 2 bytes and 100 frames that is 400. The layout is set before the
// samples are handed over.
void setSound(KwAudioSamples& samples, int channels, int width, int frames, const std::string& bytes) {
    samples.setChannels(channels);
    samples.setBytesPerSample(width);
    samples.setSampleRate(22050);
    samples.setSamples(bytes.data(), frames);
}

// Samples whose channel count or width is not the track's would be read
// past their end: they are refused, and the track keeps the chunk that fit.
TEST_F(MovieWriter, SoundInAnotherLayoutIsRefused) {
    const struct {
        const char* what;
        int channels, width;
        std::string detail;
    } cases[] = {
        {"mono into stereo", 1, 2, "E Sound of 1 channel(s) at 2 byte(s) per sample does not fit a sound "
                                   "track of 2 channel(s) at 2 byte(s) per sample."},
        {"8-bit into 16-bit", 2, 1, "E Sound of 2 channel(s) at 1 byte(s) per sample does not fit a sound "
                                    "track of 2 channel(s) at 2 byte(s) per sample."},
    };
    testsupport::makeJpegSequence(dir.path(), "f", ".jpg", 1, 1, 64, 48);
    const std::string frame = testsupport::readFile(dir.file("f1.jpg"));
    const std::string path = dir.file("movie.mov");
    // 2 * 100 samples are 100 frames of stereo, 400 bytes in all, with values from 1 to 200.
    const std::string fitting = rampBytes(2 * 100, 2, 1);
    {
        KwMovieWriter writer(path.c_str(), 64, 48, 90, 2, 25, 22050, 2);
        ASSERT_EQ(writer.writeFrame(frame.data(), static_cast<int>(frame.size())), 0);
        KwAudioSamples stereo;
        setSound(stereo, 2, 2, 100, fitting);
        writer.writeAudio(stereo);
        ASSERT_TRUE(takeMessages().empty());
        for (const auto& c : cases) {
            KwAudioSamples other;
            // Ten times as many frames as the fitting chunk, with values counted from 5000.
            // Anything of this that reached the track would change both the packet sizes and the
            // bytes checked at the end.
            setSound(other, c.channels, c.width, 1000, rampBytes(1000 * c.channels, c.width, 5000));
            writer.writeAudio(other);
            // The general error is the newer one and comes first; the detail names the sound's
            // layout and then the track's.
            EXPECT_EQ(takeMessages(), (std::vector<std::string>{"E Couldn't add the sound to " + path + ".", c.detail}))
                << c.what;
        }
    }
    // Taken after the writer is gone: a refused sound does not count as a failed write, so closing
    // the movie has nothing to report.
    EXPECT_TRUE(takeMessages().empty());
    // One packet of 100 frames * 2 channels * 2 bytes = 400 bytes, so neither refused sound left a
    // chunk, not even an empty one.
    EXPECT_EQ(testsupport::packetSizes(path, "a:0"), std::vector<long>{400});
    EXPECT_EQ(testsupport::streamBytes(path, "a:0"), fitting);
}

// The movies on /dev/full are written as `nobody`, who could not replace or
// remove the device should the writer ever try.
TEST_F(MovieWriter, FailedFrameIsReportedOnceWithThePath) {
    testsupport::expectInUnprivilegedChild([] {
        // 1 << 20 is 1048576 bytes. A smaller frame could wait in the buffer, and the error would
        // then appear only at close, the case FailedCloseIsReportedWithThePath covers.
        std::string frame(1 << 20, 'f');  // larger than any stream buffer
        {
            KwMovieWriter writer("/dev/full", 64, 48, 90, 0, 24, 0, 0);
            ASSERT_TRUE(takeMessages().empty());
            EXPECT_EQ(writer.writeFrame(frame.data(), static_cast<int>(frame.size())), 1);
            EXPECT_EQ(takeMessages(), (std::vector<std::string>{"E Couldn't write to /dev/full."}));
            // Ten bytes would fit the buffer, yet the call fails too: after one failed write the
            // writer accepts no more frames.
            EXPECT_EQ(writer.writeFrame(frame.data(), 10), 1);
        }
        // Neither the second call nor the destructor repeats the error, so the user reads about
        // one full device once.
        EXPECT_TRUE(takeMessages().empty());
    });
}

TEST_F(MovieWriter, FailedCloseIsReportedWithThePath) {
    testsupport::expectInUnprivilegedChild([] {
        {
            KwMovieWriter writer("/dev/full", 64, 48, 90, 0, 24, 0, 0);
            EXPECT_EQ(writer.writeFrame("abc", 3), 0);  // still in the stream's buffer
        }
        // The destructor has no return value, so a failure at close reaches the caller only
        // through kwGlobalMessages. The messages must be taken after the inner block, once the
        // writer is gone.
        EXPECT_EQ(takeMessages(), (std::vector<std::string>{"E Couldn't finish writing /dev/full."}));
    });
}

TEST_F(MovieWriter, UnusableFrameRateIsReported) {
    std::string path = dir.file("movie.mov");
    { KwMovieWriter writer(path.c_str(), 64, 48, 90, 0, 0.0001f, 0, 0); }
    // The directory is writable, so creating the movie is not what fails; the message names the
    // video track, whose frame rate cannot be used.
    EXPECT_EQ(takeMessages(), (std::vector<std::string>{"E Couldn't set up the video track of " + path + "."}));
}

// A picture of one colour, bottom half darker.
std::vector<uint32_t> picture(int width, int height, uint32_t colour) {
    // The cast makes the product a size_t, so a large picture does not overflow int.
    std::vector<uint32_t> words(static_cast<size_t>(width) * height, colour);
    // Halves the three upper bytes at once. The shift pushes the lowest bit of a byte into its
    // neighbour, the mask clears it there, and the low byte is set to FF. 0x2040FF80 becomes
    // 0x10207FC0, then 0x10207F00, then 0x10207FFF. The darker half comes first in memory.
    for (size_t i = 0; i < words.size() / 2; ++i) words[i] = (colour >> 1 & 0x7F7F7F00) | 0xFF;
    return words;
}

// The samples of the video track, cut apart by their sizes.
std::vector<std::string> videoSamples(const std::string& path) {
    std::string bytes = testsupport::streamBytes(path, "v:0");
    std::vector<std::string> samples;
    size_t at = 0;
    for (long size : testsupport::packetSizes(path, "v:0")) {
        // Samples lie back to back in bytes, so at is the sum of the sizes so far: sizes 700 and
        // 650 give the ranges 0 to 700 and 700 to 1350.
        samples.push_back(bytes.substr(at, static_cast<size_t>(size)));
        at += static_cast<size_t>(size);
    }
    return samples;
}

TEST_F(MovieWriter, EachPictureBecomesAJpegFrame) {
    const std::string movie = dir.file("movie.mov");
    // 2x2 is smaller than the 8x8 block JPEG works in, so it covers pictures that do not fill a
    // single block.
    const struct {
        int width, height;
    } sizes[] = {{2, 2}, {64, 48}};
    for (const auto& size : sizes) {
        {
            KwMovieWriter writer(movie.c_str(), size.width, size.height, 90, 0, 24, 0, 0);
            // The third word ends in 80 where the others end in FF; it must still become an
            // ordinary frame that decodes without complaint.
            for (uint32_t colour : {0xFF0000FFu, 0x00FF00FFu, 0x2040FF80u})
                writer.writeImage(picture(size.width, size.height, colour).data());
        }
        EXPECT_EQ(takeMessages(), std::vector<std::string>{});
        std::vector<testsupport::StreamInfo> streams = testsupport::probeStreams(movie);
        ASSERT_EQ(streams.size(), 1u);
        EXPECT_EQ(streams[0].codecName, "mjpeg");
        EXPECT_EQ(streams[0].width, size.width);
        EXPECT_EQ(streams[0].height, size.height);
        EXPECT_EQ(streams[0].frameCount, 3);
        std::vector<std::string> samples = videoSamples(movie);
        ASSERT_EQ(samples.size(), 3u);
        for (const std::string& sample : samples) {
            EXPECT_EQ(sample.substr(0, 2), "\xFF\xD8");  // start of image
            EXPECT_EQ(sample.substr(sample.size() - 2), "\xFF\xD9");  // end of image
        }
        EXPECT_EQ(testsupport::decodeErrors(movie), "");
    }
}

TEST_F(MovieWriter, WaitingErrorKeepsThePictureOut) {
    const std::string movie = dir.file("movie.mov");
    const std::vector<uint32_t> words = picture(2, 2, 0xFF0000FF);
    {
        KwMovieWriter writer(movie.c_str(), 2, 2, 90, 0, 24, 0, 0);
        writer.writeImage(words.data());
        // An error that has nothing to do with the movie. writeImage returns no status and goes by
        // the chain, so an error already waiting there stops the picture.
        KwAddGlobalError("earlier trouble");
        writer.writeImage(words.data());
        // The earlier error is kept beneath the new one. Taking the messages also empties the
        // chain, without which the next picture would be refused as well.
        EXPECT_EQ(takeMessages(),
                  (std::vector<std::string>{"E Unable to write image.", "E earlier trouble"}));
        kwGlobalMessages.addWarning(KwStr("only a warning"));
        writer.writeImage(words.data());
        // The warning is still there and nothing was added to it: warnings do not hold a picture
        // back.
        EXPECT_EQ(takeMessages(), std::vector<std::string>{"W only a warning"});
    }
    // Three calls, two samples: the first and the third.
    EXPECT_EQ(testsupport::packetSizes(movie, "v:0").size(), 2u);
}

TEST_F(MovieWriter, PictureThatCannotBeBuiltIsNotAppended) {
    const std::string movie = dir.file("movie.mov");
    {
        KwMovieWriter writer(movie.c_str(), 0, 0, 90, 0, 24, 0, 0);
        // A size of 0x0 passes when the movie is set up, so the errors checked below come from
        // building the picture and not from the constructor.
        ASSERT_EQ(takeMessages(), std::vector<std::string>{});
        // There are no pixels to read at this size; one word is enough to pass a valid pointer.
        uint32_t word = 0xFFFFFFFF;
        writer.writeImage(&word);
        EXPECT_EQ(takeMessages(), (std::vector<std::string>{"E Unable to write image.",
                                                            "E Unable to allocate image."}));
    }
    // The movie must still be readable with an empty video track.
    EXPECT_EQ(testsupport::packetSizes(movie, "v:0").size(), 0u);
}

TEST_F(MovieWriter, PictureThatEncodesToNothingIsNotAppended) {
    const std::string movie = dir.file("movie.mov");
    const std::vector<uint32_t> words = picture(2, 2, 0xFF0000FF);
    {
        KwMovieWriter writer(movie.c_str(), 2, 2, 90, 0, 24, 0, 0);
        // Switched on around a single call, so that the picture after it goes through the real
        // encoder.
        encodingGivesNothing = true;
        writer.writeImage(words.data());
        encodingGivesNothing = false;
        // The encoder gave no reason, so the general message stands alone. It must appear even so,
        // or the picture would be lost without a word.
        EXPECT_EQ(takeMessages(), std::vector<std::string>{"E Unable to write image."});
        writer.writeImage(words.data());
        // A picture that failed to encode does not put the writer out of use, unlike a failed
        // write to the movie: the next one is appended.
        EXPECT_EQ(takeMessages(), std::vector<std::string>{});
    }
    EXPECT_EQ(testsupport::packetSizes(movie, "v:0").size(), 1u);
}

TEST_F(MovieWriter, FailedPictureAppendNamesTheMovie) {
    const std::vector<uint32_t> words = picture(64, 48, 0x123456FF);
    testsupport::expectInUnprivilegedChild([&] {
        KwMovieWriter writer("/dev/full", 64, 48, 90, 0, 24, 0, 0);
        ASSERT_EQ(takeMessages(), std::vector<std::string>{});
        // The first pictures may still fit the stream's buffer.
        for (int i = 0; i < 100 && !kwGlobalMessages.hasMessages(); ++i)
            writer.writeImage(words.data());
        // The loop ends at the first message, and its bound of 100 keeps it finite if none ever
        // comes, in which case this comparison fails. A failed append gives the error with the
        // movie's path and not "Unable to write image." on top of it.
        EXPECT_EQ(takeMessages(), std::vector<std::string>{"E Couldn't write to /dev/full."});
    });
}

TEST_F(MovieWriter, MovieThatWasNotCreatedTakesNoPicture) {
    std::string path = dir.file("no/such/movie.mov");
    KwMovieWriter writer(path.c_str(), 2, 2, 90, 0, 24, 0, 0);
    ASSERT_TRUE(kwGlobalMessages.hasError());
    // Cleared on purpose. A waiting error would keep the picture out by itself, as
    // WaitingErrorKeepsThePictureOut shows; with the chain empty, the refusal can come only from
    // the writer having no movie.
    kwGlobalMessages.clear();
    const std::vector<uint32_t> words = picture(2, 2, 0xFF0000FF);
    writer.writeImage(words.data());
    EXPECT_EQ(takeMessages(), std::vector<std::string>{"E Unable to write image."});
}

}  // namespace
