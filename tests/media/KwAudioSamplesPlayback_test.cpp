// Playback of audio sample buffers: frames converted to the device's rate,
// channels and width with a gain ramp, the ranges of the play operations,
// what they refuse, and the stream that starting opens and the buffer's
// state changes close. Buffers play on mixers of their own whose devices
// record what they are given; no sound device is opened.
#include "KwAudioSamples.h"

#include "FakeAudioDevice.h"
#include "HostSamples.h"
#include "KwAudioMixer.h"
#include "KwAudioSamples_LocalData.h"
#include "KwBufferAudioDevice.h"
#include "KwPlaybackBlock.h"
#include "TestSupport.h"
#include "WaveFileBuilder.h"

#include <Kw/bytebuffer>
#include <Kw/str>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using samplestest::fillSamples;
using samplestest::hostSamples;
using samplestest::sampleValues;

namespace {

// Shows a null status as a text of its own, so that a status that was never set cannot pass for an
// empty message in a comparison.
std::string textOf(const KwStr& status) { return status.isNull() ? "(null)" : status.cStr(); }

// A mixer of its own whose device records into `recorded`. The mixer is
// disabled, so it leaves the device in the layout given here instead of
// configuring it for the buffer that plays. Declare it before the buffers
// that play on it: they close their streams when they go.
struct RecordingMixer {
    // The recorder is configured directly, since the mixer is switched to disabled on the next
    // line and will not do it. Mind the order: KwSampleLayout lists channels before bytes per
    // sample, whereas configure takes the bytes first.
    explicit RecordingMixer(const KwSampleLayout& device) {
        recorder.configure(nullptr, device.bytesPerSample, device.channels, float(device.rate));
        mixer.setDevice(&recorder, false);
    }

    // The mixer and the enabled flag have to be set before startPlayback, which refuses without
    // either. A failed ASSERT leaves only this function, so the caller would carry on without a
    // stream.
    void startPlaying(KwAudioSamples& buffer) {
        buffer.setMixer(&mixer);
        buffer.setPlaybackEnabled(1);
        KwStr status;
        ASSERT_TRUE(buffer.startPlayback(&status)) << textOf(status);
    }

    // The order of these members matters: the recorder keeps a pointer to recorded and the mixer
    // one to the recorder, and members are built from top to bottom and destroyed from bottom to
    // top.
    KwAudioSamples recorded;
    KwBufferAudioDevice recorder{&recorded};
    KwAudioMixer mixer{&recorder};
};

// The end is excluded: indexes(50, 75) gives 25 values, 50 to 74. In a buffer filled this way each
// value is its own frame number, so the recorded values tell directly which frames were played.
std::vector<int64_t> indexes(int first, int end) {
    std::vector<int64_t> values;
    for (int i = first; i < end; ++i) values.push_back(i);
    return values;
}

}  // namespace

