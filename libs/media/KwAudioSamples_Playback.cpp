// Playback of an audio sample buffer through its mixer: a stream opened for
// the buffer's layout, and ranges of frames converted to the device's layout
// (KwRenderPlaybackBlock) and queued on it.
#include "KwAudioSamples_LocalData.h"

#include "KwAudioMixer.h"
#include "KwFloatToInt.h"
#include "KwPlaybackBlock.h"

#include <Kw/str>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <ostream>
#include <vector>

// A refusal is chosen in a fixed order: playback disabled first, then no samples, then no mixer,
// so only the first reason that applies is told. A null status is allowed; the text then goes to a
// local string and is lost.
bool KwAudioSamples_LocalData::startPlayback(KwStr* status) {
    KwStr unread;
    KwStr& said = status ? *status : unread;
    const char* refusal = !playbackEnabled ? "Audio port not enabled."
                          : !samples       ? "No audio samples."
                          : !mixer         ? "Audio mixer does not exist."
                                           : nullptr;
    // Closing comes before the refusal is acted on, so a start that is refused also ends the
    // stream that was open until then.
    closeMixerStream();
    if (refusal) {
        said = refusal;
        return false;
    }
    // Success is the stream's opening, not an untouched status: a text the
    // caller left there says nothing of this stream.
    mixerStream = mixer->openStream(bytesPerSample, channels, &said, float(sampleRate));
    return mixerStream != -1;
}

void KwAudioSamples_LocalData::stopPlayback() { closeMixerStream(); }

bool KwAudioSamples_LocalData::updatePlayback(KwStr* status) {
    if (!playbackEnabled) {
        closeMixerStream();
        return false;
    }
    // An open stream is kept as it is: a layout changed since it was opened reaches the mixer only
    // through a new startPlayback.
    return isPlaying() || startPlayback(status);
}

bool KwAudioSamples_LocalData::isPlaying() const { return mixerStream != -1; }

// start and count are in device frames, not in frames of the buffer; the callers below convert
// first. The source keeps its own rate in its layout so that the renderer can map between the two.
void KwAudioSamples_LocalData::play(int start, int count, float gainStart, float gainEnd) {
    if (!_canQueue() || count <= 0) return;
    KwSampleSource source{samples, frameCount, {channels, bytesPerSample, sampleRate}};
    KwSampleLayout device{mixer->channels(), mixer->bytesPerSample(), KwTruncateToInt(mixer->rate())};
    std::vector<unsigned char> block;
    if (KwRenderPlaybackBlock(source, device, start, count, gainStart, gainEnd, &block)) {
        mixer->queue(mixerStream, block.data(), count);
    }
}

void KwAudioSamples_LocalData::playFrames(int first, int count) {
    if (!_canQueue() || sampleRate == 0) return;
    // The sum is made in 64 bits because first + count may pass the int range; the end is then
    // held to the buffer's last frame.
    int64_t end = std::min(int64_t(first) + count, int64_t(frameCount));
    // This also drops a count of 0 or less and a first frame at or past the buffer's end.
    if (end <= first) return;
    float deviceRate = mixer->rate();
    // With a device at 48000 and samples at 24000, first 100 and count 50 give the positions 200
    // and 300, so 100 device frames are played.
    _playDevicePositions(float(first) * deviceRate / float(sampleRate), float(end) * deviceRate / float(sampleRate),
                         1.0f, 1.0f);
}

void KwAudioSamples_LocalData::playAll() {
    if (!_canQueue() || sampleRate == 0) return;
    int frames;
    if (KwTruncateToIntIfDefined(float(frameCount) * mixer->rate() / float(sampleRate), &frames)) {
        playFrames(0, frames);
    }
}

void KwAudioSamples_LocalData::playVideoFrames(int firstVideoFrame, int count) {
    if (!_canQueue() || count <= 0 || videoFrameRate == 0) return;
    // At a device rate of 48000 and 24 video frames a second, frame 3 with count 2 runs from 2 *
    // 2000 = 4000 to 8000.
    _playDevicePositions(_deviceFramePosition(firstVideoFrame), _deviceFramePosition(int64_t(firstVideoFrame) + count),
                         1.0f, 1.0f);
}

void KwAudioSamples_LocalData::playSeconds(float start, float duration, float gainStart, float gainEnd) {
    if (!_canQueue() || start < 0) return;
    float deviceRate = mixer->rate();
    _playDevicePositions(deviceRate * start, deviceRate * (start + duration), gainStart, gainEnd);
}

void KwAudioSamples_LocalData::printStreamState(std::ostream& out) const {
    if (!mixer) {
        out << "audio samples stream state: mixer does not exist\n";
        return;
    }
    mixer->dump(out);
}

int KwAudioSamples_LocalData::videoFrameToDeviceFrame(int videoFrame) const {
    return KwTruncateToInt(_deviceFramePosition(videoFrame));
}

float KwAudioSamples_LocalData::_deviceFramePosition(int64_t videoFrame) const {
    float deviceRate = mixer ? mixer->rate() : 0.0f;
    // A video rate of 0 makes this infinite or NaN, which both users of the position handle in
    // their float-to-int conversion.
    return float(videoFrame - 1) * (deviceRate / videoFrameRate);
}

bool KwAudioSamples_LocalData::_canQueue() const { return mixerStream != -1 && mixer; }

void KwAudioSamples_LocalData::_playDevicePositions(float from, float to, float gainStart, float gainEnd) {
    int start, end;
    if (!KwTruncateToIntIfDefined(from, &start) || !KwTruncateToIntIfDefined(to, &end)) return;
    // Both ends are truncated before the subtraction, so ranges that share a boundary meet without
    // gap or overlap: 0 to 1601.6 gives 1601 frames and 1601.6 to 3203.2 gives 1602.
    int64_t count = int64_t(end) - start;
    if (count > 0 && count <= INT_MAX) play(start, int(count), gainStart, gainEnd);
}
