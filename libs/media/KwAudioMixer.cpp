/*
 * Adds the queued sound of several streams and writes the sum to a single device. Frames enter
 * through queue or queueSilence, wait in a byte queue per stream, and leave through _mix, which
 * writes the clipped sum and drops the same stretch from the queues. Open streams hold each other
 * back: _mixAvailable goes only as far as the shortest of them reaches, while closed ones simply
 * run out. Opening or closing a stream works out the device's format again from the streams still
 * in use.
 */
#include "KwAudioMixer.h"

#include "KwAudioDevice.h"
#include "KwSixteenBitScale.h"

#include <Kw/array>
#include <Kw/str>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <vector>

struct KwAudioMixer_LocalData {
    // One slot of the stream table; its index is the stream id. A slot is
    // free when it is closed and holds no queued frames.
    struct Stream {
        // Rate, width and channels are what the stream's owner asked for. They feed only the
        // maxima in _reconfigure and the dump; queued bytes follow the device's layout, so never
        // divide queuedBytes by a size built from these fields.
        float rate;
        int bytesPerSample;
        int channels;
        int isOpen;
        char* queued;  // new[] frames in the device's layout; null when empty
        int queuedBytes;
    };

    KwAudioDevice* device;
    KwDArray<Stream> streams;
    bool enabled = true;
    // Slots in use at the last _reconfigure, including closed ones with frames left; only dump
    // reads it.
    int activeStreams = 0;

    explicit KwAudioMixer_LocalData(KwAudioDevice* d) : device(d) {}
    ~KwAudioMixer_LocalData();

    int openStream(int bytesPerSample, int channels, KwStr* status, float rate);
    void closeStream(int id);
    void queue(int id, const void* frames, int count);
    void queueSilence(int id, int count);
    void drain();
    void dump(std::ostream& out);
    bool _reconfigure(KwStr* status);
    void _mixAvailable();
    void _mix(int frames);
    bool _validId(int id) const { return id >= 0 && id < streams.size(); }
    // Bytes of one device frame; 0 while the device is not configured.
    int _deviceFrameBytes() const;
    void _append(Stream& stream, const void* bytes, int count);
    void _dropFront(Stream& stream, int bytes);
};

namespace {

using Stream = KwAudioMixer_LocalData::Stream;

// Stores a clipped 16-bit value at the device's width; 1-byte samples go to
// the device unsigned.
void storeSample(char* at, int width, int value) {
    KwStoreOnSixteenBits(at, width, value);
    // Adds 128 modulo 256 to turn a signed byte into an unsigned one: -128 becomes 0, 0 becomes
    // 128 and 127 becomes 255.
    if (width == 1) *reinterpret_cast<unsigned char*>(at) += 128;
}

// A closed slot with frames left counts as in use, so its id is not handed out again and its
// format still counts in _reconfigure.
bool holdsSound(const Stream& s) { return s.isOpen || s.queued; }

}  // namespace

// Stream has no destructor, so the queues are freed here. Frames still queued are discarded
// unmixed, and the device is left as it is.
KwAudioMixer_LocalData::~KwAudioMixer_LocalData() {
    for (int i = 0; i < streams.size(); ++i) delete[] streams[i].queued;
}

int KwAudioMixer_LocalData::_deviceFrameBytes() const {
    int channels = device->channels(), width = device->bytesPerSample();
    // Callers return on 0 before they divide by this or size a block with it.
    return channels > 0 && width > 0 ? channels * width : 0;
}

// Takes each maximum separately: a mono 4-byte stream at 22050 and a stereo 2-byte one at 44100
// together ask for stereo, 4 bytes, 44100. A disabled mixer returns before it touches the device,
// but activeStreams is up to date by then.
bool KwAudioMixer_LocalData::_reconfigure(KwStr* status) {
    float rate = 0;
    int width = 0, channels = 0, count = 0;
    for (int i = 0; i < streams.size(); ++i) {
        const Stream& s = streams[i];
        if (!holdsSound(s)) continue;
        rate = std::max(rate, s.rate);
        width = std::max(width, s.bytesPerSample);
        channels = std::max(channels, s.channels);
        ++count;
    }
    activeStreams = count;
    if (!enabled) return true;
    if (count == 0) {
        if (device->isOpen(2)) device->close(2);
        return true;
    }
    if (!device->configure(status, width, channels, rate)) return false;
    return device->isOpen(2) || device->open(status, 2);
}