TEST(KwAudioSamplesPlayback, PlayConvertsToTheDeviceLayout) {
    struct Case {
        const char* name;
        KwSampleLayout source;
        std::vector<int64_t> values;  // interleaved
        KwSampleLayout device;
        // Both are in frames of the device, not of the source. Device frame 12 at 48000 Hz is 12 *
        // 44100 / 48000 = 11.025 and takes source frame 11; frame 13 gives 11.94 and still takes
        // 11, because the fraction is dropped rather than rounded.
        int start, count;
        // The gain moves by (gainEnd - gainStart) / count a frame and so stops one step before
        // gainEnd: from 0 to 1 over 4 frames it is 0, 0.25, 0.5 and 0.75.
        float gainStart, gainEnd;
        // After the gain, halves go up: -1.5 becomes -1, 1.5 becomes 2 and -0.5 becomes 0. Changes
        // of width truncate toward zero before the gain applies: 100000 / 65536 is 1, which at
        // gain 0.75 is 0.75, rounds to 1 and is queued as 65536 on a 4-byte device.
        std::vector<int64_t> queued;  // interleaved, at the device's width
        // What the device is then written, where the mixer's 16-bit scale
        // changes it (4-byte samples keep only their top half); else queued.
        std::vector<int64_t> heard;
    } cases[] = {
        {"22050 Hz on 44100 Hz: source frames 0, 0, 1, 1", {1, 2, 22050}, {10, 20, 30}, {1, 2, 44100},
         0, 4, 1.0f, 1.0f, {10, 10, 20, 20}, {}},
        {"44100 Hz on 48000 Hz: source frames 0, 0, 1, 2", {1, 2, 44100}, {10, 20, 30, 40}, {1, 2, 48000},
         0, 4, 1.0f, 1.0f, {10, 10, 20, 30}, {}},
        {"44100 Hz on 48000 Hz from device frame 12: source frames 11, 11, 12, 13", {1, 2, 44100},
         indexes(0, 16), {1, 2, 48000}, 12, 4, 1.0f, 1.0f, {11, 11, 12, 13}, {}},
        {"gain ramp 0.0 to 1.0 stops a step short", {1, 2, 48000}, {1000, 1000, 1000, 1000}, {1, 2, 48000},
         0, 4, 0.0f, 1.0f, {0, 250, 500, 750}, {}},
        {"halves round upward", {1, 2, 48000}, {-3, 3, -1}, {1, 2, 48000}, 0, 3, 0.5f, 0.5f, {-1, 2, 0}, {}},
        {"4-byte on a 2-byte device", {1, 4, 48000}, {100000, -100000}, {1, 2, 48000}, 0, 2, 1.0f, 1.0f,
         {1, -1}, {}},
        {"4-byte on a 4-byte device at gain 1 is copied", {1, 4, 48000}, {100000, -1}, {1, 4, 48000}, 0, 2,
         1.0f, 1.0f, {100000, -1}, {65536, 0}},
        {"4-byte on a 4-byte device under a ramp", {1, 4, 48000}, {100000, 100000}, {1, 4, 48000}, 0, 2,
         1.0f, 0.5f, {65536, 65536}, {}},
        {"a 1-byte device gets v / 256", {1, 2, 48000}, {-1, 1000, -1000, 32767}, {1, 1, 48000}, 0, 4, 1.0f,
         1.0f, {0, 3, -3, 127}, {}},
        {"1-byte on a 2-byte device", {1, 1, 48000}, {-128, 1}, {1, 2, 48000}, 0, 2, 1.0f, 1.0f,
         {-32768, 256}, {}},
        {"stereo on mono plays the left channel", {2, 2, 48000}, {1, 2, 3, 4}, {1, 2, 48000}, 0, 2, 1.0f,
         1.0f, {1, 3}, {}},
        {"stereo on mono while converting", {2, 2, 24000}, {1, 2, 3, 4}, {1, 2, 48000}, 0, 4, 1.0f, 1.0f,
         {1, 1, 3, 3}, {}},
        {"mono on stereo plays on both", {1, 2, 48000}, {5, 6}, {2, 2, 48000}, 0, 2, 1.0f, 1.0f,
         {5, 5, 6, 6}, {}},
        {"before the first frame is silence", {1, 2, 48000}, {1, 2, 3}, {1, 2, 48000}, -2, 4, 1.0f, 1.0f,
         {0, 0, 1, 2}, {}},
        {"past the last frame is silence", {1, 2, 48000}, {1, 2, 3}, {1, 2, 48000}, 1, 4, 1.0f, 1.0f,
         {2, 3, 0, 0}, {}},
        // Stored unclipped: the nearest int's low 16 bits, 0x7fffffff and
        // 0x80000000.
        {"gains far beyond 1", {1, 2, 48000}, {1000, -1000}, {1, 2, 48000}, 0, 2, 1e30f, 1e30f, {-1, 0}, {}},
    };
    for (const Case& c : cases) {
        RecordingMixer stage(c.device);
        KwAudioSamples buffer;
        fillSamples(buffer, c.source.channels, c.source.bytesPerSample, c.source.rate, c.values);
        // This is only a view of the buffer's samples. The conversion is checked on its own first,
        // then the same request goes through play, the stream, the mixer and the device, so a
        // failure shows which half is at fault.
        KwSampleSource from{buffer.impl->samples, buffer.frameCount(), c.source};
        std::vector<unsigned char> block;
        ASSERT_TRUE(KwRenderPlaybackBlock(from, c.device, c.start, c.count, c.gainStart, c.gainEnd, &block))
            << c.name;
        EXPECT_EQ(c.queued, sampleValues(std::string(block.begin(), block.end()), c.device.bytesPerSample)) << c.name;

        stage.startPlaying(buffer);
        buffer.play(c.start, c.count, c.gainStart, c.gainEnd);
        // An empty heard list means that the mixer passes the queued values on unchanged. Where it
        // is given, as for 4-byte 100000, the mixer keeps 100000 / 65536 = 1 and writes 65536.
        EXPECT_EQ(c.heard.empty() ? c.queued : c.heard, sampleValues(stage.recorded)) << c.name;
    }
}

