// KwAudioMixer: adds the sound of every playing audio sample buffer and
// writes the sum to one audio device. Each buffer opens a stream, queues
// frames already in the device's layout on it, and closes it; the mixer keeps
// the device configured for the widest sample, the most channels and the
// highest rate among its streams. The process-wide mixer (instance()) is made
// on first use with the device from KwGetAudioDevice and lives to exit; the
// mixer owns its stream table and queues, never the device.
#pragma once

#include <iosfwd>

class KwAudioDevice;
class KwStr;
struct KwAudioMixer_LocalData;

class KwAudioMixer {
public:
    explicit KwAudioMixer(KwAudioDevice* device);
    ~KwAudioMixer();
    KwAudioMixer(const KwAudioMixer&) = delete;
    KwAudioMixer& operator=(const KwAudioMixer&) = delete;

    // The process-wide mixer; its creation chooses the device by V_AUDIO.
    static KwAudioMixer* instance();

    // A stream id, or -1 with the device's message in *status when the device
    // cannot be configured or opened for output.
    int openStream(int bytesPerSample, int channels, KwStr* status, float rate);
    // Frames still queued on a closed stream are mixed later all the same.
    void closeStream(int id);
    // Appends count frames in the device's layout (signed samples, 1-byte
    // ones too) and writes what every open stream can supply.
    void queue(int id, const void* frames, int count);
    // Appends count frames of silence without mixing.
    void queueSilence(int id, int count);
    // Mixes and writes everything still queued; shorter streams add silence.
    void drain();

    // Only replaces the pointer and flag; a disabled mixer still writes, but
    // never configures, opens or closes the device.
    void setDevice(KwAudioDevice* device, bool enabled);
    KwAudioDevice* device();
    int bytesPerSample();
    int channels();
    float rate();
    void dump(std::ostream& out);

private:
    KwAudioMixer_LocalData* _data;
};
