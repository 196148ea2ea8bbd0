/*
 * Holds one buffer's samples and settings and does the editing, trimming, loading, saving and time
 * arithmetic on them. The samples are one new[] block, measured by _frameBytes from the current
 * channels and width; edits that need another size fill a new block first and pass it to
 * _replaceSamples, which frees the old one. Loading from a path or from memory meets in
 * _takeSamplesFrom. An open mixer stream is closed before the samples are loaded over, assigned
 * over or destroyed.
 */
#include "KwAudioSamples_LocalData.h"

#include "KwAudioFileReader.h"
#include "KwAudioFileWriter.h"
#include "KwAudioMixer.h"
#include "KwAudioSamples.h"
#include "KwFloatToInt.h"
#include "KwSixteenBitScale.h"

#include <Kw/array>
#include <Kw/messages>
#include <Kw/str>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

namespace {

const uint64_t kLiveRecordTag = 625343;

// The block size of a file's samples, or false when the reader's counts are
// negative or the block would pass what a buffer can hold.
bool loadedBlockBytes(int frames, int channels, int bytesPerSample, size_t* bytes) {
    if (frames < 0 || channels < 1 || bytesPerSample < 1) return false;
    int64_t frameBytes = int64_t(channels) * bytesPerSample;
    // Dividing the limit avoids multiplying first and overflowing: stereo 2-byte frames take 4
    // bytes, so at most 2147483647 / 4 = 536870911 of them pass.
    if (frameBytes > kLargestAudioSamplesBlock || frames > kLargestAudioSamplesBlock / frameBytes) return false;
    *bytes = size_t(frames) * size_t(frameBytes);
    return true;
}

}  // namespace

// Channels and width start at 0, so a frame has no bytes until both are set, and setSamples before
// that copies none.
KwAudioSamples_LocalData::KwAudioSamples_LocalData()
    : tag(kLiveRecordTag),
      hasBroadcastInfo(false),
      broadcastInfo(),
      channels(0),
      frameCount(0),
      bytesPerSample(0),
      sampleRate(0),
      videoFrameRate(60.0f),
      playbackEnabled(0),
      samples(nullptr),
      mixer(KwAudioMixer::instance()),
      mixerStream(-1) {}

KwAudioSamples_LocalData::~KwAudioSamples_LocalData() {
    closeMixerStream();
    delete[] samples;
    samples = nullptr;
    tag = 0;
}

// The layout must be copied before setSamples, which sizes the block by it. Mixer and stream id
// are left alone for the caller to settle.
void KwAudioSamples_LocalData::copyFrom(const KwAudioSamples_LocalData& other) {
    channels = other.channels;
    bytesPerSample = other.bytesPerSample;
    sampleRate = other.sampleRate;
    videoFrameRate = other.videoFrameRate;
    playbackEnabled = other.playbackEnabled;
    setSamples(other.samples, other.frameCount);
    hasBroadcastInfo = other.hasBroadcastInfo;
    broadcastInfo = other.broadcastInfo;
}

// The stream is closed while mixer still points to the one that issued its id; only then is the
// pointer replaced.
void KwAudioSamples_LocalData::assign(const KwAudioSamples_LocalData& other) {
    closeMixerStream();
    copyFrom(other);
    mixer = KwAudioMixer::instance();
}

void KwAudioSamples_LocalData::closeMixerStream() {
    if (mixerStream != -1 && mixer) mixer->closeStream(mixerStream);
    // Resetting the id makes a second call do nothing.
    mixerStream = -1;
}

void KwAudioSamples_LocalData::setLayout(int newChannels, int newBytesPerSample) {
    // The bytes held must be taken before the fields change. The block itself stays: 5 mono 2-byte
    // frames are 10 bytes, which become 2 stereo frames with 2 bytes left uncounted.
    int64_t held = std::max<int64_t>(byteSize(), 0);
    channels = newChannels;
    bytesPerSample = newBytesPerSample;
    frameCount = KwWholeFrames(held, channels, bytesPerSample);
}

long KwAudioSamples_LocalData::byteSize() const { return long(frameCount) * channels * bytesPerSample; }

int KwAudioSamples_LocalData::bytesPerSecond() const { return bytesPerSample * channels * sampleRate; }

int KwAudioSamples_LocalData::videoFrameCount() const {
    // 48001 frames at 48000 Hz and 30 video frames per second give 30.0006, so 31.
    return KwTruncateToInt(std::ceil(float(frameCount) * videoFrameRate / float(sampleRate)));
}

