/*
 * Checks playback and capture through ALSA, first in the helper functions that work out rates,
 * piece sizes and the silent lead-in, then on a device that was never opened, and last on real
 * ALSA streams. For those the fixture points ALSA's "default" device at plain files, so that
 * played frames can be read back as bytes. In the calls that take a direction, 1 is capture and 2
 * is playback. A device is configured, then opened per direction, then written or read. The tests
 * that compare played bytes let the device go out of scope first.
 */
#include "KwAlsaAudioDevice.h"

#include "TestSupport.h"

#include <Kw/str>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

using testsupport::TempDir;

TEST(KwAlsaAudioDevice, RequestedRateAndPrefill) {
    struct Case {
        float rate;
        int requested, prefill;
    } cases[] = {
        {44100.4f, 44100, 4410},
        {22050.5f, 22051, 2205},
        {48000, 48000, 4800},
        {8000, 8000, 800},
        {0, 0, 0},
    };
    // The requested rate is rounded to the nearest whole number, so 22050.5 becomes 22051. The
    // prefill is a tenth of a second in whole frames: 22050.5 / 10 gives 2205. A rate of 0 gives 0
    // for both.
    for (const Case& c : cases) {
        EXPECT_EQ(c.requested, KwAlsaRequestedRate(c.rate)) << c.rate;
        EXPECT_EQ(c.prefill, KwAlsaPrefillFrames(c.rate)) << c.rate;
    }
}

TEST(KwAlsaAudioDevice, CapturePiecesRefuseFramesLargerThanTheScratch) {
    // The arguments are bytes per sample and channels, and the results fit a scratch of 1024
    // bytes: 1024 / (2 x 2) = 256 frames. A frame of 4 x 256 bytes just fits once, while 4 x 257 =
    // 1028 does not fit and gives 0. A width of 0 also gives 0 and must not lead to a division by
    // zero.
    EXPECT_EQ(256, KwAlsaCapturePieceFrames(2, 2));
    EXPECT_EQ(1024, KwAlsaCapturePieceFrames(1, 1));
    EXPECT_EQ(1, KwAlsaCapturePieceFrames(4, 256));
    EXPECT_EQ(0, KwAlsaCapturePieceFrames(4, 257));
    EXPECT_EQ(0, KwAlsaCapturePieceFrames(0, 2));  // not configured
}

TEST(KwAlsaAudioDevice, PrefillPutsSilenceBeforeTheFrames) {
    char out[5];
    const char frames[] = {1, 2};
    // Five frames are wanted and two are given, so three frames of silence come first. Silence for
    // 1-byte samples is 0x80, the middle of the unsigned range.
    KwAlsaComposePrefill(out, 5, frames, 2, 1, 1);
    EXPECT_EQ(std::string("\x80\x80\x80\x01\x02", 5), std::string(out, 5));

    char wide[12];
    const int16_t stereo[] = {7, -7};
    // Three frames of 2 x 2 bytes with one given: two silent frames fill the first 8 bytes with
    // zeros, and the real frame starts at byte 8.
    KwAlsaComposePrefill(wide, 3, stereo, 1, 2, 2);
    EXPECT_EQ(std::string(8, '\0'), std::string(wide, 8));
    EXPECT_EQ(0, std::memcmp(wide + 8, stereo, 4));

    // Frames already at the end of the buffer stay where they are.
    char inPlace[4] = {9, 9, 5, 6};
    KwAlsaComposePrefill(inPlace, 4, inPlace + 2, 2, 1, 1);
    EXPECT_EQ(std::string("\x80\x80\x05\x06", 4), std::string(inPlace, 4));
}

TEST(KwAlsaAudioDevice, ClosedDeviceMovesNothing) {
    KwAlsaAudioDevice device;
    // A null status is accepted here. Storing the layout does not open anything, so write and read
    // both report 0 frames, and closing directions that were never opened must do no harm.
    device.configure(nullptr, 2, 2, 44100);
    const int16_t frames[4] = {};
    EXPECT_EQ(0, device.write(frames, 2));
    int16_t buffer[4];
    EXPECT_EQ(0, device.read(buffer, 2, false));
    device.close(2);
    device.close(1);
}

