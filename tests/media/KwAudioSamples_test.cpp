// The audio sample buffer: its layout and video-frame arithmetic, editing of
// frames (also from its own data), copies, the mixer stream it closes, WAVE
// and AIFF files loaded, saved and refused, Broadcast Wave timecodes, and the
// mixer that the first buffer of a fresh process brings up.
#include "KwAudioSamples.h"

#include "FakeAudioDevice.h"
#include "HostSamples.h"
#include "KwAlsaAudioDevice.h"
#include "KwAudioMixer.h"
#include "KwAudioSamples_LocalData.h"
#include "KwOSSAudioDevice.h"
#include "MessageTexts.h"
#include "TestSupport.h"
#include "WaveFileBuilder.h"

#include <Kw/bytebuffer>
#include <Kw/messages>
#include <Kw/str>
#include <Kw/timecode>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using samplestest::hostSamples;
using samplestest::rawBytes;
using testsupport::TempDir;

namespace {

// Values climb by one from the start value, so each sample tells where it came from: ramp(50, 10)
// is just what positions 10 to 59 of ramp(100) hold. Past 32767 the cast wraps, so the long ramps
// repeat after 65536 values.
std::vector<int16_t> ramp(int count, int from = 0) {
    std::vector<int16_t> values(count);
    for (int i = 0; i < count; ++i) values[i] = static_cast<int16_t>(from + i);
    return values;
}

// 16-bit samples at rate, channels interleaved in values.
void fill16(KwAudioSamples& buffer, const std::vector<int16_t>& values, int channels = 1, int rate = 48000) {
    // The layout goes in before the samples because setSamples counts in frames: channels and
    // width decide how many bytes it copies. The division drops values that do not fill a last
    // frame, so callers pass a multiple of channels.
    buffer.setChannels(channels);
    buffer.setBytesPerSample(2);
    buffer.setSampleRate(rate);
    buffer.setSamples(values.data(), static_cast<int>(values.size()) / channels);
}

// Reads the contents back through copyFrames, with the channels still interleaved. The buffer must
// hold 16-bit samples; byteSize() / 2 then counts the values of all channels together, which sizes
// the vector for frameCount() whole frames.
std::vector<int16_t> samples16(const KwAudioSamples& buffer) {
    std::vector<int16_t> values(buffer.byteSize() / 2);
    buffer.copyFrames(values.data(), buffer.frameCount(), 0);
    return values;
}

// AIFF numbers are stored with the most significant byte first. The braces build the string from a
// list of characters, so zero bytes stay in it: be32(18) is 00 00 00 12 in hex, four bytes long.
std::string be32(uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }
std::string be16(uint16_t v) { return std::string{char(v >> 8), char(v)}; }

// An integral rate as the 80-bit extended number of an AIFF "COMM" chunk.
std::string extendedRate(uint32_t rate) {
    // The loop walks down to the highest set bit. The rate must not be 0, since no bit would then
    // stop it and the shift count would turn negative.
    int exponent = 31;
    while (!(rate >> exponent)) --exponent;
    // The extended format stores its leading 1 bit explicitly, so the highest set bit moves to bit
    // 63. For 8000 that bit is number 12: the exponent field is 16383 + 12 = 0x400B and the
    // mantissa starts with the byte 0xFA, followed by zeros.
    uint64_t mantissa = uint64_t(rate) << (63 - exponent);
    std::string bytes = be16(uint16_t(16383 + exponent));
    for (int i = 7; i >= 0; --i) bytes += char(mantissa >> (8 * i));
    return bytes;
}

// An AIFF file whose "COMM" chunk declares `frames` whatever "SSND" holds.
std::string aiffDeclaring(int channels, uint32_t frames, int bits, uint32_t rate, const std::string& data) {
    // The 18 bytes are 2 for the channels, 4 for the frame count, 2 for the bits and 10 for the
    // extended rate.
    std::string comm = "COMM" + be32(18) + be16(uint16_t(channels)) + be32(frames) + be16(uint16_t(bits)) +
                       extendedRate(rate);
    // The size covers the two zero words, offset and block size, as well as the data. No pad byte
    // is added, so the data should have an even length, as the 20 and 48 bytes used below do.
    std::string ssnd = "SSND" + be32(uint32_t(8 + data.size())) + be32(0) + be32(0) + data;
    std::string form = "AIFF" + comm + ssnd;
    // The size of the outer chunk counts from "AIFF" onwards and leaves out "FORM" and the size
    // field itself.
    return "FORM" + be32(uint32_t(form.size())) + form;
}

// Gives an empty string when nothing was reported, so it can be streamed into a failure text
// whether or not a message exists.
std::string newestMessage() {
    return kwGlobalMessages.hasMessages() ? kwGlobalMessages.newest()->text().cStr() : "";
}

// The message list is global to the process. Clearing it on both sides keeps a message of one test
// from being taken for that of the next, which would upset newestMessage() and the hasError()
// checks.
class KwAudioSamplesTest : public testing::Test {
protected:
    void SetUp() override { kwGlobalMessages.clear(); }
    void TearDown() override { kwGlobalMessages.clear(); }
};

}  // namespace

TEST_F(KwAudioSamplesTest, NewBufferIsEmpty) {
    KwAudioSamples buffer;
    EXPECT_EQ(403487u, buffer.tag);
    ASSERT_NE(nullptr, buffer.impl);
    EXPECT_EQ(625343u, buffer.impl->tag);
    EXPECT_EQ(0, buffer.channels());
    EXPECT_EQ(0, buffer.bytesPerSample());
    EXPECT_EQ(0, buffer.frameCount());
    EXPECT_EQ(0, buffer.sampleRate());
    EXPECT_EQ(60.0f, buffer.videoFrameRate());
    EXPECT_EQ(0, buffer.playbackEnabled());
    EXPECT_FALSE(buffer.hasBroadcastInfo());
    EXPECT_EQ(-1, buffer.mixerStream());
    EXPECT_EQ(KwAudioMixer::instance(), buffer.mixer());
    // A buffer that was never filled has no block at all. That differs from one set to zero
    // frames, or copied from an unfilled one, which holds a block of no bytes.
    EXPECT_EQ(nullptr, buffer.impl->samples);
    EXPECT_EQ(0, buffer.byteSize());
    // Without a rate there are no video frames (and no undefined conversion).
    EXPECT_EQ(0, buffer.videoFrameCount());
}