int KwAudioSamples_LocalData::sampleAtVideoFrame(int videoFrame) const { return _videoFrameStart(videoFrame); }

float KwAudioSamples_LocalData::samplePositionAtVideoFrame(float videoFrame) const {
    // Video frame 1 starts at position 0: at 48000 Hz and 24 per second, frame 3 is at 2000 * 2 =
    // 4000 and 2.5 at 3000.
    return float(sampleRate) / videoFrameRate * (videoFrame - 1);
}

float KwAudioSamples_LocalData::sampleValue(int frame, int channel) const {
    // The index is not checked, so frame and channel must lie within the samples.
    const unsigned char* at = samples + (size_t(frame) * channels + channel) * bytesPerSample;
    return float(KwSampleOnSixteenBits(at, bytesPerSample)) / 32768.0f;
}

void KwAudioSamples_LocalData::setSamples(const void* data, int frames) {
    size_t bytes = _frameBytes(frames);
    unsigned char* block = new unsigned char[bytes];
    if (bytes > 0) std::memcpy(block, data, bytes);
    // The old block goes only after the copy is complete, which is what lets data point into it.
    _replaceSamples(block, frames);
}

void KwAudioSamples_LocalData::copyFrames(void* dst, int count, int first) const {
    size_t bytes = _frameBytes(count);
    if (bytes > 0) std::memcpy(dst, samples + _frameBytes(first), bytes);
}

// Frames that fit are written in place, with memmove because data may overlap them. Otherwise a
// new block takes the old frames before first, zeros up to first, then data: 20 frames written at
// 150 into 100 give 100 kept, 50 zero and 20 new, 170 in all.
void KwAudioSamples_LocalData::writeFrames(const void* data, int count, int first) {
    size_t bytes = _frameBytes(count);
    int end = first + count;
    if (end <= frameCount) {
        if (bytes > 0) std::memmove(samples + _frameBytes(first), data, bytes);
        return;
    }
    unsigned char* block = new unsigned char[_frameBytes(end)];
    size_t kept = _frameBytes(std::min(frameCount, first));
    if (kept > 0) std::memcpy(block, samples, kept);
    std::memset(block + kept, 0, _frameBytes(first) - kept);
    if (bytes > 0) std::memcpy(block + _frameBytes(first), data, bytes);
    _replaceSamples(block, end);
}

void KwAudioSamples_LocalData::resize(int frames) {
    if (frames == frameCount) return;
    size_t bytes = _frameBytes(frames);
    size_t kept = std::min(bytes, _frameBytes(frameCount));
    unsigned char* block = new unsigned char[bytes];
    if (kept > 0) std::memcpy(block, samples, kept);
    std::memset(block + kept, 0, bytes - kept);
    _replaceSamples(block, frames);
}

void KwAudioSamples_LocalData::trimFrames(int first, int last) {
    int kept = last - first + 1;
    size_t bytes = _frameBytes(kept);
    unsigned char* block = new unsigned char[bytes];
    if (bytes > 0) std::memcpy(block, samples + _frameBytes(first), bytes);
    _replaceSamples(block, kept);
    // The reference advances by first because that many frames were cut from the front; frames cut
    // from the end do not matter to it.
    if (hasBroadcastInfo) broadcastInfo.advanceTimeReference(first);
}

void KwAudioSamples_LocalData::trimVideoFrames(int firstVideoFrame, int lastVideoFrame) {
    // The last sample is the one before the next video frame starts. At 48000 Hz and 24 per
    // second, video frames 2 to 3 keep samples 2000 to 5999, or to 4999 when there are only 5000.
    int last = std::min(_videoFrameStart(lastVideoFrame + 1), frameCount) - 1;
    trimFrames(_videoFrameStart(firstVideoFrame), last);
}

void KwAudioSamples_LocalData::copyVideoFrame(KwAudioSamples_LocalData* target, int videoFrame) const {
    // The last video frame usually reaches past the samples' end: only what
    // lies within them is copied.
    int first = std::clamp(_videoFrameStart(videoFrame), 0, frameCount);
    // Using first as the lower bound keeps count from going negative; a video frame past the end
    // gives an empty target.
    int end = std::clamp(_videoFrameStart(videoFrame + 1), first, frameCount);
    int count = end - first;
    // The separate copy lets target be this same record. Its layout is set before setSamples,
    // which measures the block by it.
    KwArray<unsigned char> block;
    block._setSize(static_cast<int>(_frameBytes(count)));
    copyFrames(block.items, count, first);
    target->channels = channels;
    target->videoFrameRate = videoFrameRate;
    target->sampleRate = sampleRate;
    target->bytesPerSample = bytesPerSample;
    target->setSamples(block.items, count);
}

