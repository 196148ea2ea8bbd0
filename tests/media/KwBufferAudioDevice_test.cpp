// The buffer audio device: its layout is the buffer's, each direction opens
// and closes on its own and rewinds when closed, writes are recorded signed
// and grow the buffer, reads stop at its end, and a new layout (also one
// the mixer asks for) keeps reads and writes within the bytes recorded.
#include "KwBufferAudioDevice.h"

#include "HostSamples.h"
#include "KwAudioMixer.h"
#include "KwAudioSamples.h"

#include <Kw/str>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

using samplestest::fillSamples;
using samplestest::hostSamples;
using samplestest::rawBytes;
using samplestest::sampleValues;

namespace {

class KwBufferAudioDeviceTest : public testing::Test {
protected:
    // The 2-byte samples of up to count frames read from the device; as many
    // as the device says it read.
    std::vector<int64_t> read16(int count, bool onlyAvailable) {
        std::string bytes(size_t(std::max(count, 0)) * 2, '\0');
        int frames = device.read(&bytes[0], count, onlyAvailable);
        bytes.resize(size_t(frames) * 2);
        return sampleValues(bytes, 2);
    }

    KwAudioSamples samples;
    KwBufferAudioDevice device{&samples};
};

// Records frames of distinct bytes in the layout through recorder, with
// both directions open; the number of frames recorded.
int recordInLayout(KwBufferAudioDevice& recorder, int width, int channels, int frames) {
    KwStr status;
    recorder.configure(&status, width, channels, 8000);
    recorder.open(&status, 1);
    recorder.open(&status, 2);
    std::string given(size_t(frames) * width * channels, '\0');
    for (size_t i = 0; i < given.size(); ++i) given[i] = char(i * 7 + 1);
    return recorder.write(given.data(), frames);
}

}  // namespace

TEST_F(KwBufferAudioDeviceTest, ConfigureGivesTheBufferItsLayout) {
    KwStr status;
    EXPECT_TRUE(device.configure(&status, 4, 2, 44100.9f));
    EXPECT_TRUE(status.isNull());
    EXPECT_EQ(44100, samples.sampleRate());
    EXPECT_EQ(4, samples.bytesPerSample());
    EXPECT_EQ(2, samples.channels());
    EXPECT_EQ(44100.0f, device.rate());
    EXPECT_EQ(4, device.bytesPerSample());
    EXPECT_EQ(2, device.channels());
}

TEST_F(KwBufferAudioDeviceTest, DirectionsOpenAndCloseApart) {
    KwStr status;
    EXPECT_FALSE(device.isOpen(1));
    EXPECT_FALSE(device.isOpen(2));
    EXPECT_TRUE(device.open(&status, 2));
    EXPECT_TRUE(device.isOpen(2));
    EXPECT_FALSE(device.isOpen(1));
    // Any direction but 2 is the input.
    EXPECT_TRUE(device.open(&status, 0));
    EXPECT_TRUE(device.isOpen(1));
    device.close(2);
    EXPECT_FALSE(device.isOpen(2));
    EXPECT_TRUE(device.isOpen(1));
    device.close(7);
    EXPECT_FALSE(device.isOpen(1));
    EXPECT_TRUE(status.isNull());
}

TEST_F(KwBufferAudioDeviceTest, WritesAreRecordedSigned) {
    struct Case {
        int width, channels;
        std::string written;  // as the device is given them
        std::vector<int64_t> recorded;
    } cases[] = {
        // Unsigned bytes from the mixer become signed samples.
        {1, 1, std::string{char(128), char(255), char(0)}, {0, 127, -128}},
        {1, 2, std::string{char(129), char(127)}, {1, -1}},
        {2, 2, hostSamples({-32768, 32767, 1, -1}, 2), {-32768, 32767, 1, -1}},
        {4, 1, hostSamples({INT32_MIN, 100000}, 4), {INT32_MIN, 100000}},
    };
    for (const Case& c : cases) {
        KwAudioSamples recording;
        KwBufferAudioDevice recorder(&recording);
        KwStr status;
        recorder.configure(&status, c.width, c.channels, 8000);
        std::string given = c.written;
        int frames = int(given.size()) / (c.width * c.channels);
        EXPECT_EQ(frames, recorder.write(given.data(), frames)) << c.width;
        EXPECT_EQ(c.recorded, sampleValues(recording)) << c.width;
        EXPECT_EQ(c.written, given) << "the caller's frames are left as they were";
    }
}

