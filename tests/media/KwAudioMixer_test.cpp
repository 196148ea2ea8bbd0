/*
 * Drives the mixer against a fake device that records each configuration, opening, closing and
 * write. Streams are opened, frames are queued on them, and the mixer sums what the open streams
 * have in common and writes it to the device as soon as each open stream has something queued. The
 * tests follow that path through clipping, sample widths, closing with frames left over, refused
 * configurations and a mixer that is told not to manage its device. The state dump is used to see
 * slots and leftover bytes that the device cannot show.
 */
#include "KwAudioMixer.h"

#include "ForkedChild.h"
#include "FakeAudioDevice.h"

#include <Kw/str>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {

std::vector<int16_t> asSixteenBits(const std::vector<char>& bytes) {
    std::vector<int16_t> values(bytes.size() / 2);
    // Copying avoids reading the char storage through an int16_t pointer; an odd last byte would
    // be dropped by the division above.
    std::memcpy(values.data(), bytes.data(), values.size() * 2);
    return values;
}

std::vector<int16_t> constant(int frames, int channels, int16_t value) {
    return std::vector<int16_t>(static_cast<size_t>(frames) * channels, value);
}

int open16(KwAudioMixer& mixer, int channels, float rate = 44100) {
    KwStr status;
    // The 2 is the width in bytes. The status has to stay null on success, which is checked here
    // for all callers.
    int id = mixer.openStream(2, channels, &status, rate);
    EXPECT_TRUE(status.isNull());
    return id;
}

}  // namespace

TEST(KwAudioMixer, MixesOnlyWhenEveryOpenStreamHasFrames) {
    FakeAudioDevice device;
    KwAudioMixer mixer(&device);
    int a = open16(mixer, 2), b = open16(mixer, 2);
    EXPECT_EQ(0, a);
    EXPECT_EQ(1, b);
    ASSERT_EQ(2u, device.configurations.size());  // one per opening
    EXPECT_EQ(2, device.configurations.back().channels);
    EXPECT_EQ(1, device.opens);  // output opened once, then kept open

    std::vector<int16_t> ones = constant(100, 2, 1), twos = constant(100, 2, 2);
    mixer.queue(a, ones.data(), 100);
    EXPECT_TRUE(device.writes.empty());  // b has nothing yet
    mixer.queue(b, twos.data(), 100);
    EXPECT_EQ(std::vector<int>{100}, device.writes);
    EXPECT_EQ(constant(100, 2, 3), asSixteenBits(device.written));
    std::ostringstream state;
    mixer.dump(state);
    // The text spans the end of stream 0 and the start of stream 1, so it can only match if stream
    // 0 itself has no bytes left after the mix.
    EXPECT_NE(std::string::npos, state.str().find("    bufsize: 0\n  }\n  stream 1"));
}

TEST(KwAudioMixer, SumsClipToSixteenBits) {
    FakeAudioDevice device;
    KwAudioMixer mixer(&device);
    int a = open16(mixer, 1), b = open16(mixer, 1);
    const int16_t high[] = {30000, -30000, 100};
    const int16_t low[] = {10000, -10000, -300};
    mixer.queue(a, high, 3);
    mixer.queue(b, low, 3);
    // 30000 + 10000 = 40000 is held at 32767 and -40000 at -32768, while 100 - 300 = -200 passes
    // unchanged.
    EXPECT_EQ((std::vector<int16_t>{32767, -32768, -200}), asSixteenBits(device.written));
}