int KwAudioMixer_LocalData::openStream(int bytesPerSample, int channels, KwStr* status, float rate) {
    int id = 0;
    while (id < streams.size() && holdsSound(streams[id])) ++id;
    if (id == streams.size()) streams.grow(1);
    // A reused slot has a null queue, because holdsSound was false for it, so overwriting it loses
    // no block.
    streams[id] = Stream{rate, bytesPerSample, channels, 1, nullptr, 0};
    if (!_reconfigure(status)) {
        // With its queue still empty, clearing the flag makes the slot free for the next call.
        streams[id].isOpen = 0;
        return -1;
    }
    return id;
}

// The stream is marked closed first so that it no longer limits _mixAvailable. Mixing comes before
// _reconfigure, which may close the device or change the layout that the queued frames are in.
void KwAudioMixer_LocalData::closeStream(int id) {
    if (!_validId(id)) return;
    streams[id].isOpen = 0;
    _mixAvailable();
    KwStr status;
    if (!_reconfigure(&status)) std::cerr << (status.isNull() ? "" : status.cStr()) << "\n";
}

// Here count is in bytes, and null bytes stand for zeros. The old queue is freed only after the
// copying, and each call copies the whole queue.
void KwAudioMixer_LocalData::_append(Stream& stream, const void* bytes, int count) {
    char* longer = new char[stream.queuedBytes + count];
    if (stream.queuedBytes > 0) std::memcpy(longer, stream.queued, stream.queuedBytes);
    if (bytes) {
        std::memcpy(longer + stream.queuedBytes, bytes, count);
    } else {
        std::memset(longer + stream.queuedBytes, 0, count);
    }
    delete[] stream.queued;
    stream.queued = longer;
    stream.queuedBytes += count;
}

void KwAudioMixer_LocalData::queue(int id, const void* frames, int count) {
    int frameBytes = _deviceFrameBytes();
    if (!_validId(id) || count <= 0 || frameBytes == 0) return;
    _append(streams[id], frames, count * frameBytes);
    _mixAvailable();
}

// Zero is silence at each width because queued samples are signed. The frames wait for a later
// queue, closeStream or drain call to mix them.
void KwAudioMixer_LocalData::queueSilence(int id, int count) {
    int frameBytes = _deviceFrameBytes();
    if (!_validId(id) || count <= 0 || frameBytes == 0) return;
    _append(streams[id], nullptr, count * frameBytes);
}

// With open streams holding 300 and 500 frames, 300 are mixed and the second keeps 200. A closed
// stream holding 100 does not shorten the block; it adds its 100 and then nothing.
void KwAudioMixer_LocalData::_mixAvailable() {
    int frameBytes = _deviceFrameBytes();
    if (frameBytes == 0) return;
    bool anyOpen = false;
    int frames = 0;
    for (int i = 0; i < streams.size(); ++i) {
        const Stream& s = streams[i];
        if (!s.isOpen) continue;
        int held = s.queuedBytes / frameBytes;
        frames = anyOpen ? std::min(frames, held) : held;
        anyOpen = true;
    }
    // Without an open stream nothing more is expected, so what is left goes out at once.
    if (!anyOpen) {
        drain();
    } else if (frames > 0) {
        _mix(frames);
    }
}

void KwAudioMixer_LocalData::drain() {
    int frameBytes = _deviceFrameBytes();
    if (frameBytes == 0) return;
    int frames = 0;
    for (int i = 0; i < streams.size(); ++i) frames = std::max(frames, streams[i].queuedBytes / frameBytes);
    if (frames > 0) _mix(frames);
}