// The source ends at its frame count, not at the end of its block: the
// frames behind the count are silence however loud they are.
TEST(KwAudioSamplesPlayback, FramesFromTheCountOnAreSilence) {
    // The block holds 8 frames while the source below declares 4, so the values 5 to 8 would show
    // up if the end of the block were taken as the limit. The source points into this string,
    // which therefore has to outlive it.
    const std::string block = hostSamples({1, 2, 3, 4, 5, 6, 7, 8}, 2);
    const KwSampleSource source{reinterpret_cast<const unsigned char*>(block.data()), 4, {1, 2, 48000}};
    struct Case {
        const char* name;
        int deviceRate, start, count;
        // At twice the rate, device frames 4 to 9 fall on source frames 2, 2, 3, 3, 4 and 4; the
        // last two lie at the count and give silence.
        std::vector<int64_t> queued;
    } cases[] = {
        {"the same rate", 48000, 2, 4, {3, 4, 0, 0}},
        {"a device twice as fast", 96000, 4, 6, {3, 3, 4, 4, 0, 0}},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> out;
        ASSERT_TRUE(KwRenderPlaybackBlock(source, {1, 2, c.deviceRate}, c.start, c.count, 1.0f, 1.0f, &out))
            << c.name;
        EXPECT_EQ(c.queued, sampleValues(std::string(out.begin(), out.end()), 2)) << c.name;
    }
}

TEST(KwAudioSamplesPlayback, RangesInFramesVideoFramesAndSeconds) {
    std::vector<int64_t> eachThrice;
    for (int i = 0; i < 100; ++i) eachThrice.insert(eachThrice.end(), {i, i, i});
    struct Case {
        const char* name;
        int deviceRate;
        // Unlike play, playFrames cuts its range at the end of the buffer, so 20 frames from 90
        // record 10 values and no silence. Video frames count from 1: frame 2 starts at (2 - 1) *
        // 100 / 10 = 10, and two of them reach up to frame 30.
        std::function<void(KwAudioSamples&)> play;
        // For playSeconds with gains, 0.03125 s at 100 Hz is 3.125 and gives 3 frames; 50, 51 and
        // 52 at 0, 1/3 and 2/3 are 0, 17 and 34.67, which rounds to 35.
        std::vector<int64_t> heard;  // the buffer holds its frames' indexes
    } cases[] = {
        {"playFrames", 100, [](KwAudioSamples& b) { b.playFrames(10, 3); }, {10, 11, 12}},
        {"playFrames is clipped to the end", 100, [](KwAudioSamples& b) { b.playFrames(90, 20); }, indexes(90, 100)},
        {"playFrames past the end", 100, [](KwAudioSamples& b) { b.playFrames(100, 5); }, {}},
        {"playFrames of no frames", 100, [](KwAudioSamples& b) { b.playFrames(5, 0); }, {}},
        {"playFrames on a faster device", 200, [](KwAudioSamples& b) { b.playFrames(10, 3); },
         {10, 10, 11, 11, 12, 12}},
        {"playAll", 100, [](KwAudioSamples& b) { b.playAll(); }, indexes(0, 100)},
        {"playAll on a faster device", 300, [](KwAudioSamples& b) { b.playAll(); }, eachThrice},
        // Video frames of 10 frames at video rate 10.
        {"playVideoFrames", 100, [](KwAudioSamples& b) { b.playVideoFrames(2, 2); }, indexes(10, 30)},
        {"playVideoFrames of no frames", 100, [](KwAudioSamples& b) { b.playVideoFrames(2, 0); }, {}},
        {"playSeconds", 100, [](KwAudioSamples& b) { b.playSeconds(0.5f, 0.25f, 1.0f, 1.0f); }, indexes(50, 75)},
        {"playSeconds with its gains", 100, [](KwAudioSamples& b) { b.playSeconds(0.5f, 0.03125f, 0.0f, 1.0f); },
         {0, 17, 35}},  // 50, 51 and 52 at gains 0, 1/3 and 2/3
        {"playSeconds with a negative start", 100,
         [](KwAudioSamples& b) { b.playSeconds(-0.5f, 0.25f, 1.0f, 1.0f); }, {}},
        {"playSeconds with a negative duration", 100,
         [](KwAudioSamples& b) { b.playSeconds(0.5f, -0.25f, 1.0f, 1.0f); }, {}},
    };
    for (const Case& c : cases) {
        RecordingMixer stage({1, 2, c.deviceRate});
        KwAudioSamples buffer;
        fillSamples(buffer, 1, 2, 100, indexes(0, 100));
        // At 100 Hz this rate makes one video frame exactly 10 sample frames long, which keeps the
        // expected ranges whole.
        buffer.setVideoFrameRate(10.0f);
        stage.startPlaying(buffer);
        c.play(buffer);
        EXPECT_EQ(c.heard, sampleValues(stage.recorded)) << c.name;
    }
}