bool KwAudioSamples_LocalData::load(const char* path) {
    KwAudioFileReader reader;
    if (reader.open(path, &kwGlobalMessages)) {
        if (_takeSamplesFrom(reader)) return true;
        // A refused block has said why and gets the file's name too; a short
        // read stays silent.
        if (!kwGlobalMessages.hasError()) return false;
    }
    KwAddGlobalErrorStr(KwStr((std::string("Could not read ") + path + ".").c_str()));
    return false;
}

bool KwAudioSamples_LocalData::loadFromBuffer(const KwByteBuffer& data) {
    KwAudioFileReader reader;
    return reader.openFromBuffer(data) && _takeSamplesFrom(reader);
}

bool KwAudioSamples_LocalData::save(const char* path) const {
    KwAudioFileWriter writer;
    if (!writer.create(path, sampleRate, bytesPerSample, channels)) return false;
    if (writer.writeFrames(samples, static_cast<unsigned>(frameCount)) < frameCount) return false;
    // Closing explicitly lets a failed close make save fail; on the earlier returns the writer's
    // destructor closes the file.
    return writer.close();
}

bool KwAudioSamples_LocalData::timecodeAtSeconds(int* packedOut, bool dropFrame, float seconds,
                                                 float fps) const {
    if (seconds < 0) return false;
    return broadcastInfo.timecodeAt(packedOut, sampleRate, dropFrame, seconds, fps);
}

// The position comes from this buffer's videoFrameRate; fps serves only the timecode. Video frames
// below 1 start at a negative time and are refused.
bool KwAudioSamples_LocalData::timecodeAtVideoFrame(int* packedOut, int videoFrame, bool dropFrame,
                                                    float fps) const {
    float position = float(_videoFrameStart(videoFrame));
    if (position >= float(frameCount)) return false;
    float seconds = position / float(sampleRate);
    if (seconds < 0) return false;
    return broadcastInfo.timecodeAt(packedOut, sampleRate, dropFrame, seconds, fps);
}

size_t KwAudioSamples_LocalData::_frameBytes(int frames) const {
    return size_t(frames) * size_t(channels) * size_t(bytesPerSample);
}

// Takes ownership of block, which must come from new[] or be null with 0 frames, and must hold
// that many frames of the layout in use.
void KwAudioSamples_LocalData::_replaceSamples(unsigned char* block, int frames) {
    delete[] samples;
    samples = block;
    frameCount = frames;
}

// Truncation makes video frames differ in length: at 48000 Hz and 29.97 per second, frames 2, 3
// and 4 start at 1601, 3203 and 4804. Ends are taken from the next frame's start, so neighbours
// neither overlap nor leave gaps.
int KwAudioSamples_LocalData::_videoFrameStart(int videoFrame) const {
    return KwTruncateToInt(float(sampleRate) / videoFrameRate * (float(videoFrame) - 1));
}

// The size is checked before anything is changed, so a refused file leaves the buffer intact.
// After that the old samples go before the new block is allocated, so the two are not held
// together. Rate, channels and width are set only after a full read; a short one leaves their
// former values with 0 frames.
bool KwAudioSamples_LocalData::_takeSamplesFrom(KwAudioFileReader& reader) {
    int frames = reader.frameCount();
    int fileChannels = reader.channels();
    int fileBytesPerSample = reader.bytesPerSample();
    int fileRate = reader.sampleRate();
    size_t bytes = 0;
    if (!loadedBlockBytes(frames, fileChannels, fileBytesPerSample, &bytes)) {
        KwAddGlobalError("Unable to hold %d frames of %d channel(s) at %d byte(s) per sample in memory.",
                         frames, fileChannels, fileBytesPerSample);
        return false;
    }

    closeMixerStream();
    _replaceSamples(nullptr, 0);
    hasBroadcastInfo = reader.hasBroadcastInfo();
    if (hasBroadcastInfo) reader.getBroadcastInfo(&broadcastInfo);

    unsigned char* block = new unsigned char[bytes];
    long read = reader.readFrames(block, static_cast<unsigned>(frames));
    reader.close();
    if (read < frames) {
        delete[] block;
        return false;
    }
    sampleRate = fileRate;
    channels = fileChannels;
    bytesPerSample = fileBytesPerSample;
    _replaceSamples(block, frames);
    return true;
}