TEST_F(KwAudioSamplesTest, SettingsAreStored) {
    // The order of these three matters: locals are destroyed in reverse, so the buffer goes before
    // the mixer it points to, and the mixer before its device.
    FakeAudioDevice device;
    KwAudioMixer other(&device);
    KwAudioSamples buffer;
    buffer.setVideoFrameRate(29.97f);
    buffer.setPlaybackEnabled(1);
    buffer.setMixer(&other);
    buffer.setMixerStream(7);
    EXPECT_EQ(29.97f, buffer.videoFrameRate());
    EXPECT_EQ(1, buffer.playbackEnabled());
    EXPECT_EQ(&other, buffer.mixer());
    EXPECT_EQ(7, buffer.mixerStream());
    // No stream 7 was ever opened on this mixer. Clearing the number also leaves the destructor,
    // which closes a buffer's stream, with none to close.
    buffer.clearMixerStream();
    EXPECT_EQ(-1, buffer.mixerStream());
}

TEST_F(KwAudioSamplesTest, LayoutArithmetic) {
    // Bytes per second are rate * channels * width, so 96000 * 6 * 4 = 2304000. A started video
    // frame counts as a whole one: 1000 samples at 96000 Hz are a quarter of a frame at 24 fps and
    // give 1, and 48000 samples at 29.97 fps give 30.
    struct Case {
        int frames, channels, width, rate;
        float videoRate;
        long byteSize;
        int bytesPerSecond, videoFrames;
    } cases[] = {
        {44100, 2, 2, 44100, 25, 176400, 176400, 25},
        {44101, 2, 2, 44100, 25, 176404, 176400, 26},  // one frame into the 26th
        {48000, 1, 1, 48000, 29.97f, 48000, 48000, 30},
        {1000, 6, 4, 96000, 24, 24000, 2304000, 1},
        {0, 2, 2, 44100, 25, 0, 176400, 0},
    };
    for (const Case& c : cases) {
        KwAudioSamples buffer;
        buffer.setChannels(c.channels);
        buffer.setBytesPerSample(c.width);
        buffer.setSampleRate(c.rate);
        buffer.setVideoFrameRate(c.videoRate);
        // The layout is complete before the resize, which counts in frames and needs the frame
        // size to know how many bytes to provide.
        buffer.resize(c.frames);
        EXPECT_EQ(c.frames, buffer.frameCount()) << c.frames;
        EXPECT_EQ(c.byteSize, buffer.byteSize()) << c.frames;
        EXPECT_EQ(c.bytesPerSecond, buffer.bytesPerSecond()) << c.frames;
        EXPECT_EQ(c.videoFrames, buffer.videoFrameCount()) << c.frames;
    }
}

TEST_F(KwAudioSamplesTest, VideoFramePositions) {
    // Video frames count from 1, so the first sample of frame n is (n - 1) * rate / videoRate, cut
    // to an integer. At 48000 Hz and 25 fps a video frame is 1920 samples: frame 3 starts at 3840,
    // and frame 0 gives -1920 instead of being clamped.
    struct Case {
        int rate;
        float videoRate;
        int videoFrame, sample;
    } cases[] = {
        {48000, 25, 1, 0},     {48000, 25, 3, 3840},    {48000, 25, 0, -1920},
        {44100, 29.97f, 2, 1471},  // 1471.47 truncated
        {44100, 29.97f, 31, 44144},
        {44100, 24, 2, 1837},  // 1837.5 truncated
    };
    for (const Case& c : cases) {
        KwAudioSamples buffer;
        buffer.setSampleRate(c.rate);
        buffer.setVideoFrameRate(c.videoRate);
        EXPECT_EQ(c.sample, buffer.sampleAtVideoFrame(c.videoFrame)) << c.rate << " " << c.videoFrame;
    }
    KwAudioSamples buffer;
    buffer.setSampleRate(48000);
    buffer.setVideoFrameRate(25);
    // This variant takes and returns fractions: position 2.5 lies one and a half video frames
    // after the start, 1.5 * 1920 = 2880.
    EXPECT_EQ(0.0f, buffer.samplePositionAtVideoFrame(1));
    EXPECT_EQ(2880.0f, buffer.samplePositionAtVideoFrame(2.5f));
}

TEST_F(KwAudioSamplesTest, SampleValueOnSixteenBitScale) {
    // Each width is first brought to the 16-bit range and then divided by 32768. 8-bit values are
    // multiplied by 256, so 127 becomes 32512 / 32768 and stays short of 1; 32-bit values are
    // divided by 65536 as integers, which loses their lower half.
    struct Case {
        int width;
        int64_t stored;
        float value;
    } cases[] = {
        {1, -128, -1.0f},
        {1, 127, 127 * 256 / 32768.0f},
        {1, 0, 0.0f},
        {2, 16384, 0.5f},
        {2, -32768, -1.0f},
        {2, 32767, 32767 / 32768.0f},
        {4, 65535, 0.0f},  // 65535 / 65536 truncates to 0
        {4, -65535, 0.0f},  // toward zero, not down
        {4, -65536, -1 / 32768.0f},
        {4, INT32_MAX, 32767 / 32768.0f},
        {4, INT32_MIN, -1.0f},
    };
    for (const Case& c : cases) {
        KwAudioSamples buffer;
        buffer.setChannels(1);
        buffer.setBytesPerSample(c.width);
        buffer.setSamples(hostSamples({c.stored}, c.width).data(), 1);
        EXPECT_EQ(c.value, buffer.sampleValue(0, 0)) << c.width << " " << c.stored;
    }

    // A width of 3 can be stored, but sampleValue has no scale for it and answers 0 whatever the
    // bytes hold.
    KwAudioSamples threeBytes;
    threeBytes.setChannels(1);
    threeBytes.setBytesPerSample(3);
    threeBytes.setSamples("\x01\x02\x03", 1);
    EXPECT_EQ(0.0f, threeBytes.sampleValue(0, 0));
}

TEST_F(KwAudioSamplesTest, SampleValueAddressesFrameAndChannel) {
    KwAudioSamples buffer;
    // Four values in two channels are two frames. The value for a frame and channel sits at frame
    // * channels + channel, so frame 1, channel 0 is the third value, 300.
    fill16(buffer, {100, 200, 300, 400}, 2);
    EXPECT_EQ(100 / 32768.0f, buffer.sampleValue(0, 0));
    EXPECT_EQ(200 / 32768.0f, buffer.sampleValue(0, 1));
    EXPECT_EQ(300 / 32768.0f, buffer.sampleValue(1, 0));
    EXPECT_EQ(400 / 32768.0f, buffer.sampleValue(1, 1));
}

