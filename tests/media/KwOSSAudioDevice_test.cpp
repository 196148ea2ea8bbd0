/*
 * Checks the sound device class without sound hardware. The fragment arithmetic, sample formats
 * and error texts are plain functions tested by tables. The device itself is pointed at a missing
 * path or an ordinary file, so that a test can follow open, configure and close through their
 * failures. A failed open may still leave a direction open, so these tests close it explicitly.
 */
#include "KwOSSAudioDevice.h"

#include "TestSupport.h"

#include <Kw/str>

#include <gtest/gtest.h>

#include <linux/soundcard.h>

#include <cerrno>

using testsupport::TempDir;

// The request word has the number of fragments, 12, in its upper half and the power of two of
// their size in its lower half. A piece is a sixtieth of a second, rounded up to a power of two:
// 44100 x 2 x 2 = 176400 bytes a second gives 2940, which lies between 2^11 and 2^12, so the
// exponent is 12. Below 60 bytes a second the piece would be 0 bytes, and the function returns
// false.
TEST(KwOSSAudioDevice, FragmentRequest) {
    struct Case {
        int width, channels;
        float rate;
        bool ok;
        int request;
    } cases[] = {
        {2, 2, 44100, true, (12 << 16) | 12},  // 176400 B/s, pieces of 2940 -> 2^12
        {1, 1, 8000, true, (12 << 16) | 8},    // 8000 B/s, pieces of 133 -> 2^8
        {2, 2, 48000, true, (12 << 16) | 12},  // pieces of 3200
        {1, 1, 60, true, (12 << 16) | 0},      // pieces of 1 byte
        {1, 1, 59, false, 0},                  // under 60 B/s there is no piece
        {2, 2, 0, false, 0},                   // a device not yet configured
        {0, 2, 44100, false, 0},
    };
    for (const Case& c : cases) {
        int request = -1;
        EXPECT_EQ(c.ok, KwOSSFragmentRequest(c.width, c.channels, c.rate, &request)) << c.rate;
        // The request is compared only on success; its value after a refusal is left unspecified
        // here.
        if (c.ok) {
            EXPECT_EQ(c.request, request) << c.rate;
        }
    }
}

TEST(KwOSSAudioDevice, SampleFormatAndReadErrorTexts) {
    EXPECT_EQ(AFMT_U8, KwOSSSampleFormat(1));
    EXPECT_EQ(AFMT_S16_LE, KwOSSSampleFormat(2));
    // Zero means that there is no format for this sample width.
    EXPECT_EQ(0, KwOSSSampleFormat(4));
    struct Case {
        int err;
        const char* text;
    } cases[] = {
        {EINTR, "interrupted\n"},
        {EIO, "I/O Error\n"},
        {EBADF, "invalid file descriptor\n"},
        {EAGAIN, "not a socket, or would block\n"},
        {EFAULT, "buf outside address space\n"},
        {EISDIR, "file descriptor is a directory\n"},
        {EINVAL, "object unsuitible for reading, or data alignment error\n"},
        {ENOSPC, "Unknown error\n"},
    };
    for (const Case& c : cases) EXPECT_STREQ(c.text, KwOSSReadErrorText(c.err));
}

TEST(KwOSSAudioDevice, OpenFailuresSetTheStatus) {
    TempDir dir;
    std::string missing = dir.file("no-dsp");
    KwOSSAudioDevice device(missing.c_str());
    // With nothing open, this just sets the format for a later open, and the status may be null
    // here too.
    device.configure(nullptr, 2, 2, 44100);
    KwStr status;
    EXPECT_FALSE(device.open(&status, 2));
    EXPECT_EQ("Couldn't open " + missing + ".  No such file or directory", std::string(status.cStr()));
    EXPECT_FALSE(device.isOpen(2));
    // Directions are 1 or 2; any other number is reported like a system error, with the text of
    // EINVAL.
    EXPECT_FALSE(device.open(&status, 3));
    EXPECT_EQ("Couldn't open " + missing + ".  Invalid argument", std::string(status.cStr()));
    EXPECT_FALSE(device.open(nullptr, 1));  // the status may be left out
}

// A plain file opens like the device but refuses every sound request, which
// shows the steps after the open without any sound hardware.
TEST(KwOSSAudioDevice, RequestsRefusedAfterTheOpenLeaveItOpen) {
    TempDir dir;
    std::string path = dir.file("dsp");
    testsupport::writeFile(path, std::string(64, '\0'));
    KwOSSAudioDevice device(path.c_str());
    device.configure(nullptr, 2, 2, 44100);
    for (int direction : {2, 1}) {
        // A fresh status for each direction, so the second pass cannot succeed on the first one's
        // text.
        KwStr status;
        EXPECT_FALSE(device.open(&status, direction));
        EXPECT_STREQ("Couldn't set audio device to 2 channels", status.cStr());
        // The failed request does not close the descriptor, so the caller has to close a direction
        // even after open() returned false.
        EXPECT_TRUE(device.isOpen(direction));
        device.close(direction);
        EXPECT_FALSE(device.isOpen(direction));
    }
    // The requests failed before a fragment size was agreed, so both figures stay at zero.
    EXPECT_EQ(0, device.outputFragmentBytes());
    EXPECT_EQ(0.0f, device.outputFragmentSeconds());
}

TEST(KwOSSAudioDevice, OutputWithoutRateCannotOpen) {
    TempDir dir;
    std::string path = dir.file("dsp");
    testsupport::writeFile(path, "");
    KwOSSAudioDevice device(path.c_str());
    KwStr status;
    EXPECT_FALSE(device.open(&status, 2));  // never configured: rate 0
    EXPECT_FALSE(status.isNull());
    EXPECT_TRUE(device.isOpen(2));
    device.close(2);  // the drain divides by nothing here either
    EXPECT_FALSE(device.isOpen(2));
}

TEST(KwOSSAudioDevice, ConfigureReopensOpenDirections) {
    TempDir dir;
    std::string path = dir.file("dsp");
    testsupport::writeFile(path, "");
    KwOSSAudioDevice device(path.c_str());
    device.configure(nullptr, 2, 2, 44100);
    // The result is ignored because a plain file makes open() fail at the channel request; what
    // matters is that the direction counts as open afterwards.
    device.open(nullptr, 2);
    ASSERT_TRUE(device.isOpen(2));
    KwStr status;
    // Configuring while a direction is open closes and reopens it with the new format. The text
    // names 1 channel, so it comes from this second attempt and not from the first open.
    EXPECT_FALSE(device.configure(&status, 1, 1, 8000));
    EXPECT_STREQ("Couldn't set audio device to 1 channels", status.cStr());
    EXPECT_TRUE(device.isOpen(2));  // reopened, then refused again
    // After the refusal the rate returns to 44100, while channels and sample width keep the newly
    // requested values of 1.
    EXPECT_EQ(44100.0f, device.rate());  // the old rate is back
    EXPECT_EQ(1, device.channels());
    EXPECT_EQ(1, device.bytesPerSample());
    device.close(2);
}
