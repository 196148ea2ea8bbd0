/*
 * Gives each audio buffer a handle that owns one heap record and forwards its calls to it.
 * Constructors, assignment and destructor manage the record's life, and tag tells whether there is
 * one; the record does the work on samples, files and playback. The forwarding methods use impl
 * without a test, so check tag first on a handle that may have run out of memory when it was made.
 */
#include "KwAudioSamples.h"

#include "KwAudioSamples_LocalData.h"

#include <algorithm>
#include <climits>
#include <new>

namespace {

const uint64_t kLiveHandleTag = 403487;

}  // namespace

// Multiplies and divides in 64 bits and caps the count at INT_MAX. 1001 bytes as stereo 2-byte
// frames give 1001 / 4 = 250, with 1 byte left uncounted.
int KwWholeFrames(int64_t bytes, int channels, int bytesPerSample) {
    if (bytes <= 0 || channels <= 0 || bytesPerSample <= 0) return 0;
    return static_cast<int>(std::min<int64_t>(bytes / (int64_t(channels) * bytesPerSample), INT_MAX));
}

KwAudioSamples::KwAudioSamples() : tag(kLiveHandleTag), impl(nullptr) {
    // The record's constructor also fetches the process-wide mixer, so running out of memory while
    // that is first made ends here too, with impl left null.
    try {
        impl = new KwAudioSamples_LocalData;
    } catch (const std::bad_alloc&) {
        tag = 0;
    }
}

// Delegating first gives the copy its own record with the process-wide mixer and no stream, and
// copyFrom changes neither. Since the delegated constructor has finished by then, the destructor
// still runs if the copying throws.
KwAudioSamples::KwAudioSamples(const KwAudioSamples& other) : KwAudioSamples() {
    if (impl) impl->copyFrom(*other.impl);
}

KwAudioSamples& KwAudioSamples::operator=(const KwAudioSamples& other) {
    // Each handle makes its own record, so equal pointers mean self-assignment, which would
    // otherwise close this buffer's stream and reset its mixer.
    if (impl != other.impl) impl->assign(*other.impl);
    return *this;
}

KwAudioSamples::~KwAudioSamples() {
    // The record's destructor closes its mixer stream before it frees the samples.
    delete impl;
    impl = nullptr;
    tag = 0;
}

// Both layout setters recount from the bytes that the current count covers, so their effects add
// up: 1000 mono 2-byte frames become 500 with 2 channels, then 250 with 4 bytes. A value of 0
// makes the count 0, and a later call does not bring the frames back.
void KwAudioSamples::setChannels(int channels) { impl->setLayout(channels, impl->bytesPerSample); }
void KwAudioSamples::setBytesPerSample(int bytesPerSample) { impl->setLayout(impl->channels, bytesPerSample); }
void KwAudioSamples::setSampleRate(int sampleRate) { impl->sampleRate = sampleRate; }
void KwAudioSamples::setVideoFrameRate(float rate) { impl->videoFrameRate = rate; }
void KwAudioSamples::setPlaybackEnabled(int enabled) { impl->playbackEnabled = enabled; }
// Swaps the pointer only. A stream id belongs to the mixer that issued it, so close an open stream
// before changing the mixer.
void KwAudioSamples::setMixer(KwAudioMixer* mixer) { impl->mixer = mixer; }
// Stores the id without opening anything; the record's destructor closes whatever id is held then.
void KwAudioSamples::setMixerStream(int id) { impl->mixerStream = id; }
// Forgets the id but does not close the stream in the mixer.
void KwAudioSamples::clearMixerStream() { impl->mixerStream = -1; }

int KwAudioSamples::channels() const { return impl->channels; }
int KwAudioSamples::bytesPerSample() const { return impl->bytesPerSample; }
int KwAudioSamples::sampleRate() const { return impl->sampleRate; }
int KwAudioSamples::frameCount() const { return impl->frameCount; }
int KwAudioSamples::playbackEnabled() const { return impl->playbackEnabled; }
int KwAudioSamples::mixerStream() const { return impl->mixerStream; }
float KwAudioSamples::videoFrameRate() const { return impl->videoFrameRate; }
bool KwAudioSamples::hasBroadcastInfo() const { return impl->hasBroadcastInfo; }
KwAudioMixer* KwAudioSamples::mixer() const { return impl->mixer; }

long KwAudioSamples::byteSize() const { return impl->byteSize(); }
int KwAudioSamples::bytesPerSecond() const { return impl->bytesPerSecond(); }
int KwAudioSamples::videoFrameCount() const { return impl->videoFrameCount(); }
int KwAudioSamples::sampleAtVideoFrame(int videoFrame) const { return impl->sampleAtVideoFrame(videoFrame); }
float KwAudioSamples::samplePositionAtVideoFrame(float videoFrame) const {
    return impl->samplePositionAtVideoFrame(videoFrame);
}
float KwAudioSamples::sampleValue(int frame, int channel) const { return impl->sampleValue(frame, channel); }

void KwAudioSamples::setSamples(const void* data, int frames) { impl->setSamples(data, frames); }
void KwAudioSamples::copyFrames(void* dst, int count, int first) const { impl->copyFrames(dst, count, first); }
void KwAudioSamples::writeFrames(const void* data, int count, int first) {
    impl->writeFrames(data, count, first);
}
void KwAudioSamples::resize(int frames) { impl->resize(frames); }
void KwAudioSamples::trimFrames(int first, int last) { impl->trimFrames(first, last); }
void KwAudioSamples::trimVideoFrames(int firstVideoFrame, int lastVideoFrame) {
    impl->trimVideoFrames(firstVideoFrame, lastVideoFrame);
}
// Hands over target's record, whose fields are written directly, so target must have one.
void KwAudioSamples::copyVideoFrame(KwAudioSamples* target, int videoFrame) const {
    impl->copyVideoFrame(target->impl, videoFrame);
}

bool KwAudioSamples::load(const char* path) { return impl->load(path); }
bool KwAudioSamples::loadFromBuffer(const KwByteBuffer& data) { return impl->loadFromBuffer(data); }
bool KwAudioSamples::save(const char* path) const { return impl->save(path); }

bool KwAudioSamples::timecodeAtSeconds(int* packedOut, bool dropFrame, float seconds, float fps) const {
    return impl->timecodeAtSeconds(packedOut, dropFrame, seconds, fps);
}
bool KwAudioSamples::timecodeAtVideoFrame(int* packedOut, int videoFrame, bool dropFrame, float fps) const {
    return impl->timecodeAtVideoFrame(packedOut, videoFrame, dropFrame, fps);
}

bool KwAudioSamples::startPlayback(KwStr* status) { return impl->startPlayback(status); }
void KwAudioSamples::stopPlayback() { impl->stopPlayback(); }
bool KwAudioSamples::updatePlayback(KwStr* status) { return impl->updatePlayback(status); }
bool KwAudioSamples::isPlaying() const { return impl->isPlaying(); }
void KwAudioSamples::play(int start, int count, float gainStart, float gainEnd) {
    impl->play(start, count, gainStart, gainEnd);
}
void KwAudioSamples::playFrames(int first, int count) { impl->playFrames(first, count); }
void KwAudioSamples::playAll() { impl->playAll(); }
void KwAudioSamples::playVideoFrames(int firstVideoFrame, int count) {
    impl->playVideoFrames(firstVideoFrame, count);
}
void KwAudioSamples::playSeconds(float start, float duration, float gainStart, float gainEnd) {
    impl->playSeconds(start, duration, gainStart, gainEnd);
}
void KwAudioSamples::printStreamState(std::ostream& out) const { impl->printStreamState(out); }
