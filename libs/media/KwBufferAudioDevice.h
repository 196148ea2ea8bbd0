// KwBufferAudioDevice: an audio device whose medium is an audio sample
// buffer instead of sound hardware. Frames written are recorded into the
// buffer from the write position on, frames read are taken from it from the
// read position on; the device's layout is the buffer's. A new layout keeps
// the bytes the buffer holds: its frame count becomes the whole frames of
// the new layout in them, and the read and write positions the frames
// before the bytes they stood at, so no read or write passes the buffer's
// block. The buffer is not owned and must outlive the device.
#pragma once

#include "KwAudioDevice.h"

class KwAudioSamples;

class KwBufferAudioDevice : public KwAudioDevice {
public:
    explicit KwBufferAudioDevice(KwAudioSamples* samples);
    ~KwBufferAudioDevice() override;
    KwBufferAudioDevice(const KwBufferAudioDevice&) = delete;
    KwBufferAudioDevice& operator=(const KwBufferAudioDevice&) = delete;

    // Gives the buffer that layout (the rate truncated), its bytes kept;
    // never fails.
    bool configure(KwStr* status, int bytesPerSample, int channels, float rate) override;
    // Direction 2 is the output, any other the input.
    bool isOpen(int direction) override;
    // Never fails.
    bool open(KwStr* status, int direction) override;
    // Rewinds that direction's position to frame 0.
    void close(int direction) override;
    // 1-byte samples arrive unsigned, as the hardware side has them, and are
    // recorded signed. The buffer grows as needed; a write that would take it
    // past kLargestAudioSamplesBlock bytes records nothing. The result is the
    // frames recorded.
    long write(const void* frames, int count) override;
    int bytesPerSample() override;
    int channels() override;
    float rate() override;
    // The frames left from the read position, at most count; 0 at the end.
    int read(void* buffer, int count, bool onlyAvailable) override;

private:
    KwAudioSamples* _samples;
    bool _inputOpen;
    bool _outputOpen;
    int _readPosition;
    int _writePosition;
};
