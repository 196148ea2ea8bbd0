/*
 * Picks the process-wide sound device and writes silence through whichever device it is called on.
 * The environment is read on every call, so the choice can change while both device objects stay
 * the same. Only the fallback notice is remembered.
 */
#include "KwAudioDevice.h"

#include "KwAlsaAudioDevice.h"
#include "KwOSSAudioDevice.h"

#include <Kw/env>
#include <Kw/files>
#include <Kw/str>

#include <cstdlib>
#include <iostream>
#include <vector>

KwAudioDevice::~KwAudioDevice() = default;

void KwAudioDevice::writeSilence(int frames) {
    if (frames <= 0) return;
    // Widened to long before multiplying. A device without a layout gives 0 and writes nothing.
    long bytes = static_cast<long>(frames) * bytesPerSample() * channels();
    if (bytes <= 0) return;
    std::vector<unsigned char> silence(bytes, KwAudioSilenceByte(bytesPerSample()));
    write(silence.data(), frames);
}

KwAudioDevice* KwGetAudioDevice() {
    // Made once, OSS first, so they go at exit in reverse order: ALSA first.
    static KwOSSAudioDevice oss;
    static KwAlsaAudioDevice alsa;
    static bool toldFallback = false;

    KwStr choice = KwGetEnv("V_AUDIO");
    if (choice.isNull()) choice = "oss";
    if (choice == "oss" && !KwFileExists("/dev/dsp")) {
        if (!toldFallback) std::cerr << "No /dev/dsp -- falling back to ALSA\n";
        toldFallback = true;
        choice = "alsa";
    }
    if (choice == "oss") return &oss;
    if (choice == "alsa") return &alsa;
    std::cerr << "Invalid value for environment variable V_AUDIO\n"
              << "  valid values are: oss alsa\n";
    std::exit(1);
}