TEST_F(KwBufferAudioDeviceTest, WritesGrowTheBufferFromTheWritePosition) {
    KwStr status;
    device.configure(&status, 2, 1, 8000);
    fillSamples(samples, 1, 2, 8000, {9, 9, 9, 9});
    std::string first = hostSamples({1, 2}, 2), second = hostSamples({3, 4, 5}, 2);
    device.write(first.data(), 2);
    device.write(second.data(), 3);
    EXPECT_EQ((std::vector<int64_t>{1, 2, 3, 4, 5}), sampleValues(samples));

    // Closing the output rewinds it: the next write starts again at frame 0.
    device.close(2);
    std::string again = hostSamples({7}, 2);
    device.write(again.data(), 1);
    EXPECT_EQ((std::vector<int64_t>{7, 2, 3, 4, 5}), sampleValues(samples));
}

TEST_F(KwBufferAudioDeviceTest, WriteThatTheBufferCannotHoldRecordsNothing) {
    KwStr status;
    device.configure(&status, 4, 2, 8000);
    fillSamples(samples, 2, 4, 8000, {1, 2});
    // More than 2^31 - 1 bytes of frames; none of them is read.
    int frames = INT_MAX / 8 + 1;
    char nothing[8] = {};
    EXPECT_EQ(0, device.write(nothing, frames));
    EXPECT_EQ((std::vector<int64_t>{1, 2}), sampleValues(samples));
    EXPECT_EQ(0, device.write(nothing, 0));
    EXPECT_EQ(1, samples.frameCount());
}

TEST_F(KwBufferAudioDeviceTest, ReadsStopAtTheEndAndRewindWhenClosed) {
    fillSamples(samples, 1, 2, 8000, {10, 20, 30, 40, 50});
    KwStr status;
    device.open(&status, 1);
    struct Step {
        int count;
        bool onlyAvailable;
        std::vector<int64_t> got;
    } steps[] = {
        {3, false, {10, 20, 30}},
        {3, true, {40, 50}},  // short: only what is left
        {3, false, {}},       // at the end
        {-1, false, {}},
    };
    for (const Step& s : steps) EXPECT_EQ(s.got, read16(s.count, s.onlyAvailable)) << s.count;
    device.close(1);
    EXPECT_EQ((std::vector<int64_t>{10, 20}), read16(2, false));
}

// Every byte of the recording stays; the frame count and both positions
// become what those bytes hold in the new layout, so the next read gives
// just the frames the bytes make up and the next write follows them.
TEST_F(KwBufferAudioDeviceTest, NewLayoutKeepsTheRecordedBytes) {
    struct Case {
        const char* name;
        int width, channels, frames;  // recorded in this layout
        int newWidth, newChannels;
        int framesAfter;
    } cases[] = {
        {"mono to stereo", 2, 1, 1000, 2, 2, 500},
        {"8-bit to 16-bit", 1, 1, 1000, 2, 1, 500},
        {"stereo to mono", 2, 2, 1000, 2, 1, 2000},
        {"16-bit to 8-bit", 2, 1, 10, 1, 1, 20},
        {"the same layout", 2, 2, 1000, 2, 2, 1000},
        {"bytes short of a frame are left out", 1, 1, 1001, 2, 2, 250},
        // Through mono 32-bit in between, none would be left.
        {"width and channels in one step", 1, 2, 3, 4, 1, 1},
    };
    for (const Case& c : cases) {
        KwAudioSamples recording;
        KwBufferAudioDevice recorder(&recording);
        ASSERT_EQ(c.frames, recordInLayout(recorder, c.width, c.channels, c.frames)) << c.name;
        std::string before = rawBytes(recording);

        KwStr status;
        recorder.configure(&status, c.newWidth, c.newChannels, 8000);
        EXPECT_EQ(c.framesAfter, recording.frameCount()) << c.name;
        const size_t kept = size_t(c.framesAfter) * c.newWidth * c.newChannels;
        std::string read(before.size() * 2, '\0');
        EXPECT_EQ(c.framesAfter, recorder.read(&read[0], c.frames * 2, false)) << c.name;
        EXPECT_EQ(before.substr(0, kept), read.substr(0, kept)) << c.name;

        // 1-byte frames are given unsigned and recorded signed.
        std::string frame(size_t(c.newWidth) * c.newChannels, char(c.newWidth == 1 ? 128 + 9 : 9));
        ASSERT_EQ(1, recorder.write(frame.data(), 1)) << c.name;
        EXPECT_EQ(c.framesAfter + 1, recording.frameCount()) << c.name;
        EXPECT_EQ(before.substr(0, kept) + std::string(frame.size(), char(9)), rawBytes(recording)) << c.name;
    }
}

