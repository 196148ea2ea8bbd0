#include "KwAudioDevice.h"

#include "ChildProcess.h"
#include "FakeAudioDevice.h"
#include "KwAlsaAudioDevice.h"
#include "KwOSSAudioDevice.h"
#include "TestSupport.h"

#include <Kw/str>

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

using childtest::runInChild;

namespace {

bool haveDsp() { return access("/dev/dsp", F_OK) == 0; }

// In a child: sets or unsets V_AUDIO, asks the factory three times and exits
// 0 when every answer was the same device of the kind wanted (1 ALSA, 2 OSS).
childtest::ChildResult askFactory(const char* value, int wanted) {
    return runInChild([=] {
        if (value) {
            setenv("V_AUDIO", value, 1);
        } else {
            unsetenv("V_AUDIO");
        }
        KwAudioDevice* first = KwGetAudioDevice();
        for (int i = 0; i < 2; ++i) {
            if (KwGetAudioDevice() != first) return 10;
        }
        bool alsa = dynamic_cast<KwAlsaAudioDevice*>(first) != nullptr;
        bool oss = dynamic_cast<KwOSSAudioDevice*>(first) != nullptr;
        return (wanted == 1 && alsa) || (wanted == 2 && oss) ? 0 : 11;
    });
}

}  // namespace

TEST(KwGetAudioDevice, ChoosesByVAudio) {
    auto alsa = askFactory("alsa", 1);
    EXPECT_EQ(0, alsa.status);
    EXPECT_EQ("", alsa.err);

    for (const char* value : {static_cast<const char*>(nullptr), "oss"}) {
        if (haveDsp()) {
            auto oss = askFactory(value, 2);
            EXPECT_EQ(0, oss.status);
            EXPECT_EQ("", oss.err);
        } else {
            // Told once per process, however often the factory is asked.
            auto fallback = askFactory(value, 1);
            EXPECT_EQ(0, fallback.status);
            EXPECT_EQ("No /dev/dsp -- falling back to ALSA\n", fallback.err);
        }
    }
}

TEST(KwGetAudioDevice, InvalidValueEndsTheProcess) {
    for (const char* value : {"OSS", "", "pulse", "alsa "}) {
        auto r = askFactory(value, 1);
        EXPECT_EQ(1, r.status) << value;
        EXPECT_EQ("Invalid value for environment variable V_AUDIO\n  valid values are: oss alsa\n", r.err)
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
    device.writeSilence(0);
    EXPECT_TRUE(device.writes.empty());
}

TEST(KwAudioDevice, ConfigureOfAClosedDeviceOnlyStores) {
    testsupport::TempDir dir;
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
