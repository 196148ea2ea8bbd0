// The record behind a KwAudioSamples handle: the samples and their layout,
// the video rate, the Broadcast Wave record and the mixer stream. It owns
// `samples` (new[] storage, null until a block is set); `mixer` is shared.
// Frame counts and byte counts are the caller's to keep within the samples.
#pragma once

#include "KwBroadcastWaveInfo.h"

#include <Kw/bytebuffer>

#include <cstddef>
#include <cstdint>
#include <iosfwd>

class KwAudioFileReader;
class KwAudioMixer;
class KwStr;

struct KwAudioSamples_LocalData {
    KwAudioSamples_LocalData();  // takes the process-wide mixer
    ~KwAudioSamples_LocalData();
    KwAudioSamples_LocalData(const KwAudioSamples_LocalData&) = delete;
    KwAudioSamples_LocalData& operator=(const KwAudioSamples_LocalData&) = delete;

    // Everything but the mixer and its stream.
    void copyFrom(const KwAudioSamples_LocalData& other);
    // As the handle's assignment: closes the stream, copies, takes the
    // process-wide mixer.
    void assign(const KwAudioSamples_LocalData& other);
    void closeMixerStream();
    // The samples' bytes stay as they are and frameCount becomes the whole
    // frames they hold in the new layout (none when it has no bytes).
    void setLayout(int newChannels, int newBytesPerSample);

    long byteSize() const;
    int bytesPerSecond() const;
    int videoFrameCount() const;
    int sampleAtVideoFrame(int videoFrame) const;
    float samplePositionAtVideoFrame(float videoFrame) const;
    float sampleValue(int frame, int channel) const;

    void setSamples(const void* data, int frames);
    void copyFrames(void* dst, int count, int first) const;
    void writeFrames(const void* data, int count, int first);
    void resize(int frames);
    void trimFrames(int first, int last);
    void trimVideoFrames(int firstVideoFrame, int lastVideoFrame);
    // target may be this record.
    void copyVideoFrame(KwAudioSamples_LocalData* target, int videoFrame) const;

    bool load(const char* path);
    bool loadFromBuffer(const KwByteBuffer& data);
    bool save(const char* path) const;

    bool timecodeAtSeconds(int* packedOut, bool dropFrame, float seconds, float fps) const;
    bool timecodeAtVideoFrame(int* packedOut, int videoFrame, bool dropFrame, float fps) const;

    // Playback, as the handle's operations.
    bool startPlayback(KwStr* status);
    void stopPlayback();
    bool updatePlayback(KwStr* status);
    bool isPlaying() const;
    void play(int start, int count, float gainStart, float gainEnd);
    void playFrames(int first, int count);
    void playAll();
    void playVideoFrames(int firstVideoFrame, int count);
    void playSeconds(float start, float duration, float gainStart, float gainEnd);
    void printStreamState(std::ostream& out) const;
    // The device frame at which video frame v (numbered from 1) begins,
    // truncated; values beyond the int range take its nearest end.
    int videoFrameToDeviceFrame(int videoFrame) const;

    uint64_t tag;  // 625343 while the record lives, else 0
    bool hasBroadcastInfo;
    KwBroadcastWaveInfo broadcastInfo;
    int channels;
    int frameCount;
    int bytesPerSample;
    int sampleRate;
    float videoFrameRate;
    int playbackEnabled;
    unsigned char* samples;
    KwAudioMixer* mixer;
    int mixerStream;  // -1: none open

private:
    size_t _frameBytes(int frames) const;
    // Frees the old samples only after the new block is in place.
    void _replaceSamples(unsigned char* block, int frames);
    // The first sample position of video frame v, truncated.
    int _videoFrameStart(int videoFrame) const;
    bool _takeSamplesFrom(KwAudioFileReader& reader);
    // A stream is open on a mixer that exists.
    bool _canQueue() const;
    // Where video frame v begins in device frames, untruncated.
    float _deviceFramePosition(int64_t videoFrame) const;
    // Device frames from one position to another; nothing when either is not
    // a number an int holds.
    void _playDevicePositions(float from, float to, float gainStart, float gainEnd);
};