TEST(KwAudioMixer, OneAndFourByteDevices) {
    {
        // Signed bytes queued, unsigned bytes written: 0 is 128.
        FakeAudioDevice device;
        KwAudioMixer mixer(&device);
        KwStr status;
        int a = mixer.openStream(1, 1, &status, 8000), b = mixer.openStream(1, 1, &status, 8000);
        const signed char x[] = {0, 127, -128, -1};
        const signed char y[] = {0, 127, -128, 0};
        // Sums are clipped on the 16-bit scale: 127 * 256 twice is 65024, clipped to 32767, which
        // is 127 again after the division by 256 and is written as 255.
        mixer.queue(a, x, 4);
        mixer.queue(b, y, 4);
        // -1 * 256 = -256 gives -1 + 128.
        EXPECT_EQ((std::vector<char>{char(128), char(255), char(0), char(127)}), device.written);
    }
    {
        FakeAudioDevice device;
        KwAudioMixer mixer(&device);
        KwStr status;
        int a = mixer.openStream(4, 1, &status, 8000);
        const int32_t x[] = {-1, 65536, 100000, INT32_MIN};
        mixer.queue(a, x, 4);
        std::vector<int32_t> out(4);
        // The size is asserted first so that the memcpy below cannot read beyond what was written.
        ASSERT_EQ(16u, device.written.size());
        std::memcpy(out.data(), device.written.data(), 16);
        // -1 / 65536 truncates to 0, 100000 / 65536 to 1.
        EXPECT_EQ((std::vector<int32_t>{0, 65536, 65536, INT32_MIN}), out);
    }
}

TEST(KwAudioMixer, ClosedStreamsAreMixedAwayLater) {
    FakeAudioDevice device;
    KwAudioMixer mixer(&device);
    int a = open16(mixer, 2, 48000), b = open16(mixer, 1, 22050);
    // Both blocks hold two values a frame, although b was opened with one channel, matching the
    // two channels the device is configured for.
    std::vector<int16_t> longer = constant(150, 2, 5), shorter = constant(100, 2, 1);
    mixer.queue(a, longer.data(), 150);
    mixer.queue(b, shorter.data(), 100);
    // Only the frames that both streams have are mixed: the smaller of 150 and 100. The other 50
    // stay queued on a.
    EXPECT_EQ(std::vector<int>{100}, device.writes);

    size_t configured = device.configurations.size();
    mixer.closeStream(a);  // b is open and empty: nothing to mix
    EXPECT_EQ(std::vector<int>{100}, device.writes);
    ASSERT_EQ(configured + 1, device.configurations.size());
    EXPECT_EQ(2, device.configurations.back().channels);  // a still counts
    EXPECT_EQ(48000.0f, device.configurations.back().rate);
    EXPECT_TRUE(device.outputOpen);

    mixer.closeStream(b);  // no stream open: a's 50 frames are drained
    EXPECT_EQ((std::vector<int>{100, 50}), device.writes);
    EXPECT_FALSE(device.outputOpen);
    EXPECT_EQ(1, device.closes);

    // Drained slots are free again; the table never shrinks.
    EXPECT_EQ(0, open16(mixer, 2));
    std::ostringstream state;
    mixer.dump(state);
    EXPECT_NE(std::string::npos, state.str().find("  num streams: 2\n"));
}

TEST(KwAudioMixer, FailedConfigureGivesNoStream) {
    FakeAudioDevice device;
    // A non-empty text makes the fake refuse to be configured and hand that text back as the
    // status.
    device.failConfigure = "no such rate";
    KwAudioMixer mixer(&device);
    KwStr status;
    EXPECT_EQ(-1, mixer.openStream(2, 2, &status, 96000));
    EXPECT_STREQ("no such rate", status.cStr());
    EXPECT_EQ(0, device.opens);
    device.failConfigure.clear();
    EXPECT_EQ(0, open16(mixer, 2));  // the refused slot was released
}

TEST(KwAudioMixer, FailedReconfigureOnCloseIsPrinted) {
    FakeAudioDevice device;
    KwAudioMixer mixer(&device);
    int a = open16(mixer, 2), b = open16(mixer, 2);
    (void)b;
    // Set only after both openings, so that they succeed. With b still open, closing a configures
    // the device again instead of closing it, and that is the call that fails.
    device.failConfigure = "device went away";
    ::testing::internal::CaptureStderr();
    mixer.closeStream(a);
    EXPECT_EQ("device went away\n", ::testing::internal::GetCapturedStderr());
}