// A read position past 0 keeps its byte too: reading goes on from the
// start of the frame, in the new layout, that holds the byte it stood at.
TEST_F(KwBufferAudioDeviceTest, NewLayoutKeepsTheReadPositionsByte) {
    struct Case {
        const char* name;
        int width, channels;  // 10 frames recorded in this layout
        int framesRead;       // before the new one
        int newWidth, newChannels;
        size_t nextByte;  // where reading goes on
    } cases[] = {
        {"mono to stereo", 2, 1, 4, 2, 2, 8},
        {"into the middle of a new frame", 2, 1, 3, 2, 2, 4},
        {"stereo to mono", 2, 2, 3, 2, 1, 12},
        {"16-bit to 8-bit", 2, 1, 5, 1, 1, 10},
    };
    for (const Case& c : cases) {
        KwAudioSamples recording;
        KwBufferAudioDevice recorder(&recording);
        ASSERT_EQ(10, recordInLayout(recorder, c.width, c.channels, 10)) << c.name;
        const std::string recorded = rawBytes(recording);
        std::string first(recorded.size(), '\0');
        ASSERT_EQ(c.framesRead, recorder.read(&first[0], c.framesRead, false)) << c.name;

        KwStr status;
        recorder.configure(&status, c.newWidth, c.newChannels, 8000);
        std::string rest(recorded.size(), '\0');
        int frames = recorder.read(&rest[0], 100, false);
        rest.resize(size_t(frames) * c.newWidth * c.newChannels);
        EXPECT_EQ(recorded.substr(c.nextByte), rest) << c.name;
    }
}

// The mixer configures its device for the widest streams: a stereo stream
// opened after a mono one has played turns the mono recording into stereo
// frames, and what the mixer writes next goes after them.
TEST(KwBufferAudioDeviceUnderTheMixer, AStereoStreamAfterAMonoOne) {
    KwAudioSamples recording;
    KwBufferAudioDevice recorder(&recording);
    KwAudioMixer mixer(&recorder);
    KwStr status;
    std::vector<int64_t> mono, stereo;
    for (int i = 0; i < 1000; ++i) mono.push_back(i - 500);
    for (int i = 0; i < 200; ++i) stereo.push_back(10000 + i);
    std::string monoFrames = hostSamples(mono, 2), stereoFrames = hostSamples(stereo, 2);

    int monoStream = mixer.openStream(2, 1, &status, 8000);
    mixer.queue(monoStream, monoFrames.data(), 1000);  // the only stream: written at once
    ASSERT_EQ(1000, recording.frameCount());
    int stereoStream = mixer.openStream(2, 2, &status, 8000);
    ASSERT_TRUE(status.isNull());
    EXPECT_EQ(2, recording.channels());
    EXPECT_EQ(500, recording.frameCount());
    mixer.queue(stereoStream, stereoFrames.data(), 100);  // waits for the mono stream
    mixer.closeStream(monoStream);                        // which stops: the stereo frames go out
    mixer.closeStream(stereoStream);
    EXPECT_FALSE(recorder.isOpen(2));

    EXPECT_EQ(600, recording.frameCount());
    std::vector<int64_t> heard = mono;
    heard.insert(heard.end(), stereo.begin(), stereo.end());
    EXPECT_EQ(heard, sampleValues(recording));
}
