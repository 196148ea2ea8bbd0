// KwAudioDevice: the abstract sound device the audio mixer plays through. It
// is configured with a sample width (1, 2 or 4 bytes), a channel count and a
// rate, opened for input (direction 1, capture) or output (2, playback) and
// moves interleaved frames; on the hardware side 1-byte samples are unsigned
// (silence 128), wider ones signed little-endian. KwGetAudioDevice picks the
// process-wide ALSA or OSS device by V_AUDIO; those devices live to exit.
#pragma once

class KwStr;

class KwAudioDevice {
public:
    virtual ~KwAudioDevice();

    // A failing configure or open sets *status (when given) and returns false.
    // configure keeps open directions open by closing and reopening them.
    virtual bool configure(KwStr* status, int bytesPerSample, int channels, float rate) = 0;
    virtual bool isOpen(int direction) = 0;
    virtual bool open(KwStr* status, int direction) = 0;
    virtual void close(int direction) = 0;
    // Blocks until the frames are queued; the result is the device's own count.
    virtual long write(const void* frames, int count) = 0;
    virtual int bytesPerSample() = 0;
    virtual int channels() = 0;
    virtual float rate() = 0;
    // Frames read into buffer; with onlyAvailable no more than are waiting.
    virtual int read(void* buffer, int count, bool onlyAvailable) = 0;

    // Writes that many frames of silence in the configured layout.
    void writeSilence(int frames);
};

// The process-wide device chosen by V_AUDIO on every call: "oss" (also when
// unset) or "alsa"; "oss" without /dev/dsp falls back to ALSA with one line on
// standard error per process. Any other value, the empty one included, ends
// the process with status 1 after two lines on standard error. The devices
// are made on the first call and never opened here.
KwAudioDevice* KwGetAudioDevice();

// The byte that makes silence in a sample of that width on the hardware side.
inline unsigned char KwAudioSilenceByte(int bytesPerSample) { return bytesPerSample == 1 ? 128 : 0; }