// ALSA's "default" device made a file plug-in over the null device through
// ALSA_CONFIG_PATH: no sound hardware is involved, and what is played lands
// in a file.
class AlsaOnFilePlugin : public ::testing::Test {
protected:
    // Prepares the capture file and the ALSA configuration, switches the environment to it and
    // tries a playback open. If that fails, the reason is kept in skipReason, and each test of
    // this fixture looks at it first and skips itself.
    void SetUp() override {
        output = dir.file("played.raw");
        input = dir.file("captured.raw");
        // 40000 frames of 2 x 2 bytes, about 0.9 seconds at 44100 Hz. That is more than the
        // capture test asks for.
        testsupport::writeFile(input, std::string(40000 * 4, '\x11'));
        std::string config = dir.file("asound.conf");
        testsupport::writeFile(config, "pcm.!default {\n"
                                       "    type file\n"
                                       "    slave.pcm \"nullpcm\"\n"
                                       "    file \"" + output + "\"\n"
                                       "    infile \"" + input + "\"\n"
                                       "    format \"raw\"\n"
                                       "}\n"
                                       "pcm.nullpcm {\n"
                                       "    type null\n"
                                       "}\n");
        // The old value is copied into a string because the pointer from getenv may no longer be
        // valid after setenv. The separate flag tells a variable that was unset from one that was
        // empty.
        const char* old = std::getenv("ALSA_CONFIG_PATH");
        hadConfigPath = old != nullptr;
        if (old) oldConfigPath = old;
        // This has to come before the first open below, which would otherwise use the machine's
        // own ALSA configuration.
        setenv("ALSA_CONFIG_PATH", config.c_str(), 1);

        KwAlsaAudioDevice probe;
        KwStr status;
        probe.configure(&status, 2, 2, 44100);
        if (!probe.open(&status, 2)) {
            skipReason = std::string("ALSA file plug-in over the null device unusable: ") + status.cStr();
        }
    }

    // Puts the environment back as it was, so that later tests in the same process do not play
    // into a file of this fixture.
    void TearDown() override {
        if (hadConfigPath) {
            setenv("ALSA_CONFIG_PATH", oldConfigPath.c_str(), 1);
        } else {
            unsetenv("ALSA_CONFIG_PATH");
        }
    }

    // The whole output so far. Call it after the device is gone, as frames still buffered would be
    // missing from the file.
    std::string played() const { return testsupport::readFile(output); }

    TempDir dir;
    std::string output, input, skipReason, oldConfigPath;
    bool hadConfigPath = false;
};

TEST_F(AlsaOnFilePlugin, FirstShortWriteIsPaddedToOneTenthSecond) {
    if (!skipReason.empty()) GTEST_SKIP() << skipReason;
    std::vector<int16_t> frames(2000);
    // The values run from 1 to 2000 and are never 0, so no sample can pass for silence. They make
    // 1000 stereo frames, or 4000 bytes.
    for (size_t i = 0; i < frames.size(); ++i) frames[i] = static_cast<int16_t>(i + 1);
    {
        // The inner block destroys the device, and so ends the stream, before the file is read.
        KwAlsaAudioDevice device;
        KwStr status;
        device.configure(&status, 2, 2, 44100.4f);
        ASSERT_TRUE(device.open(&status, 2)) << status.cStr();
        device.write(frames.data(), 1000);
        device.write(frames.data(), 1000);  // not padded again
    }
    std::string bytes = played();
    const std::string block(reinterpret_cast<const char*>(frames.data()), 4000);
    ASSERT_GE(bytes.size(), 4410u * 4 + 8000);
    // A tenth of a second is 4410 frames. The first write brings 1000, so 3410 silent frames of 4
    // bytes go before it. The second block then starts exactly at frame 4410, with no silence
    // between the two.
    EXPECT_EQ(std::string(3410 * 4, '\0'), bytes.substr(0, 3410 * 4));
    EXPECT_EQ(block, bytes.substr(3410 * 4, 4000));
    EXPECT_EQ(block, bytes.substr(4410 * 4, 4000));
    // Whatever the close played out after them is silence.
    EXPECT_EQ(std::string(bytes.size() - 4410 * 4 - 4000, '\0'), bytes.substr(4410 * 4 + 4000));
}

