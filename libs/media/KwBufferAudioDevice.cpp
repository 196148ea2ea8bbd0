/*
 * Implements an audio device on top of a sample buffer, so that recording and playing become
 * copies into and out of that buffer. write and read each advance a frame position of their own,
 * and closing a direction sets its position back to 0. The layout is not stored here but asked
 * from the buffer each time, so configure has to recompute both positions when it changes the
 * frame size.
 */
#include "KwBufferAudioDevice.h"

#include "KwAudioSamples.h"
#include "KwAudioSamples_LocalData.h"
#include "KwFloatToInt.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

const int kOutputDirection = 2;

int64_t frameBytesOf(const KwAudioSamples& samples) {
    // An unusable layout counts as 0 bytes a frame, which puts both positions at byte 0 when
    // configure converts them.
    if (samples.channels() <= 0 || samples.bytesPerSample() <= 0) return 0;
    return int64_t(samples.channels()) * samples.bytesPerSample();
}

}  // namespace

KwBufferAudioDevice::KwBufferAudioDevice(KwAudioSamples* samples)
    : _samples(samples), _inputOpen(false), _outputOpen(false), _readPosition(0), _writePosition(0) {}

KwBufferAudioDevice::~KwBufferAudioDevice() = default;

bool KwBufferAudioDevice::configure(KwStr*, int bytesPerSample, int channels, float rate) {
    // Taken before the layout changes, since the positions still count frames of the old size.
    int64_t oldFrameBytes = frameBytesOf(*_samples);
    _samples->setSampleRate(KwTruncateToInt(rate));
    // In one step: through an in-between layout whole frames could be lost.
    _samples->impl->setLayout(channels, bytesPerSample);
    // The positions keep the byte they stand at, as the recording keeps its
    // bytes.
    _readPosition = KwWholeFrames(_readPosition * oldFrameBytes, channels, bytesPerSample);
    // Position 100 with 4-byte frames is byte 400, which becomes frame 200 when the new frames
    // have 2 bytes.
    _writePosition = KwWholeFrames(_writePosition * oldFrameBytes, channels, bytesPerSample);
    return true;
}

bool KwBufferAudioDevice::isOpen(int direction) { return direction == kOutputDirection ? _outputOpen : _inputOpen; }

bool KwBufferAudioDevice::open(KwStr*, int direction) {
    (direction == kOutputDirection ? _outputOpen : _inputOpen) = true;
    return true;
}

void KwBufferAudioDevice::close(int direction) {
    if (direction == kOutputDirection) {
        _outputOpen = false;
        _writePosition = 0;
    } else {
        _inputOpen = false;
        _readPosition = 0;
    }
}

long KwBufferAudioDevice::write(const void* frames, int count) {
    if (count <= 0) return 0;
    int64_t frameBytes = int64_t(_samples->channels()) * _samples->bytesPerSample();
    int64_t end = int64_t(_writePosition) + count;
    // The test of end by itself is for frames of 0 bytes, where the product is 0 however far the
    // position has moved.
    if (frameBytes < 0 || end * frameBytes > kLargestAudioSamplesBlock || end > kLargestAudioSamplesBlock) return 0;

    std::vector<unsigned char> signedBytes;
    if (_samples->bytesPerSample() == 1) {
        const unsigned char* from = static_cast<const unsigned char*>(frames);
        signedBytes.assign(from, from + count * frameBytes);
        // Moves the middle of the range from 128 to 0: 128 becomes 0, 255 becomes 127 and 0
        // becomes the byte of -128. This is done on a copy, as the caller's frames are const.
        for (unsigned char& byte : signedBytes) byte = static_cast<unsigned char>(byte - 128);
        frames = signedBytes.data();
    }
    _samples->writeFrames(frames, count, _writePosition);
    _writePosition = static_cast<int>(end);
    return count;
}

int KwBufferAudioDevice::bytesPerSample() { return _samples->bytesPerSample(); }

int KwBufferAudioDevice::channels() { return _samples->channels(); }

float KwBufferAudioDevice::rate() { return float(_samples->sampleRate()); }

int KwBufferAudioDevice::read(void* buffer, int count, bool) {
    // If the buffer has become shorter than the read position the difference is negative, and the
    // outer max turns that into 0 frames.
    int frames = std::max(0, std::min(count, _samples->frameCount() - _readPosition));
    _samples->copyFrames(buffer, frames, _readPosition);
    _readPosition += frames;
    return frames;
}
