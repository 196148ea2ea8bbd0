// KwAlsaAudioDevice: plays and captures through the ALSA PCM device
// "default". After every output open and every write failure the next short
// write is padded with silence to at least 100 ms, so the device never runs
// dry at once. The device owns its record and PCM handles; destroying it
// plays out and closes them and releases ALSA's global configuration.
#pragma once

#include "KwAudioDevice.h"

struct KwAlsaAudioDevice_LocalData;

class KwAlsaAudioDevice : public KwAudioDevice {
public:
    KwAlsaAudioDevice();
    ~KwAlsaAudioDevice() override;
    KwAlsaAudioDevice(const KwAlsaAudioDevice&) = delete;
    KwAlsaAudioDevice& operator=(const KwAlsaAudioDevice&) = delete;

    // A failure after the PCM opened leaves that direction open.
    bool configure(KwStr* status, int bytesPerSample, int channels, float rate) override;
    bool isOpen(int direction) override;
    bool open(KwStr* status, int direction) override;
    // Closing the output first plays out a buffer of silence.
    void close(int direction) override;
    // Failures are recovered silently; frames that cannot be written after
    // recovery fails (or keeps failing) are dropped. Without an open output
    // nothing happens.
    long write(const void* frames, int count) override;
    int bytesPerSample() override;
    int channels() override;
    float rate() override;
    // The first read after an input open throws away what was queued. 0 when
    // the input is not open or a frame is larger than 1024 bytes.
    int read(void* buffer, int count, bool onlyAvailable) override;

private:
    KwAlsaAudioDevice_LocalData* _data;
};

// The integer rate asked of ALSA: the rate rounded to the nearest integer.
int KwAlsaRequestedRate(float rate);
// Frames of the silence prefill: a tenth of the requested rate (100 ms).
int KwAlsaPrefillFrames(float rate);
// Frames per piece when queued capture is thrown away through a 1024-byte
// scratch buffer; 0 (refused) when a frame does not fit it.
int KwAlsaCapturePieceFrames(int bytesPerSample, int channels);
// Fills out (prefillFrames frames) with silence followed by the count
// frames at frames, which may lie inside out; count < prefillFrames.
void KwAlsaComposePrefill(char* out, int prefillFrames, const void* frames, int count,
                          int bytesPerSample, int channels);
