// KwAudioSamples: a block of PCM audio in memory, interleaved frames of signed
// samples (1, 2 or 4 bytes in host byte order) with their channel count and
// rate, the rate of an associated video, and the Broadcast Wave record of the
// file they came from. The handle owns its record, which owns the samples;
// the mixer is shared and never owned. Constructing the first buffer of a
// process creates the process-wide mixer, which chooses the audio device by
// V_AUDIO without opening it (an invalid value ends the process).
#pragma once

#include <Kw/bytebuffer>

#include <climits>
#include <cstdint>
#include <iosfwd>

class KwAudioMixer;
class KwStr;
struct KwAudioSamples_LocalData;

// The most sample bytes a buffer takes from a file or a recording: its users
// count frames and bytes in ints.
constexpr int64_t kLargestAudioSamplesBlock = INT_MAX;

// The whole frames of a layout that `bytes` bytes hold; 0 when a frame of
// it has no bytes.
int KwWholeFrames(int64_t bytes, int channels, int bytesPerSample);

class KwAudioSamples {
public:
    // A failed construction leaves tag 0 and no record.
    KwAudioSamples();
    // Copies the samples and settings, never the mixer stream.
    KwAudioSamples(const KwAudioSamples& other);
    // Closes this buffer's mixer stream first and takes the process-wide mixer.
    KwAudioSamples& operator=(const KwAudioSamples& other);
    ~KwAudioSamples();

    // A layout change keeps the samples' bytes: the frame count becomes the
    // whole frames they hold in the new layout (1000 mono 16-bit frames are
    // 500 stereo ones; bytes short of a frame are dropped). Set channels and
    // width before setSamples to give frames a layout.
    void setChannels(int channels);
    void setBytesPerSample(int bytesPerSample);
    void setSampleRate(int sampleRate);
    void setVideoFrameRate(float rate);
    void setPlaybackEnabled(int enabled);
    void setMixer(KwAudioMixer* mixer);
    void setMixerStream(int id);
    void clearMixerStream();

    int channels() const;
    int bytesPerSample() const;
    int sampleRate() const;
    int frameCount() const;
    int playbackEnabled() const;
    int mixerStream() const;  // -1: none open
    float videoFrameRate() const;
    bool hasBroadcastInfo() const;
    KwAudioMixer* mixer() const;

    long byteSize() const;       // frameCount * channels * bytesPerSample
    int bytesPerSecond() const;  // bytesPerSample * channels * sampleRate
    // Video frames (numbered from 1) touched by the samples, rounded up.
    int videoFrameCount() const;
    // First sample position of video frame v, truncated.
    int sampleAtVideoFrame(int videoFrame) const;
    float samplePositionAtVideoFrame(float videoFrame) const;
    // On a 16-bit scale times 2^-15: full scale is -1.0 ... just under 1.0.
    float sampleValue(int frame, int channel) const;

    // Replaces the samples by a copy of frames frames of data in the current
    // layout; data may point into this buffer's own samples.
    void setSamples(const void* data, int frames);
    // The range must lie within the samples.
    void copyFrames(void* dst, int count, int first) const;
    // Grows the buffer when the frames reach past its end; frames skipped
    // between the old end and first are zero.
    void writeFrames(const void* data, int count, int first);
    // New frames are zero.
    void resize(int frames);
    // Keeps frames first ... last (inclusive, within the samples); the
    // Broadcast Wave time reference moves to the new first frame.
    void trimFrames(int first, int last);
    // Keeps video frames firstVideoFrame ... lastVideoFrame, the end clipped
    // to the samples.
    void trimVideoFrames(int firstVideoFrame, int lastVideoFrame);
    // Gives target this buffer's layout and rates and a copy of the samples of
    // one video frame (the part of it that lies within the samples).
    void copyVideoFrame(KwAudioSamples* target, int videoFrame) const;

    // Failures go onto kwGlobalMessages. A file that cannot be opened, or
    // whose samples would pass 2^31 - 1 bytes, leaves the buffer as it was;
    // one whose frames cannot all be read leaves it empty, without a message.
    bool load(const char* path);
    bool loadFromBuffer(const KwByteBuffer& data);
    // WAVE or AIFF by the extension; failures go onto kwGlobalMessages.
    bool save(const char* path) const;

    // Packed timecodes (at fps rounded to an integer) of the Broadcast Wave
    // time reference plus a time into the samples; the reference is 0 when
    // the samples came with no "bext" record. False for negative times and
    // for a video frame past the end of the samples.
    bool timecodeAtSeconds(int* packedOut, bool dropFrame, float seconds, float fps) const;
    bool timecodeAtVideoFrame(int* packedOut, int videoFrame, bool dropFrame, float fps) const;

    // Playback through the mixer: a buffer with playback enabled and samples
    // opens a stream for its layout; the play operations convert ranges of
    // frames to the device's rate, channels and width and queue them on it,
    // and do nothing without an open stream, with a count of 0 or less, or
    // where a rate of 0 leaves no position to play.

    // True when the stream opened. A refusal sets *status (when given) to
    // "Audio port not enabled.", "No audio samples." or the device's message
    // and leaves no stream open; a stream already open is closed first.
    bool startPlayback(KwStr* status);
    void stopPlayback();
    // With playback enabled: true while playing, else starts playback. With
    // it disabled: stops and gives false.
    bool updatePlayback(KwStr* status);
    bool isPlaying() const;
    // count device frames from device frame start on (0 is this buffer's
    // first frame), the gain ramping from gainStart to one step short of
    // gainEnd. Queues nothing when the device rate is below 1 Hz or the
    // block would pass 2^31 - 1 bytes.
    void play(int start, int count, float gainStart, float gainEnd);
    // This buffer's frames first ... first + count - 1, clipped to its end.
    void playFrames(int first, int count);
    void playAll();
    // Video frames numbered from 1.
    void playVideoFrames(int firstVideoFrame, int count);
    // Nothing for a negative start.
    void playSeconds(float start, float duration, float gainStart, float gainEnd);
    // The mixer's stream table.
    void printStreamState(std::ostream& out) const;

    uint64_t tag;                  // 403487 while the buffer lives, else 0
    KwAudioSamples_LocalData* impl;
};