// Rates that leave no position to play, positions beyond an int and blocks
// beyond what a stream can queue: nothing reaches the device.
TEST(KwAudioSamplesPlayback, QueuesNothingWhereTheArithmeticFails) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        // A float here, where KwSampleLayout has an integer rate, so that 0.5 and a value that is
        // not a number can be given to the device. That is why these cases use the fake device
        // instead of RecordingMixer.
        float deviceRate;
        int deviceChannels;
        int bufferRate;
        float videoRate;
        // The sizes are chosen to overflow: INT_MAX / 2 frames of 2 channels and 2 bytes are about
        // 4.3 billion bytes, and near INT_MAX video frames at 800 device frames each lie far
        // beyond an int.
        std::function<void(KwAudioSamples&)> play;
    } cases[] = {
        {"play on an unconfigured device", 0.0f, 1, 48000, 60.0f,
         [](KwAudioSamples& b) { b.play(0, 4, 1.0f, 1.0f); }},
        {"play on a device below 1 Hz", 0.5f, 1, 48000, 60.0f, [](KwAudioSamples& b) { b.play(0, 4, 0.5f, 1.0f); }},
        {"play on a device of no number of Hz", nan, 1, 48000, 60.0f,
         [](KwAudioSamples& b) { b.play(0, 4, 1.0f, 1.0f); }},
        {"play of a block beyond 2^31 - 1 bytes", 48000.0f, 2, 48000, 60.0f,
         [](KwAudioSamples& b) { b.play(0, INT_MAX / 2, 1.0f, 1.0f); }},
        {"playFrames of a buffer without a rate", 48000.0f, 1, 0, 60.0f,
         [](KwAudioSamples& b) { b.playFrames(0, 4); }},
        {"playAll of a buffer without a rate", 48000.0f, 1, 0, 60.0f, [](KwAudioSamples& b) { b.playAll(); }},
        {"playVideoFrames without a video rate", 48000.0f, 1, 48000, 0.0f,
         [](KwAudioSamples& b) { b.playVideoFrames(1, 2); }},
        {"playVideoFrames beyond an int of device frames", 48000.0f, 1, 48000, 60.0f,
         [](KwAudioSamples& b) { b.playVideoFrames(INT_MAX - 10, 5); }},
        {"playSeconds beyond an int of device frames", 48000.0f, 1, 48000, 60.0f,
         [](KwAudioSamples& b) { b.playSeconds(1e30f, 1.0f, 1.0f, 1.0f); }},
        {"playSeconds of no number of seconds", 48000.0f, 1, 48000, 60.0f,
         [nan](KwAudioSamples& b) { b.playSeconds(0.0f, nan, 1.0f, 1.0f); }},
    };
    for (const Case& c : cases) {
        FakeAudioDevice device;
        device.setLayout(2, c.deviceChannels, c.deviceRate);
        KwAudioMixer mixer(&device);
        // Disabling the mixer keeps the odd layout in place, as starting a stream would otherwise
        // configure the device for the buffer.
        mixer.setDevice(&device, false);
        KwAudioSamples buffer;
        fillSamples(buffer, 1, 2, c.bufferRate, {1, 2, 3, 4});
        buffer.setVideoFrameRate(c.videoRate);
        buffer.setMixer(&mixer);
        buffer.setPlaybackEnabled(1);
        // Starting has to succeed even with these rates. Otherwise the empty list of writes would
        // only show that there was no stream, not that the play call gave up.
        ASSERT_TRUE(buffer.startPlayback(nullptr)) << c.name;
        c.play(buffer);
        EXPECT_TRUE(device.writes.empty()) << c.name;
    }
}