TEST_F(KwAudioSamplesTest, SetSamplesCopiesTheGivenFrames) {
    std::vector<int16_t> source = ramp(2 * 44100);
    KwAudioSamples buffer;
    fill16(buffer, source, 2, 44100);
    EXPECT_EQ(44100, buffer.frameCount());
    EXPECT_EQ(176400, buffer.byteSize());
    EXPECT_EQ(176400, buffer.bytesPerSecond());
    // Changing the source after the call shows whether the buffer took a copy: had it kept the
    // pointer, its first sample would now read 999.
    source[0] = 999;
    std::vector<int16_t> held = samples16(buffer);
    EXPECT_EQ(0, held[0]);
    EXPECT_EQ(ramp(2 * 44100, 0), held);
}

TEST_F(KwAudioSamplesTest, SetSamplesOfNoFramesLeavesAPresentEmptyBlock) {
    KwAudioSamples buffer;
    fill16(buffer, ramp(10));
    // A null source is accepted here because no frames are to be read from it. The earlier ten
    // frames are gone afterwards, yet the block pointer is not null.
    buffer.setSamples(nullptr, 0);
    EXPECT_EQ(0, buffer.frameCount());
    EXPECT_EQ(0, buffer.byteSize());
    EXPECT_NE(nullptr, buffer.impl->samples);
}

TEST_F(KwAudioSamplesTest, SetSamplesAcceptsItsOwnData) {
    KwAudioSamples buffer;
    fill16(buffer, ramp(100));
    // The block is addressed in bytes, so ten 16-bit mono frames are 2 * 10. The source lies
    // inside the block being replaced: releasing that block before the copy is made would read
    // freed memory.
    buffer.setSamples(buffer.impl->samples + 2 * 10, 50);
    EXPECT_EQ(ramp(50, 10), samples16(buffer));
    // Now the source is the very start of the held block, which already contains 10 to 59, so the
    // contents must come out the same.
    buffer.setSamples(buffer.impl->samples, 50);
    EXPECT_EQ(ramp(50, 10), samples16(buffer));
}

TEST_F(KwAudioSamplesTest, CopyFramesFromTheMiddle) {
    KwAudioSamples buffer;
    fill16(buffer, ramp(20), 2);
    int16_t out[6] = {};
    // Three stereo frames from frame 5 are the six values at positions 10 to 15. Both count and
    // start are in frames, not in single samples.
    buffer.copyFrames(out, 3, 5);
    EXPECT_EQ(ramp(6, 10), std::vector<int16_t>(out, out + 6));
}

TEST_F(KwAudioSamplesTest, WriteFramesOverwritesOrGrows) {
    // The length afterwards is the larger of 100 and first + count: a write inside the buffer
    // never shortens it, and one from 95 to 104 makes it 105.
    struct Case {
        const char* what;
        int first, count, frames;
    } cases[] = {
        {"inside", 20, 10, 100},
        {"up to the end", 90, 10, 100},
        {"across the end", 95, 10, 105},
        {"past the end", 110, 5, 115},
    };
    for (const Case& c : cases) {
        KwAudioSamples buffer;
        fill16(buffer, ramp(100));
        std::vector<int16_t> written = ramp(c.count, 1000);
        buffer.writeFrames(written.data(), c.count, c.first);
        EXPECT_EQ(c.frames, buffer.frameCount()) << c.what;
        // Frames skipped past the old end are silence.
        std::vector<int16_t> expected = ramp(100);
        expected.resize(c.frames, 0);
        // In the last case this leaves frames 100 to 109 at zero and puts 1000 to 1004 into frames
        // 110 to 114.
        std::copy(written.begin(), written.end(), expected.begin() + c.first);
        EXPECT_EQ(expected, samples16(buffer)) << c.what;
    }

    // A buffer without a block can be written to as well, once channels and width are set. The
    // write at frame 0 makes it grow from nothing to five frames.
    KwAudioSamples empty;
    empty.setChannels(1);
    empty.setBytesPerSample(2);
    std::vector<int16_t> five = ramp(5, 7);
    empty.writeFrames(five.data(), 5, 0);
    EXPECT_EQ(five, samples16(empty));
}

TEST_F(KwAudioSamplesTest, WriteFramesAcceptsItsOwnData) {
    KwAudioSamples growing;
    fill16(growing, ramp(100));
    // The write ends at frame 104, so the buffer has to grow while the source still points into
    // its old block. That block must stay alive until the ten frames have been copied.
    growing.writeFrames(growing.impl->samples, 10, 95);
    std::vector<int16_t> expected = ramp(95);
    for (int16_t v : ramp(10)) expected.push_back(v);
    EXPECT_EQ(expected, samples16(growing));

    KwAudioSamples overlapping;
    fill16(overlapping, ramp(20));
    // Here nothing grows, but source frames 0 to 9 and target frames 5 to 14 overlap. Copying
    // forwards one by one would read frames already overwritten: frame 10 would get 0, just
    // written to frame 5, instead of 5.
    overlapping.writeFrames(overlapping.impl->samples, 10, 5);
    expected = ramp(5);
    for (int16_t v : ramp(10)) expected.push_back(v);
    for (int16_t v : ramp(5, 15)) expected.push_back(v);
    EXPECT_EQ(expected, samples16(overlapping));
}