TEST_F(AlsaOnFilePlugin, EightBitSilenceIsUnsigned) {
    if (!skipReason.empty()) GTEST_SKIP() << skipReason;
    const unsigned char frames[] = {200, 201};
    {
        KwAlsaAudioDevice device;
        device.configure(nullptr, 1, 1, 8000);
        KwStr status;
        ASSERT_TRUE(device.open(&status, 2)) << status.cStr();
        device.write(frames, 2);
    }
    std::string bytes = played();
    ASSERT_GE(bytes.size(), 800u);
    // At 8000 Hz the tenth of a second is 800 one-byte frames. Two are real, so 798 bytes of 0x80
    // come first and the samples 200 and 201 (0xc8 and 0xc9) follow.
    EXPECT_EQ(std::string(798, '\x80'), bytes.substr(0, 798));
    EXPECT_EQ(std::string("\xc8\xc9", 2), bytes.substr(798, 2));
}

TEST_F(AlsaOnFilePlugin, WriteThatCannotRecoverReturns) {
    if (!skipReason.empty()) GTEST_SKIP() << skipReason;
    KwAlsaAudioDevice device;
    KwStr status;
    device.configure(&status, 3, 2, 44100);  // no ALSA format for 3 bytes
    EXPECT_FALSE(device.open(&status, 2));
    // Only the first 31 characters, the fixed part of the message, are compared.
    EXPECT_EQ("Unsupported audio sample size: ", std::string(status.cStr()).substr(0, 31));
    EXPECT_TRUE(device.isOpen(2));  // the handle stays until closed
    // Ten frames of 3 x 2 bytes. The test passes by coming back from the write at all.
    const char frames[60] = {};
    device.write(frames, 10);  // the stream cannot take it: dropped, not retried forever
    device.close(2);
    EXPECT_FALSE(device.isOpen(2));
}

TEST_F(AlsaOnFilePlugin, ConfigureReopensOpenDirections) {
    if (!skipReason.empty()) GTEST_SKIP() << skipReason;
    KwAlsaAudioDevice device;
    KwStr status;
    device.configure(&status, 2, 2, 44100);
    ASSERT_TRUE(device.open(&status, 2));
    ASSERT_TRUE(device.open(&status, 1));
    // Both directions are open when the layout changes, so both have to be open again afterwards,
    // now with one channel at 22050 Hz.
    EXPECT_TRUE(device.configure(&status, 2, 1, 22050));
    EXPECT_TRUE(device.isOpen(1));
    EXPECT_TRUE(device.isOpen(2));
    EXPECT_EQ(1, device.channels());
    EXPECT_EQ(22050.0f, device.rate());
}

TEST_F(AlsaOnFilePlugin, CaptureReadsWhatWasAskedFor) {
    if (!skipReason.empty()) GTEST_SKIP() << skipReason;
    KwAlsaAudioDevice device;
    KwStr status;
    device.configure(&status, 2, 2, 44100);
    ASSERT_TRUE(device.open(&status, 1)) << status.cStr();
    std::vector<int16_t> buffer(2 * 500);
    // With false as the last argument the read waits until all 500 frames are there. With true it
    // may return early with fewer, but here with at least one.
    EXPECT_EQ(500, device.read(buffer.data(), 500, false));
    int some = device.read(buffer.data(), 500, true);
    EXPECT_GE(some, 1);
    EXPECT_LE(some, 500);
    device.close(1);
    EXPECT_FALSE(device.isOpen(1));
}

TEST_F(AlsaOnFilePlugin, CaptureOfFramesLargerThanTheScratchIsRefused) {
    if (!skipReason.empty()) GTEST_SKIP() << skipReason;
    KwAlsaAudioDevice device;
    KwStr status;
    device.configure(&status, 4, 300, 8000);
    // The result is ignored on purpose: a direction whose setup was refused still counts as open,
    // which is all that the read below needs.
    device.open(&status, 1);  // whether ALSA takes 300 channels or not
    ASSERT_TRUE(device.isOpen(1));
    std::vector<char> buffer(4 * 300 * 4);
    // One frame is 4 x 300 = 1200 bytes, more than the 1024-byte scratch, so the read gives up
    // with 0 frames and does not loop without progress.
    EXPECT_EQ(0, device.read(buffer.data(), 4, false));
}
