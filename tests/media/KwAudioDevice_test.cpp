/*
 * Checks how the environment variable V_AUDIO selects the ALSA or the OSS device, and what the
 * audio devices have in common: writing silence and storing a layout while closed. The factory
 * keeps one device for the whole process and ends the process on a bad value, so each question to
 * it runs in a forked child whose exit status and output are then compared. The other tests run in
 * the test process, on a fake device that records its writes or on real devices that are never
 * opened.
 */
#include "KwAudioDevice.h"

#include "FakeAudioDevice.h"
#include "ForkedChild.h"
#include "KwAlsaAudioDevice.h"
#include "KwOSSAudioDevice.h"
#include "TestSupport.h"

#include <Kw/str>

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

namespace {

// Tests only that the path exists, not that it can be opened. The factory test uses it to choose
// which outcome to expect on this machine.
bool haveDsp() { return access("/dev/dsp", F_OK) == 0; }

// In a child: sets or unsets V_AUDIO, asks the factory three times and
// expects every answer to be the same device of the kind wanted (1 ALSA,
// 2 OSS).
testsupport::ChildOutcome askFactory(const char* value, int wanted) {
    // The changed environment and the device that the factory keeps stay in the child, so one call
    // cannot influence the next.
    return testsupport::runExpectationsInChild(
        [=] {
            if (value) {
                setenv("V_AUDIO", value, 1);
            } else {
                unsetenv("V_AUDIO");
            }
            KwAudioDevice* first = KwGetAudioDevice();
            for (int i = 0; i < 2; ++i) EXPECT_EQ(KwGetAudioDevice(), first);
            bool alsa = dynamic_cast<KwAlsaAudioDevice*>(first) != nullptr;
            bool oss = dynamic_cast<KwOSSAudioDevice*>(first) != nullptr;
            EXPECT_TRUE((wanted == 1 && alsa) || (wanted == 2 && oss));
        },
        30);
}

}  // namespace

TEST(KwGetAudioDevice, ChoosesByVAudio) {
    auto alsa = askFactory("alsa", 1);
    EXPECT_EQ(0, alsa.exitStatus);
    EXPECT_EQ("", alsa.output);

    // An unset variable must act like "oss". The cast gives the list one element type, as nullptr
    // and a string literal have none in common.
    for (const char* value : {static_cast<const char*>(nullptr), "oss"}) {
        if (haveDsp()) {
            auto oss = askFactory(value, 2);
            EXPECT_EQ(0, oss.exitStatus);
            EXPECT_EQ("", oss.output);
        } else {
            // Told once per process, however often the factory is asked.
            auto fallback = askFactory(value, 1);
            EXPECT_EQ(0, fallback.exitStatus);
            EXPECT_EQ("No /dev/dsp -- falling back to ALSA\n", fallback.output);
        }
    }
}

TEST(KwGetAudioDevice, InvalidValueEndsTheProcess) {
    // The match is exact: capitals and a trailing space are refused, and an empty value is not
    // treated as unset. The process ends inside the factory, so the kind passed as wanted plays no
    // part.
    for (const char* value : {"OSS", "", "pulse", "alsa "}) {
        auto r = askFactory(value, 1);
        EXPECT_EQ(1, r.exitStatus) << value;
        EXPECT_EQ("Invalid value for environment variable V_AUDIO\n  valid values are: oss alsa\n", r.output)
            << value;
    }
}

TEST(KwAudioDevice, WriteSilenceInTheDeviceLayout) {
    struct Case {
        int width, channels, frames;
        std::vector<char> bytes;
    } cases[] = {
        {1, 2, 3, std::vector<char>(6, static_cast<char>(128))},
        {2, 1, 2, std::vector<char>(4, 0)},
        {4, 2, 1, std::vector<char>(8, 0)},
    };
    for (const Case& c : cases) {
        FakeAudioDevice device;
        device.setLayout(c.width, c.channels, 8000);
        device.writeSilence(c.frames);
        EXPECT_EQ(std::vector<int>{c.frames}, device.writes);
        EXPECT_EQ(c.bytes, device.written);
    }
    FakeAudioDevice device;
    device.setLayout(2, 2, 8000);
    // With no frames the device's write must not be called at all.
    device.writeSilence(0);
    EXPECT_TRUE(device.writes.empty());
}

TEST(KwAudioDevice, ConfigureOfAClosedDeviceOnlyStores) {
    testsupport::TempDir dir;
    // The path lies in a fresh temporary directory where no such file was made. Storing a layout
    // must therefore succeed without touching a device, and must leave the status null.
    KwOSSAudioDevice oss(dir.file("dsp").c_str());
    KwAlsaAudioDevice alsa;
    for (KwAudioDevice* device : {static_cast<KwAudioDevice*>(&oss), static_cast<KwAudioDevice*>(&alsa)}) {
        KwStr status;
        EXPECT_TRUE(device->configure(&status, 2, 6, 44100));
        EXPECT_TRUE(status.isNull());
        EXPECT_EQ(2, device->bytesPerSample());
        EXPECT_EQ(6, device->channels());
        EXPECT_EQ(44100.0f, device->rate());
        EXPECT_FALSE(device->isOpen(1));
        EXPECT_FALSE(device->isOpen(2));
    }
}