TEST(KwAudioSamplesPlayback, NothingIsQueuedWithoutAStream) {
    RecordingMixer stage({1, 2, 100});
    KwAudioSamples buffer;
    fillSamples(buffer, 1, 2, 100, indexes(0, 100));
    // The mixer is set but playback is neither enabled nor started, so the buffer has no stream to
    // queue on, and each play call has to return without doing anything.
    buffer.setMixer(&stage.mixer);
    buffer.play(0, 4, 1.0f, 1.0f);
    buffer.playAll();
    buffer.playSeconds(0.0f, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(0, stage.recorded.frameCount());
}

// Playback on a mixer that configures and opens its device for the streams.
class KwAudioSamplesStartTest : public testing::Test {
protected:
    // Leaves the buffer ready but not started, so that each test decides itself when the stream
    // opens.
    void SetUp() override {
        fillSamples(buffer, 1, 2, 48000, {1, 2, 3});
        buffer.setMixer(&mixer);
        buffer.setPlaybackEnabled(1);
    }

    // The buffer is declared last and so destroyed first: it closes its stream while the mixer and
    // the device still exist.
    FakeAudioDevice device;
    KwAudioMixer mixer{&device};
    KwAudioSamples buffer;
};

TEST_F(KwAudioSamplesStartTest, StartingOpensAStreamForTheBuffersLayout) {
    // Text that is already in the status must not be mistaken for a refusal by the device; success
    // is told by the return value.
    KwStr status = "a text left from before";
    EXPECT_TRUE(buffer.startPlayback(&status));
    EXPECT_TRUE(buffer.isPlaying());
    EXPECT_EQ(0, buffer.mixerStream());
    EXPECT_TRUE(device.outputOpen);
    ASSERT_EQ(1u, device.configurations.size());
    EXPECT_EQ(2, device.configurations[0].bytesPerSample);
    EXPECT_EQ(1, device.configurations[0].channels);
    EXPECT_EQ(48000.0f, device.configurations[0].rate);

    // Starting again closes the old stream (the device with it) first.
    EXPECT_TRUE(buffer.startPlayback(nullptr));
    // The id is 0 again because the first slot was free by then. Had the new stream been opened
    // before the old one was closed, it would have got id 1 and the output would have stayed open
    // throughout.
    EXPECT_EQ(0, buffer.mixerStream());
    EXPECT_EQ(1, device.closes);
    EXPECT_EQ(2, device.opens);
}

TEST(KwAudioSamplesPlayback, StartRefusalsSayWhyAndLeaveNoStream) {
    struct Case {
        const char* name;
        bool enabled, withSamples, withMixer;
        const char* deviceRefusal;  // null: the device accepts
        bool playingBefore;         // started while enabled, then disabled
        const char* status;
    } cases[] = {
        {"playback disabled", false, true, true, nullptr, false, "Audio port not enabled."},
        {"no samples", true, false, true, nullptr, false, "No audio samples."},
        {"the device refuses", true, true, true, "Device says no.", false, "Device says no."},
        {"no mixer", true, true, false, nullptr, false, "Audio mixer does not exist."},
        {"disabled while playing", false, true, true, nullptr, true, "Audio port not enabled."},
    };
    for (const Case& c : cases) {
        FakeAudioDevice device;
        KwAudioMixer mixer(&device);
        KwAudioSamples buffer;
        if (c.withSamples) fillSamples(buffer, 1, 2, 48000, {1, 2, 3});
        buffer.setMixer(&mixer);
        // Gives the buffer an open stream before playback is disabled. The refused start that
        // follows must close it too, which the checks for id -1 and a closed output confirm.
        if (c.playingBefore) {
            buffer.setPlaybackEnabled(1);
            ASSERT_TRUE(buffer.startPlayback(nullptr)) << c.name;
        }
        buffer.setPlaybackEnabled(c.enabled);
        // Set a second time because the start above needs a mixer, while the case without one has
        // to lose it just before the start under test.
        buffer.setMixer(c.withMixer ? &mixer : nullptr);
        // Made to fail only now, so that an earlier start is not affected.
        if (c.deviceRefusal) device.failConfigure = c.deviceRefusal;

        KwStr status;
        EXPECT_FALSE(buffer.startPlayback(&status)) << c.name;
        EXPECT_EQ(c.status, textOf(status)) << c.name;
        EXPECT_FALSE(buffer.isPlaying()) << c.name;
        EXPECT_EQ(-1, buffer.mixerStream()) << c.name;
        EXPECT_FALSE(device.outputOpen) << c.name;
        // A refusal must work the same way when the caller passes no place for the reason.
        EXPECT_FALSE(buffer.startPlayback(nullptr)) << c.name;
    }
}

// One call brings the stream in line with the enabled flag: it opens a missing stream, leaves an
// open one alone and closes it once playback is disabled. The result tells whether the buffer
// plays afterwards.
TEST_F(KwAudioSamplesStartTest, UpdateKeepsStartsOrStops) {
    KwStr status;
    EXPECT_TRUE(buffer.updatePlayback(&status));
    EXPECT_TRUE(buffer.isPlaying());
    EXPECT_TRUE(buffer.updatePlayback(nullptr));
    EXPECT_EQ(1, device.opens);  // the stream that was open is kept
    buffer.setPlaybackEnabled(0);
    EXPECT_FALSE(buffer.updatePlayback(&status));
    EXPECT_FALSE(buffer.isPlaying());
    EXPECT_FALSE(device.outputOpen);
    // Stopping because playback is disabled is no error here, so no text is set, whereas
    // startPlayback reports "Audio port not enabled." in the same state.
    EXPECT_TRUE(status.isNull());
}

TEST_F(KwAudioSamplesStartTest, StateChangesCloseTheStream) {
    testsupport::TempDir dir;
    std::string wave = wavetest::pcmWave(1, 8000, 16, {1, 2, 3});
    std::string path = dir.file("tone.wav");
    testsupport::writeFile(path, wave);
    struct Case {
        const char* name;
        // The change receives the owning pointer rather than the buffer, so that the destruction
        // case can reset it.
        std::function<void(std::unique_ptr<KwAudioSamples>&)> change;
    } cases[] = {
        {"stopPlayback", [](std::unique_ptr<KwAudioSamples>& b) { b->stopPlayback(); }},
        {"updatePlayback with playback disabled",
         [](std::unique_ptr<KwAudioSamples>& b) {
             b->setPlaybackEnabled(0);
             b->updatePlayback(nullptr);
         }},
        {"load", [&](std::unique_ptr<KwAudioSamples>& b) { EXPECT_TRUE(b->load(path.c_str())); }},
        {"loadFromBuffer",
         [&](std::unique_ptr<KwAudioSamples>& b) {
             // The range points straight into wave, which is declared outside the loop and stays
             // alive and unchanged for the whole test.
             KwByteBuffer bytes = {&wave[0], &wave[0] + wave.size()};
             EXPECT_TRUE(b->loadFromBuffer(bytes));
         }},
        {"assignment", [](std::unique_ptr<KwAudioSamples>& b) { *b = KwAudioSamples(); }},
        {"destruction", [](std::unique_ptr<KwAudioSamples>& b) { b.reset(); }},
    };
    for (const Case& c : cases) {
        // Each case has its own device and mixer, so an output that one case failed to close
        // cannot influence the next.
        FakeAudioDevice own;
        KwAudioMixer ownMixer(&own);
        auto playing = std::make_unique<KwAudioSamples>();
        fillSamples(*playing, 1, 2, 48000, {1, 2, 3});
        playing->setMixer(&ownMixer);
        playing->setPlaybackEnabled(1);
        ASSERT_TRUE(playing->startPlayback(nullptr)) << c.name;
        // Without this check a stream that never opened would look just like one that was closed.
        ASSERT_TRUE(own.outputOpen) << c.name;
        c.change(playing);
        EXPECT_FALSE(own.outputOpen) << c.name;
        // The pointer is null after the destruction case, where only the device can still show
        // that the stream was closed.
        if (playing) {
            EXPECT_FALSE(playing->isPlaying()) << c.name;
        }
    }
}

TEST_F(KwAudioSamplesStartTest, StreamStateIsTheMixers) {
    buffer.startPlayback(nullptr);
    std::ostringstream expected, printed;
    // Comparing with the mixer's own dump keeps this test independent of the details of that text.
    // The check for the heading at position 0 below makes sure that the two are not merely both
    // empty.
    mixer.dump(expected);
    buffer.printStreamState(printed);
    EXPECT_EQ(expected.str(), printed.str());
    EXPECT_EQ(0u, printed.str().find("mixer stream states:\n"));

    buffer.setMixer(nullptr);
    std::ostringstream without;
    buffer.printStreamState(without);
    EXPECT_EQ("audio samples stream state: mixer does not exist\n", without.str());
}

// Video frame 1 is device frame 0, and each further one adds 48000 / 25 = 1920, so 3 gives 3840
// and 0 gives -1920. Results beyond an int are held at its limits instead of wrapping. No stream
// is opened, so the mixer does not replace the layout set here.
TEST(KwAudioSamplesPlayback, VideoFrameToDeviceFrame) {
    FakeAudioDevice device;
    device.setLayout(2, 1, 48000.0f);
    KwAudioMixer mixer(&device);
    KwAudioSamples buffer;
    buffer.setVideoFrameRate(25.0f);
    buffer.setMixer(&mixer);
    struct Case {
        int videoFrame, deviceFrame;
    } cases[] = {{1, 0}, {2, 1920}, {3, 3840}, {0, -1920}, {INT_MAX, INT_MAX}, {INT_MIN, INT_MIN}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.deviceFrame, buffer.impl->videoFrameToDeviceFrame(c.videoFrame)) << c.videoFrame;
    }
    // Without a mixer there is no device rate to convert to, and the result is 0.
    buffer.setMixer(nullptr);
    EXPECT_EQ(0, buffer.impl->videoFrameToDeviceFrame(3));
}