// A layout change keeps the bytes: the frames are what they hold in the new
// layout, and copies, writes and resizes stay within them.
TEST_F(KwAudioSamplesTest, LayoutChangeKeepsTheBytesAsWholeFrames) {
    // The 1000 frames are 2000 bytes, and the new count is 2000 divided by the new frame size,
    // rounded down: two channels of 2 bytes give 500, six channels give 2000 / 12 = 166. A layout
    // whose channels or width are not positive has no frames.
    struct Case {
        const char* name;
        int channels, width;
        int newChannels, newWidth;
        int framesAfter;  // of 1000 16-bit mono frames
    } cases[] = {
        {"mono to stereo", 1, 2, 2, 2, 500},
        {"16-bit to 32-bit", 1, 2, 1, 4, 500},
        {"16-bit to 8-bit", 1, 2, 1, 1, 2000},
        {"mono to 6 channels leaves 2 bytes out", 1, 2, 6, 2, 166},
        {"to no channels", 1, 2, 0, 2, 0},
        {"to no width", 1, 2, 1, 0, 0},
        {"to a negative width", 1, 2, 1, -2, 0},
    };
    for (const Case& c : cases) {
        KwAudioSamples buffer;
        fill16(buffer, ramp(1000));
        std::string before = rawBytes(buffer);
        buffer.setChannels(c.newChannels);
        buffer.setBytesPerSample(c.newWidth);
        EXPECT_EQ(c.framesAfter, buffer.frameCount()) << c.name;
        // With a zero or negative layout framesAfter is 0, so the product is 0 too and no negative
        // number reaches the conversion to size_t.
        const size_t kept = size_t(c.framesAfter * c.newChannels * c.newWidth);
        EXPECT_EQ(long(kept), buffer.byteSize()) << c.name;
        EXPECT_EQ(before.substr(0, kept), rawBytes(buffer)) << c.name;
        // Layouts without frames stop here. The string below is sized by channels times width, and
        // a width of -2 would turn into a huge unsigned length.
        if (kept == 0) continue;

        // Growing copies the frames there are, no more.
        std::string frame(size_t(c.newChannels) * c.newWidth, char(9));
        // The new frame is written right behind the last whole one. It must follow the kept bytes
        // directly, so a remainder that filled no frame in the new layout may not show up between
        // them.
        buffer.writeFrames(frame.data(), 1, c.framesAfter);
        EXPECT_EQ(before.substr(0, kept) + frame, rawBytes(buffer)) << c.name;
        // One of the three extra frames was written just above, so the resize adds two, and both
        // must be zero.
        buffer.resize(c.framesAfter + 3);
        EXPECT_EQ(before.substr(0, kept) + frame + std::string(2 * frame.size(), '\0'), rawBytes(buffer))
            << c.name;
    }
}

TEST_F(KwAudioSamplesTest, ResizeKeepsWhatFitsAndAddsSilence) {
    KwAudioSamples longer;
    fill16(longer, ramp(100));
    longer.resize(150);
    std::vector<int16_t> expected = ramp(100);
    expected.resize(150, 0);
    EXPECT_EQ(expected, samples16(longer));

    KwAudioSamples shorter;
    fill16(shorter, ramp(100));
    shorter.resize(50);
    EXPECT_EQ(ramp(50), samples16(shorter));

    // Asking for the present length is no change: the block stays where it is, so pointers into it
    // remain valid.
    const unsigned char* block = shorter.impl->samples;
    shorter.resize(50);
    EXPECT_EQ(block, shorter.impl->samples);
}

TEST_F(KwAudioSamplesTest, TrimFramesKeepsAnInclusiveRange) {
    KwAudioSamples plain;
    fill16(plain, ramp(100));
    // Both ends belong to the range, so 10 to 19 leaves ten frames. Without a broadcast record the
    // time reference is not moved.
    plain.trimFrames(10, 19);
    EXPECT_EQ(ramp(10, 10), samples16(plain));
    EXPECT_EQ(0u, plain.impl->broadcastInfo.timeReferenceLow);

    // The time reference follows the new first frame, across the 32-bit halves.
    KwAudioSamples broadcast;
    fill16(broadcast, ramp(100));
    broadcast.impl->hasBroadcastInfo = true;
    // The reference is 16 below 2^32. Cutting 20 frames off the front adds 20, which carries into
    // the high half and leaves 4 in the low one.
    broadcast.impl->broadcastInfo.timeReferenceLow = 0xFFFFFFF0u;
    broadcast.trimFrames(20, 99);
    EXPECT_EQ(ramp(80, 20), samples16(broadcast));
    EXPECT_EQ(4u, broadcast.impl->broadcastInfo.timeReferenceLow);
    EXPECT_EQ(1u, broadcast.impl->broadcastInfo.timeReferenceHigh);
}

TEST_F(KwAudioSamplesTest, TrimVideoFrames) {
    KwAudioSamples buffer;
    fill16(buffer, ramp(6000));
    buffer.setVideoFrameRate(25);
    buffer.impl->hasBroadcastInfo = true;
    // At 48000 Hz and 25 fps, video frames 2 and 3 cover samples 1920 to 5759, which is 3840 of
    // them. The time reference moves on by the 1920 samples removed in front.
    buffer.trimVideoFrames(2, 3);
    EXPECT_EQ(ramp(3840, 1920), samples16(buffer));
    EXPECT_EQ(1920u, buffer.impl->broadcastInfo.timeReferenceLow);

    KwAudioSamples clipped;
    fill16(clipped, ramp(5000));
    clipped.setVideoFrameRate(25);
    // The range asks for video frames up to 9, but 5000 samples end within the third. The end is
    // cut to what exists: 5000 - 1920 = 3080 samples.
    clipped.trimVideoFrames(2, 9);
    EXPECT_EQ(ramp(3080, 1920), samples16(clipped));
}

TEST_F(KwAudioSamplesTest, CopyVideoFrameGivesTheTargetOneFrame) {
    KwAudioSamples source;
    fill16(source, ramp(2 * 6000), 2);
    source.setVideoFrameRate(25);
    KwAudioSamples target;
    // The target starts with a layout and rate unlike those of the source, so settings that were
    // not taken over would show.
    target.setChannels(6);
    target.setBytesPerSample(4);
    target.setSampleRate(8000);
    source.copyVideoFrame(&target, 2);
    EXPECT_EQ(2, target.channels());
    EXPECT_EQ(2, target.bytesPerSample());
    EXPECT_EQ(48000, target.sampleRate());
    EXPECT_EQ(25.0f, target.videoFrameRate());
    // Video frame 2 starts at sample frame 1920. With two channels interleaved that is value 3840,
    // and 1920 frames are 3840 values.
    EXPECT_EQ(ramp(2 * 1920, 2 * 1920), samples16(target));

    // Source and target are the same buffer, so the wanted frames must be taken out before the old
    // contents are given up. Video frame 3 starts at sample frame 3840, which is value 7680.
    source.copyVideoFrame(&source, 3);
    EXPECT_EQ(ramp(2 * 1920, 2 * 3840), samples16(source));
}