TEST(KwAudioMixer, DisabledMixerLeavesTheDeviceAlone) {
    FakeAudioDevice device;
    // A mixer disabled by setDevice does not configure the device, so the layout that the mixing
    // relies on has to be set by hand.
    device.setLayout(2, 1, 8000);
    KwAudioMixer mixer(&device);
    mixer.setDevice(&device, false);
    int a = open16(mixer, 1);
    const int16_t frames[] = {4, 5};
    mixer.queue(a, frames, 2);
    mixer.closeStream(a);
    EXPECT_TRUE(device.configurations.empty());
    EXPECT_EQ(0, device.opens);
    EXPECT_EQ(0, device.closes);
    EXPECT_EQ(std::vector<int>{2}, device.writes);  // mixing still writes
}

TEST(KwAudioMixer, UnconfiguredDeviceIsNeverDividedBy) {
    FakeAudioDevice device;  // 0 channels, width 0
    // A frame of this device is 0 bytes long, so turning bytes into frames would divide by zero.
    // Queueing, silence, draining and closing each have to cope with that and write nothing.
    KwAudioMixer mixer(&device);
    mixer.setDevice(&device, false);
    int a = open16(mixer, 2);
    const int16_t frames[] = {1, 2, 3, 4};
    mixer.queue(a, frames, 2);
    mixer.queueSilence(a, 2);
    mixer.drain();
    mixer.closeStream(a);
    EXPECT_TRUE(device.writes.empty());
}

TEST(KwAudioMixer, QueuedSilenceWaitsForTheNextMix) {
    FakeAudioDevice device;
    KwAudioMixer mixer(&device);
    int a = open16(mixer, 1);
    // Silence does not set off a mix, even though a is the only open stream. The 3 silent frames
    // go out ahead of the next queued frame, in one write of 4.
    mixer.queueSilence(a, 3);
    EXPECT_TRUE(device.writes.empty());
    const int16_t frames[] = {9};
    mixer.queue(a, frames, 1);
    EXPECT_EQ(std::vector<int>{4}, device.writes);
    EXPECT_EQ((std::vector<int16_t>{0, 0, 0, 9}), asSixteenBits(device.written));
    mixer.queue(-1, frames, 1);  // ids outside the table do nothing
    mixer.queue(7, frames, 1);
    mixer.closeStream(7);
    EXPECT_EQ(std::vector<int>{4}, device.writes);
}

TEST(KwAudioMixer, DumpDescribesEverySlot) {
    FakeAudioDevice device;
    KwAudioMixer mixer(&device);
    mixer.setDevice(&device, false);
    device.setLayout(2, 1, 8000);
    int a = open16(mixer, 1);
    open16(mixer, 1);
    mixer.closeStream(a);
    std::ostringstream out;
    mixer.dump(out);
    std::ostringstream null;
    // How a null pointer is printed depends on the standard library, so the expected text is
    // produced the same way.
    null << static_cast<const void*>(nullptr);
    // Both slots share this text, since a closed slot keeps its width and channels and neither
    // stream has had frames queued.
    const std::string slot = "    bytes per samp: 2\n    channels: 1\n    buf: " + null.str() + "\n    bufsize: 0\n  }\n";
    EXPECT_EQ("mixer stream states:\n"
              "  mixer streams open flag: 1\n"
              "  num streams: 2\n"
              "  stream 0 {\n    is open: false\n" + slot +
              "  stream 1 {\n    is open: true\n" + slot,
              out.str());
}

TEST(KwAudioMixer, InstanceTakesTheFactoryDevice) {
    // The instance is shared by the whole process and setenv changes its environment, so both
    // happen in a child process and cannot reach the other tests.
    auto r = testsupport::runExpectationsInChild(
        [] {
            setenv("V_AUDIO", "alsa", 1);
            KwAudioMixer* mixer = KwAudioMixer::instance();
            EXPECT_EQ(mixer, KwAudioMixer::instance());
            EXPECT_EQ(mixer->device(), KwGetAudioDevice());
        },
        30);
    EXPECT_EQ(0, r.exitStatus);
    EXPECT_EQ("", r.output);
}