// With a mixer that configures its device, a buffer device records exactly
// what a buffer plays: the mixer gives it the buffer's layout.
TEST(KwAudioSamplesPlayback, ABufferDeviceRecordsWhatIsPlayed) {
    KwAudioSamples recorded;
    KwBufferAudioDevice recorder(&recorded);
    // The mixer stays enabled here, unlike in RecordingMixer, so starting configures the recorder,
    // and recorded takes on the buffer's layout before anything is played.
    KwAudioMixer mixer(&recorder);
    KwAudioSamples buffer;
    // 1-byte samples reach the device unsigned and are recorded signed.
    fillSamples(buffer, 2, 1, 8000, {-128, 127, 0, -1, 5, -5});
    buffer.setMixer(&mixer);
    buffer.setPlaybackEnabled(1);
    ASSERT_TRUE(buffer.startPlayback(nullptr));
    EXPECT_TRUE(recorder.isOpen(2));
    EXPECT_EQ(8000, recorded.sampleRate());
    EXPECT_EQ(2, recorded.channels());
    EXPECT_EQ(1, recorded.bytesPerSample());
    buffer.playAll();
    // The samples come back exactly: the mixer's 16-bit scale multiplies 1-byte values by 256 and
    // divides them by 256 again, which loses nothing for a single stream at gain 1.
    EXPECT_EQ(sampleValues(buffer), sampleValues(recorded));

    // Stopping closes the output, so the next recording starts at frame 0.
    buffer.stopPlayback();
    EXPECT_FALSE(recorder.isOpen(2));
    ASSERT_TRUE(buffer.startPlayback(nullptr));
    buffer.playFrames(2, 1);
    // Only frame 0 is new: playFrames(2, 1) plays the third frame, 5 and -5, over the old first
    // one. The other two frames are left from the first recording, since opening the output again
    // goes back to the start without clearing the buffer.
    EXPECT_EQ((std::vector<int64_t>{5, -5, 0, -1, 5, -5}), sampleValues(recorded));
}