TEST_F(KwAudioSamplesTest, CopyVideoFrameStopsAtTheEndOfTheSamples) {
    // 44100 Hz under 29.97 fps: the 30th video frame reaches 44 frames past
    // the end of one second of sound.
    KwAudioSamples source;
    fill16(source, ramp(44100), 1, 44100);
    source.setVideoFrameRate(29.97f);
    ASSERT_EQ(30, source.videoFrameCount());
    // Video frame 30 starts at 29 * 44100 / 29.97 = 42672.67, cut to 42672. The target therefore
    // gets the remaining 1428 samples and no padding to full length.
    int start = source.sampleAtVideoFrame(30);
    KwAudioSamples target;
    source.copyVideoFrame(&target, 30);
    EXPECT_EQ(ramp(44100 - start, start), samples16(target));

    // Frame 31 would start at 44144, behind the last sample. The target is emptied and does not
    // keep the frame copied before.
    source.copyVideoFrame(&target, 31);
    EXPECT_EQ(0, target.frameCount());
}

TEST_F(KwAudioSamplesTest, CopiesAreDeepAndCarryEverything) {
    KwAudioSamples source;
    fill16(source, ramp(8), 2, 22050);
    source.setVideoFrameRate(24);
    source.setPlaybackEnabled(1);
    source.impl->hasBroadcastInfo = true;
    std::strcpy(source.impl->broadcastInfo.description, "take 7");
    source.impl->broadcastInfo.timeReferenceHigh = 3;

    // Checks one copy against the settings made above. The block must have its own address, since
    // two buffers sharing one would see each other's edits, and the copy must have no stream and
    // use the process-wide mixer.
    auto expectSameAsSource = [&](const KwAudioSamples& copy) {
        EXPECT_EQ(2, copy.channels());
        EXPECT_EQ(2, copy.bytesPerSample());
        EXPECT_EQ(22050, copy.sampleRate());
        EXPECT_EQ(4, copy.frameCount());
        EXPECT_EQ(24.0f, copy.videoFrameRate());
        EXPECT_EQ(1, copy.playbackEnabled());
        EXPECT_TRUE(copy.hasBroadcastInfo());
        EXPECT_STREQ("take 7", copy.impl->broadcastInfo.description);
        EXPECT_EQ(3u, copy.impl->broadcastInfo.timeReferenceHigh);
        EXPECT_EQ(ramp(8), samples16(copy));
        EXPECT_NE(source.impl->samples, copy.impl->samples);
        EXPECT_EQ(-1, copy.mixerStream());
        EXPECT_EQ(KwAudioMixer::instance(), copy.mixer());
    };

    KwAudioSamples constructed(source);
    expectSameAsSource(constructed);

    KwAudioSamples assigned;
    // The target of the assignment already holds other samples in another layout, so anything left
    // over from them would be noticed.
    fill16(assigned, ramp(3), 1, 8000);
    assigned = source;
    expectSameAsSource(assigned);

    const unsigned char* block = assigned.impl->samples;
    KwAudioSamples& alias = assigned;
    // Assigning a buffer to itself must leave its block untouched: releasing the old block first
    // would destroy the very samples to be copied.
    assigned = alias;
    EXPECT_EQ(block, assigned.impl->samples);

    // Writing into the source's block after copying must not reach the copy, which still reads as
    // the original ramp.
    source.impl->samples[0] = 0x55;
    EXPECT_EQ(ramp(8), samples16(constructed));
}

TEST_F(KwAudioSamplesTest, CopyOfABufferWithoutSamplesHoldsAnEmptyBlock) {
    KwAudioSamples never;
    KwAudioSamples copy(never);
    EXPECT_EQ(0, copy.frameCount());
    EXPECT_NE(nullptr, copy.impl->samples);
}

// A buffer that plays on a mixer of its own, whose fake device shows when the
// last stream is gone: the mixer then closes the device's output.
class KwAudioSamplesStreamTest : public KwAudioSamplesTest {
protected:
    // Opens a stream on the fixture's mixer and hands it to the buffer. It expects id 0, so it is
    // meant for the first stream of a fresh fixture. A failed ASSERT only leaves this helper, not
    // the calling test.
    void openStreamOn(KwAudioSamples& buffer) {
        KwStr status;
        int id = mixer.openStream(2, 1, &status, 48000);
        ASSERT_EQ(0, id);
        ASSERT_TRUE(device.outputOpen);
        buffer.setMixer(&mixer);
        buffer.setMixerStream(id);
    }

    // The device is declared before the mixer because members are built in this order and
    // destroyed in reverse: the mixer is given the device's address and must not outlive it.
    FakeAudioDevice device;
    KwAudioMixer mixer{&device};
};

TEST_F(KwAudioSamplesStreamTest, DestructionClosesTheStream) {
    {
        // The inner scope ends the buffer's life while device and mixer still exist, so the effect
        // of its destructor can be read from the device afterwards.
        KwAudioSamples buffer;
        openStreamOn(buffer);
    }
    EXPECT_FALSE(device.outputOpen);
}

TEST_F(KwAudioSamplesStreamTest, AssignmentClosesTheStreamAndTakesTheProcessMixer) {
    KwAudioSamples buffer;
    openStreamOn(buffer);
    KwAudioSamples other;
    // The old stream belongs to the buffer's former mixer, so it has to be closed there before the
    // mixer pointer is replaced. Otherwise the stream would stay open with no buffer knowing its
    // number.
    buffer = other;
    EXPECT_FALSE(device.outputOpen);
    EXPECT_EQ(-1, buffer.mixerStream());
    EXPECT_EQ(KwAudioMixer::instance(), buffer.mixer());
}

TEST_F(KwAudioSamplesStreamTest, LoadingClosesTheStream) {
    TempDir dir;
    std::string path = dir.file("tone.wav");
    testsupport::writeFile(path, wavetest::pcmWave(1, 8000, 16, {1, 2, 3}));
    KwAudioSamples buffer;
    openStreamOn(buffer);
    ASSERT_TRUE(buffer.load(path.c_str()));
    EXPECT_FALSE(device.outputOpen);
    EXPECT_EQ(-1, buffer.mixerStream());
}