// Copies the tail into a smaller block: dropping 4 of 10 bytes keeps 6, taken from offset 4. An
// emptied queue must become null, since holdsSound and _mix test the pointer and not the size.
void KwAudioMixer_LocalData::_dropFront(Stream& stream, int bytes) {
    int rest = stream.queuedBytes - std::min(bytes, stream.queuedBytes);
    char* kept = nullptr;
    if (rest > 0) {
        kept = new char[rest];
        std::memcpy(kept, stream.queued + stream.queuedBytes - rest, rest);
    }
    delete[] stream.queued;
    stream.queued = kept;
    stream.queuedBytes = rest;
}

// Adds in 32 bits and clips only the finished sum: 30000 + 10000 is stored as 32767, while 30000 +
// 10000 - 20000 keeps its exact 20000, which clipping at each step would lose.
void KwAudioMixer_LocalData::_mix(int frames) {
    int channels = device->channels(), width = device->bytesPerSample();
    int frameBytes = channels * width;
    std::vector<char> out(static_cast<size_t>(frames) * frameBytes);
    std::vector<int32_t> sum(frames);
    for (int c = 0; c < channels; ++c) {
        std::fill(sum.begin(), sum.end(), 0);
        for (int i = 0; i < streams.size(); ++i) {
            const Stream& s = streams[i];
            if (!s.queued) continue;
            int n = std::min(s.queuedBytes / frameBytes, frames);
            for (int k = 0; k < n; ++k) sum[k] += KwSampleOnSixteenBits(s.queued + k * frameBytes + c * width, width);
        }
        for (int k = 0; k < frames; ++k) {
            int v = std::min(std::max(sum[k], -32768), 32767);
            storeSample(out.data() + k * frameBytes + c * width, width, v);
        }
    }
    device->write(out.data(), frames);
    for (int i = 0; i < streams.size(); ++i) {
        if (streams[i].queued) _dropFront(streams[i], frames * frameBytes);
    }
}

// The stream count includes free slots, whose buf is null and whose other fields are those of
// their last use.
void KwAudioMixer_LocalData::dump(std::ostream& out) {
    out << "mixer stream states:\n"
        << "  mixer streams open flag: " << activeStreams << "\n"
        << "  num streams: " << streams.size() << "\n";
    for (int i = 0; i < streams.size(); ++i) {
        const Stream& s = streams[i];
        out << "  stream " << i << " {\n"
            << "    is open: " << (s.isOpen ? "true\n" : "false\n")
            << "    bytes per samp: " << s.bytesPerSample << "\n"
            << "    channels: " << s.channels << "\n"
            << "    buf: " << static_cast<const void*>(s.queued) << "\n"
            << "    bufsize: " << s.queuedBytes << "\n"
            << "  }\n";
    }
}

KwAudioMixer::KwAudioMixer(KwAudioDevice* device) : _data(new KwAudioMixer_LocalData(device)) {}

KwAudioMixer::~KwAudioMixer() { delete _data; }

KwAudioMixer* KwAudioMixer::instance() {
    static KwAudioMixer mixer(KwGetAudioDevice());
    return &mixer;
}

int KwAudioMixer::openStream(int bytesPerSample, int channels, KwStr* status, float rate) {
    return _data->openStream(bytesPerSample, channels, status, rate);
}

void KwAudioMixer::closeStream(int id) { _data->closeStream(id); }

void KwAudioMixer::queue(int id, const void* frames, int count) { _data->queue(id, frames, count); }

void KwAudioMixer::queueSilence(int id, int count) { _data->queueSilence(id, count); }

void KwAudioMixer::drain() { _data->drain(); }

// Nothing is configured here; with enabled set, the next stream opened or closed brings the new
// device to the streams' format.
void KwAudioMixer::setDevice(KwAudioDevice* device, bool enabled) {
    _data->device = device;
    _data->enabled = enabled;
}

KwAudioDevice* KwAudioMixer::device() { return _data->device; }

// This and the next two report the layout that frames must have when they are queued; it can
// change whenever a stream is opened or closed.
int KwAudioMixer::bytesPerSample() { return _data->device->bytesPerSample(); }

int KwAudioMixer::channels() { return _data->device->channels(); }

float KwAudioMixer::rate() { return _data->device->rate(); }

void KwAudioMixer::dump(std::ostream& out) { _data->dump(out); }
