// KwOSSAudioDevice: plays and captures through the OSS device file
// "/dev/dsp" (another path only for tests). It owns its record; descriptors
// that are open when it is destroyed are left to the end of the process.
// Only 1- and 2-byte samples are supported by the device.
#pragma once

#include "KwAudioDevice.h"

struct KwOSSAudioDevice_LocalData;

class KwOSSAudioDevice : public KwAudioDevice {
public:
    explicit KwOSSAudioDevice(const char* devicePath = "/dev/dsp");
    ~KwOSSAudioDevice() override;
    KwOSSAudioDevice(const KwOSSAudioDevice&) = delete;
    KwOSSAudioDevice& operator=(const KwOSSAudioDevice&) = delete;

    // A failure after the device file opened leaves that direction open.
    bool configure(KwStr* status, int bytesPerSample, int channels, float rate) override;
    bool isOpen(int direction) override;
    bool open(KwStr* status, int direction) override;
    // Closing the output first queues one fragment of silence.
    void close(int direction) override;
    // Bytes written; a failure is reported with perror and gives 0.
    long write(const void* frames, int count) override;
    int bytesPerSample() override;
    int channels() override;
    float rate() override;
    int read(void* buffer, int count, bool onlyAvailable) override;

    // One output fragment as the driver tells it; 0 when it cannot.
    int outputFragmentBytes();
    float outputFragmentSeconds();

private:
    KwOSSAudioDevice_LocalData* _data;
};

// The SNDCTL_DSP_SETFRAGMENT argument for that layout: pieces of the next
// power of two above 1/60 s, as many as fill 0.2 s (at least 2), as
// (count << 16) | log2(size). False when fewer than 60 bytes per second
// leave no piece size.
bool KwOSSFragmentRequest(int bytesPerSample, int channels, float rate, int* request);
// AFMT_U8 for 1 byte, AFMT_S16_LE for 2; 0 for any other width.
int KwOSSSampleFormat(int bytesPerSample);
// The text written after "read error: " for a failed capture start.
const char* KwOSSReadErrorText(int err);