TEST_F(KwAudioSamplesTest, LoadsWaveFilesOfEveryWidth) {
    // 8-bit files are unsigned, so 128 is subtracted: 0 becomes -128 and 255 becomes 127. 24-bit
    // samples are held in four bytes, moved up by 8 bits: 0x123456 turns into 0x12345600, and
    // 0xFFFFFF, which is -1, into -256.
    struct Case {
        int channels, rate, bits;
        std::vector<int64_t> stored;  // as in the file (8-bit unsigned)
        int width;
        std::vector<int64_t> held;  // as in memory (signed)
    } cases[] = {
        {2, 44100, 16, {1, -2, 300, -32768}, 2, {1, -2, 300, -32768}},
        {1, 48000, 8, {0, 128, 255}, 1, {-128, 0, 127}},
        {1, 48000, 24, {0x123456, 0xFFFFFF}, 4, {0x12345600, -256}},
        {6, 96000, 32, {1, 2, 3, 4, 5, 6, -7, -8, INT32_MIN, INT32_MAX, 0, 65536}, 4,
         {1, 2, 3, 4, 5, 6, -7, -8, INT32_MIN, INT32_MAX, 0, 65536}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::string path = dir.file("in.wav");
        testsupport::writeFile(path, wavetest::pcmWave(c.channels, c.rate, c.bits, c.stored));
        KwAudioSamples buffer;
        ASSERT_TRUE(buffer.load(path.c_str())) << c.bits << ": " << newestMessage();
        EXPECT_EQ(c.channels, buffer.channels()) << c.bits;
        EXPECT_EQ(c.rate, buffer.sampleRate()) << c.bits;
        EXPECT_EQ(c.width, buffer.bytesPerSample()) << c.bits;
        EXPECT_EQ(int(c.held.size()) / c.channels, buffer.frameCount()) << c.bits;
        EXPECT_EQ(hostSamples(c.held, c.width), rawBytes(buffer)) << c.bits;
        EXPECT_FALSE(buffer.hasBroadcastInfo());
    }
}

TEST_F(KwAudioSamplesTest, SavedFilesLoadBackUnchanged) {
    // The extension given to save() may be in either case, as in "mono16.AIFF" and "mono32.WAV".
    // The values include the extremes of each width, where a wrong sign or byte order would show.
    struct Case {
        const char* name;
        int channels, width, rate;
        std::vector<int64_t> values;
    } cases[] = {
        {"mono8.wav", 1, 1, 8000, {-128, -1, 0, 1, 127}},
        {"stereo16.wav", 2, 2, 44100, {-32768, 32767, 0, -1, 12345, -12345}},
        {"six32.wav", 6, 4, 48000, {INT32_MIN, INT32_MAX, 0, -1, 1, 65536}},
        {"stereo16.aiff", 2, 2, 22050, {-32768, 32767, 0, -1}},
        {"mono16.AIFF", 1, 2, 11025, {-128, 0, 127}},
        {"mono32.WAV", 1, 4, 96000, {-65536, 65536, 7}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::string path = dir.file(c.name);
        KwAudioSamples original;
        original.setChannels(c.channels);
        original.setBytesPerSample(c.width);
        original.setSampleRate(c.rate);
        std::string held = hostSamples(c.values, c.width);
        original.setSamples(held.data(), int(c.values.size()) / c.channels);
        ASSERT_TRUE(original.save(path.c_str())) << c.name << ": " << newestMessage();

        KwAudioSamples loaded;
        ASSERT_TRUE(loaded.load(path.c_str())) << c.name << ": " << newestMessage();
        EXPECT_EQ(c.channels, loaded.channels()) << c.name;
        EXPECT_EQ(c.width, loaded.bytesPerSample()) << c.name;
        EXPECT_EQ(c.rate, loaded.sampleRate()) << c.name;
        // The comparison is of raw bytes in the host's order, so it shows that saving and loading
        // agree with each other. What the file itself contains is the subject of the next test.
        EXPECT_EQ(held, rawBytes(loaded)) << c.name;
    }
}

TEST_F(KwAudioSamplesTest, SavedWaveHoldsLittleEndianPcm) {
    TempDir dir;
    std::string path = dir.file("out.wav");
    KwAudioSamples buffer;
    buffer.setChannels(1);
    buffer.setBytesPerSample(1);
    buffer.setSampleRate(8000);
    buffer.setSamples(hostSamples({-128, 0, 127}, 1).data(), 3);
    ASSERT_TRUE(buffer.save(path.c_str()));
    std::string file = testsupport::readFile(path);
    // 8-bit WAVE samples are stored unsigned.
    EXPECT_EQ(wavetest::chunk("data", std::string("\x00\x80\xff", 3)), file.substr(file.find("data")));

    // The same buffer and path are used again with 16-bit samples, so the second save has to
    // replace the file completely.
    fill16(buffer, {0x0102, -2});
    ASSERT_TRUE(buffer.save(path.c_str()));
    file = testsupport::readFile(path);
    EXPECT_EQ(wavetest::chunk("data", wavetest::samples({0x0102, -2}, 2)), file.substr(file.find("data")));
}

TEST_F(KwAudioSamplesTest, SaveRefusesAnUnknownExtension) {
    TempDir dir;
    std::string path = dir.file("out.mp3");
    KwAudioSamples buffer;
    fill16(buffer, ramp(4));
    EXPECT_FALSE(buffer.save(path.c_str()));
    // The extension is reported together with its dot. The refusal comes before a file is created,
    // so nothing is left at the path.
    EXPECT_EQ("Unknown file format: .mp3", newestMessage());
    EXPECT_FALSE(testsupport::fileExists(path));
}

TEST_F(KwAudioSamplesTest, LoadFailureKeepsThePreviousContents) {
    TempDir dir;
    std::string notAudio = dir.file("notes.wav");
    testsupport::writeFile(notAudio, "these are words, not samples");
    // Two ways to fail: a file that does not exist and one whose contents are no audio. Both must
    // leave the samples and the rate as they were.
    for (const std::string& path : {dir.file("missing.wav"), notAudio}) {
        kwGlobalMessages.clear();
        KwAudioSamples buffer;
        fill16(buffer, ramp(10), 1, 8000);
        EXPECT_FALSE(buffer.load(path.c_str())) << path;
        std::vector<std::string> texts = messagetest::globalTexts();
        // The first message names the file and the cause follows in at least one more. The count
        // is asserted first so that texts[0] is not read from an empty list.
        ASSERT_GE(texts.size(), 2u) << path;
        EXPECT_EQ("Could not read " + path + ".", texts[0]);
        EXPECT_TRUE(kwGlobalMessages.hasError());
        EXPECT_EQ(ramp(10), samples16(buffer)) << path;
        EXPECT_EQ(8000, buffer.sampleRate()) << path;
    }
}

TEST_F(KwAudioSamplesTest, LoadsFromABuffer) {
    std::string wave = wavetest::pcmWave(2, 32000, 16, {5, -5, 6, -6});
    KwByteBuffer bytes = {};
    bytes.begin = new char[wave.size()];
    // The end points one past the last byte, so the size is end - begin. The memory stays with the
    // caller, who frees it below.
    bytes.end = bytes.begin + wave.size();
    std::memcpy(bytes.begin, wave.data(), wave.size());
    KwAudioSamples buffer;
    EXPECT_TRUE(buffer.loadFromBuffer(bytes)) << newestMessage();
    EXPECT_EQ(32000, buffer.sampleRate());
    EXPECT_EQ(2, buffer.channels());
    EXPECT_EQ(std::vector<int16_t>({5, -5, 6, -6}), samples16(buffer));
    delete[] bytes.begin;

    char garbage[] = "not audio at all";
    // sizeof counts the terminating zero as well, so that byte is part of the junk. The samples
    // loaded before must survive the refusal, and they are compared after their source bytes were
    // deleted, so the buffer cannot be relying on those.
    KwByteBuffer junk = {garbage, garbage + sizeof garbage};
    EXPECT_FALSE(buffer.loadFromBuffer(junk));
    EXPECT_EQ("Unable to setup audio data for decoding.", newestMessage());
    EXPECT_EQ(std::vector<int16_t>({5, -5, 6, -6}), samples16(buffer));
}

TEST_F(KwAudioSamplesTest, FramesMissingFromTheFileLeaveTheBufferEmpty) {
    TempDir dir;
    std::string path = dir.file("short.aiff");
    // The header promises 1000 frames, but 20 bytes hold only ten 16-bit mono ones. The shortage
    // comes to light when the frames are read, not when the file is opened.
    testsupport::writeFile(path, aiffDeclaring(1, 1000, 16, 8000, std::string(20, '\x01')));
    KwAudioSamples buffer;
    fill16(buffer, ramp(10));
    testing::internal::CaptureStderr();  // libaudiofile's own complaint
    EXPECT_FALSE(buffer.load(path.c_str()));
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(kwGlobalMessages.hasError());
    // Unlike a file that cannot be opened, this one costs the buffer its earlier ten frames: it
    // ends with no block, and no error is put into the global messages.
    EXPECT_EQ(0, buffer.frameCount());
    EXPECT_EQ(nullptr, buffer.impl->samples);
}

// Frame counts whose block the buffer cannot hold: they are refused before
// anything is allocated or read, and the buffer keeps what it had.
TEST_F(KwAudioSamplesTest, RefusesBlocksItCannotHold) {
    // The size has to be worked out in more than 32 bits: 0x40000000 frames of 4 bytes are 2^32,
    // which would wrap to 0, and the same count at 2 bytes is 2^31, one more than an int can hold.
    // 0x80000000 frames already read as a negative int.
    struct Case {
        const char* what;
        int channels;
        uint32_t frames;
        int bits;
        const char* detail;
    } cases[] = {
        {"negative as an int", 2, 0x80000000u, 16,
         "Unable to hold -2147483648 frames of 2 channel(s) at 2 byte(s) per sample in memory."},
        {"4 GiB, 0 in 32 bits", 2, 0x40000000u, 16,
         "Unable to hold 1073741824 frames of 2 channel(s) at 2 byte(s) per sample in memory."},
        {"just past 2 GiB", 1, 0x40000000u, 16,
         "Unable to hold 1073741824 frames of 1 channel(s) at 2 byte(s) per sample in memory."},
        {"largest count", 6, 0x7FFFFFFFu, 32,
         "Unable to hold 2147483647 frames of 6 channel(s) at 4 byte(s) per sample in memory."},
    };
    for (const Case& c : cases) {
        kwGlobalMessages.clear();
        TempDir dir;
        std::string path = dir.file("huge.aiff");
        std::string file = aiffDeclaring(c.channels, c.frames, c.bits, 8000, std::string(48, '\x01'));
        testsupport::writeFile(path, file);
        KwAudioSamples buffer;
        fill16(buffer, ramp(10));
        EXPECT_FALSE(buffer.load(path.c_str())) << c.what;
        std::vector<std::string> texts = messagetest::globalTexts();
        // Exactly two messages, the path and then the detail.
        ASSERT_EQ(2u, texts.size()) << c.what;
        EXPECT_EQ("Could not read " + path + ".", texts[0]);
        EXPECT_EQ(c.detail, texts[1]);
        EXPECT_EQ(ramp(10), samples16(buffer)) << c.what;

        // The same file is now offered from memory. Clearing first makes sure that the detail
        // found afterwards comes from this second attempt.
        kwGlobalMessages.clear();
        KwByteBuffer bytes = {&file[0], &file[0] + file.size()};
        EXPECT_FALSE(buffer.loadFromBuffer(bytes)) << c.what;
        EXPECT_EQ(c.detail, newestMessage());
        EXPECT_EQ(ramp(10), samples16(buffer)) << c.what;
    }
}

TEST_F(KwAudioSamplesTest, LoadsTheBroadcastWaveRecord) {
    wavetest::BextFields fields;
    fields.description = "scene 4";
    // At 48000 Hz this reference stands for exactly one second.
    fields.timeReferenceLow = 48000;
    std::string file = wavetest::riffWave(wavetest::chunk("bext", wavetest::bextBody(fields)) +
                                          wavetest::fmtChunk(1, 48000, 16) +
                                          wavetest::chunk("data", wavetest::samples({1, 2, 3, 4}, 2)));
    TempDir dir;
    std::string path = dir.file("take.wav");
    testsupport::writeFile(path, file);
    KwAudioSamples buffer;
    ASSERT_TRUE(buffer.load(path.c_str())) << newestMessage();
    EXPECT_TRUE(buffer.hasBroadcastInfo());
    EXPECT_STREQ("scene 4", buffer.impl->broadcastInfo.description);
    EXPECT_EQ(48000u, buffer.impl->broadcastInfo.timeReferenceLow);
    EXPECT_EQ(std::vector<int16_t>({1, 2, 3, 4}), samples16(buffer));

    // 1 s of reference + 0.5 s = 37.5 frames at 25 fps: 00:00:01:12.
    int packed = 0;
    ASSERT_TRUE(buffer.timecodeAtSeconds(&packed, false, 0.5f, 25));
    EXPECT_EQ(KwPackTimecode(0, 0, 1, 12, 25), packed);

    // A later file without a record leaves none behind.
    std::string plain = dir.file("plain.wav");
    testsupport::writeFile(plain, wavetest::pcmWave(1, 48000, 16, {9}));
    ASSERT_TRUE(buffer.load(plain.c_str()));
    EXPECT_FALSE(buffer.hasBroadcastInfo());
}

TEST_F(KwAudioSamplesTest, TimecodeAtSeconds) {
    // The time is the 64-bit reference divided by the rate, plus the given seconds; times fps and
    // cut to a whole number it is the frame to name. Half a second of reference and 0.25 s more at
    // 24 fps give frame 18. A refused time leaves the result at 0.
    struct Case {
        const char* what;
        uint32_t low, high;
        float seconds, fps;
        bool dropFrame, ok;
        int packed;
    } cases[] = {
        {"no reference", 0, 0, 2.0f, 25, false, true, KwPackTimecode(0, 0, 2, 0, 25)},
        {"negative time", 0, 0, -0.1f, 25, false, false, 0},
        {"reference of half a second", 24000, 0, 0.25f, 24, false, true, KwPackTimecode(0, 0, 0, 18, 24)},
        // 2^32 samples is 89478.49 s: 2236962 frames, one day taken away.
        {"high half", 0, 1, 0.0f, 25, false, true, KwPackTimecode(0, 51, 18, 12, 25)},
        // 61 s at 29.97 fps is frame 1828, which drop-frame counting names
        // 00:01:01;00; the rate is rounded to 30.
        {"drop frame", 0, 0, 61.0f, 29.97f, true, true, KwPackTimecode(0, 1, 1, 0, 30)},
        {"without drop frame", 0, 0, 61.0f, 29.97f, false, true, KwPackTimecode(0, 1, 0, 28, 30)},
    };
    for (const Case& c : cases) {
        KwAudioSamples buffer;
        buffer.setSampleRate(48000);
        // hasBroadcastInfo stays false in this test, and the reference still counts: it is simply
        // 0 in a buffer without a record.
        buffer.impl->broadcastInfo.timeReferenceLow = c.low;
        buffer.impl->broadcastInfo.timeReferenceHigh = c.high;
        int packed = 0;
        EXPECT_EQ(c.ok, buffer.timecodeAtSeconds(&packed, c.dropFrame, c.seconds, c.fps)) << c.what;
        EXPECT_EQ(c.packed, packed) << c.what;
    }
}

TEST_F(KwAudioSamplesTest, TimecodeAtVideoFrame) {
    // Video frames count from 1 and timecode frames from 0, so frame 26 starts after 25 frames, at
    // one second. The 50000 samples reach into frame 27, which starts at 49920; frame 28 would
    // start at 51840.
    struct Case {
        int videoFrame;
        bool ok;
        int packed;
    } cases[] = {
        {1, true, KwPackTimecode(0, 0, 0, 0, 25)},
        {26, true, KwPackTimecode(0, 0, 1, 0, 25)},
        // Its start, 0.96 s, lies just below 24 frames in single precision.
        {25, true, KwPackTimecode(0, 0, 0, 23, 25)},
        {28, false, 0},  // starts past the end of the samples
        {0, false, 0},   // before the first sample
    };
    for (const Case& c : cases) {
        KwAudioSamples buffer;
        fill16(buffer, std::vector<int16_t>(50000));
        buffer.setVideoFrameRate(25);
        int packed = 0;
        EXPECT_EQ(c.ok, buffer.timecodeAtVideoFrame(&packed, c.videoFrame, false, 25)) << c.videoFrame;
        EXPECT_EQ(c.packed, packed) << c.videoFrame;
    }
}

// The mixer is made once per process, so each case runs in a fresh process
// that constructs its first buffer under one value of V_AUDIO. The chosen
// device must exist and stay closed.
TEST(KwAudioSamplesFirstBuffer, CreatesTheMixerWithoutOpeningADevice) {
    // In this style the child process runs the test program anew up to the tested statement, so it
    // has no mixer yet. A plain fork would inherit the one that earlier tests made in the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The expected outcome depends on the machine: without /dev/dsp, both "oss" and an unset
    // variable end up with ALSA and a notice. The pattern "^$" demands that nothing is printed.
    bool haveDsp = access("/dev/dsp", F_OK) == 0;
    const char* fallback = haveDsp ? "^$" : "^No /dev/dsp -- falling back to ALSA\n$";
    const char* invalid = "^Invalid value for environment variable V_AUDIO\n  valid values are: oss alsa\n$";
    // The value must match exactly: "OSS" is refused, and an empty string is not the same as an
    // unset variable. For the refused values alsa plays no part, since the process ends with
    // status 1 before a device can be examined.
    struct Case {
        const char* value;  // null: unset
        bool alsa;
        int status;
        const char* err;
    } cases[] = {
        {"alsa", true, 0, "^$"},
        {nullptr, !haveDsp, 0, fallback},
        {"oss", !haveDsp, 0, fallback},
        {"OSS", false, 1, invalid},
        {"", false, 1, invalid},
        {"pulse", false, 1, invalid},
    };
    for (const Case& c : cases) {
        // Runs in the child only, so changes to the environment do not reach the parent or the
        // other cases.
        auto firstBuffer = [&] {
            if (c.value) {
                setenv("V_AUDIO", c.value, 1);
            } else {
                unsetenv("V_AUDIO");
            }
            KwAudioSamples buffer;
            KwAudioDevice* device = buffer.mixer()->device();
            bool chosen = c.alsa ? dynamic_cast<KwAlsaAudioDevice*>(device) != nullptr
                                 : dynamic_cast<KwOSSAudioDevice*>(device) != nullptr;
            bool closed = !device->isOpen(1) && !device->isOpen(2);
            // Status 2 marks a wrong or opened device and is kept apart from the 1 of a refused
            // variable. The exit is needed because EXPECT_EXIT fails if the statement simply
            // returns.
            std::exit(buffer.mixer() == KwAudioMixer::instance() && chosen && closed ? 0 : 2);
        };
        EXPECT_EXIT(firstBuffer(), testing::ExitedWithCode(c.status), c.err) << (c.value ? c.value : "unset");
    }
}
