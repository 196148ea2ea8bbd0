/*
 * Moves interleaved PCM frames between callers and two ALSA handles, one for playback and one for
 * capture, which share one sample layout. The public class forwards to a private record.
 * Configuring sets the layout and must come before the first open, because opening passes it to
 * ALSA and sizes the silence prefill from it. Writing and reading loop over partial transfers and
 * hand failures to one recovery helper, which limits the attempts per call. Two flags carry state
 * between calls: one asks for padding on the next short write, the other for stale capture to be
 * dropped.
 */
#include "KwAlsaAudioDevice.h"

#include <Kw/str>

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

struct KwAlsaAudioDevice_LocalData {
    float rate = 0;
    int bytesPerSample = 0;
    int channels = 0;
    // True until a write has gone through whole; set again after a failed transfer and when the
    // output closes.
    bool needsPrefill = true;
    bool captureNotStarted = true;
    snd_pcm_t* captureHandle = nullptr;
    snd_pcm_t* playbackHandle = nullptr;
    // Holds one padded block of prefillFrames frames. During a retry in write() the frames still
    // to be sent may lie inside it.
    std::vector<char> prefillBuffer;
    int prefillFrames = 0;
    int prefillBytes = 0;

    bool open(KwStr* status, int direction);
    void close(int direction);
    bool configure(KwStr* status, int bytesPerSample, int channels, float rate);
    long write(const char* frames, long count);
    int read(char* buffer, int count, bool onlyAvailable);
    // 0 until configure() has set a layout, which write(), read() and close() check before they
    // divide or size anything by it.
    int _frameBytes() const { return channels * bytesPerSample; }
    bool _hardwareSetUp(KwStr* status, snd_pcm_t* handle);
    void _discardQueuedCapture(int pieceFrames);
    long _availableCapture(long wanted);
    bool _recovered(snd_pcm_t* handle, long result, int& failures);
};

namespace {

const char* const kDeviceName = "default";
// A wish, not a demand: ALSA may settle on a nearby size. At 44100 Hz this many frames last about
// 0.37 seconds.
const snd_pcm_uframes_t kBufferFrames = 16384;
const int kCaptureScratchBytes = 1024;
// Failed transfers in a row after which the frames are given up.
const int kMaxFailedTransfers = 8;

// The signedness here must agree with KwAudioSilenceByte: unsigned 8-bit rests at 128, the signed
// formats at 0.
snd_pcm_format_t formatForWidth(int bytesPerSample) {
    switch (bytesPerSample) {
    case 1: return SND_PCM_FORMAT_U8;
    case 2: return SND_PCM_FORMAT_S16_LE;
    case 4: return SND_PCM_FORMAT_S32_LE;
    default: return SND_PCM_FORMAT_UNKNOWN;
    }
}

// ALSA results are negated errno values, so the sign is turned for strerror. Returning false lets
// callers report and leave in one statement.
bool fail(KwStr* status, const char* what, int result) {
    if (status) *status = (std::string(what) + ": " + std::strerror(-result)).c_str();
    return false;
}

}  // namespace

// Halves go up: 22050.5 becomes 22051.
int KwAlsaRequestedRate(float rate) { return static_cast<int>(std::floor(rate + 0.5)); }

// The division drops the remainder: 44100 gives 4410 frames and 11025 gives 1102. A rate below 10
// gives 0, which turns the padding off.
int KwAlsaPrefillFrames(float rate) { return KwAlsaRequestedRate(rate) / 10; }

int KwAlsaCapturePieceFrames(int bytesPerSample, int channels) {
    int frameBytes = bytesPerSample * channels;
    // 16-bit stereo has 4-byte frames, so a piece is 256 frames. The test also avoids dividing by
    // zero before a layout is set.
    return frameBytes > 0 ? kCaptureScratchBytes / frameBytes : 0;
}

void KwAlsaComposePrefill(char* out, int prefillFrames, const void* frames, int count,
                          int bytesPerSample, int channels) {
    size_t frameBytes = static_cast<size_t>(bytesPerSample) * channels;
    size_t silence = static_cast<size_t>(prefillFrames - count) * frameBytes;
    // The frames move before the silence is laid down, since they may lie where the silence goes;
    // memmove copes with the overlap. With 4410 prefill frames and 1000 given, the frames land at
    // frame 3410 and the silence fills what precedes them.
    std::memmove(out + silence, frames, static_cast<size_t>(count) * frameBytes);
    std::memset(out, KwAudioSilenceByte(bytesPerSample), silence);
}

bool KwAlsaAudioDevice_LocalData::open(KwStr* status, int direction) {
    // 2 means playback; any other value is taken as capture, as in close() and isOpen().
    bool output = direction == 2;
    snd_pcm_t* handle = nullptr;
    int result = snd_pcm_open(&handle, kDeviceName, output ? SND_PCM_STREAM_PLAYBACK : SND_PCM_STREAM_CAPTURE, 0);
    (output ? playbackHandle : captureHandle) = result < 0 ? nullptr : handle;
    if (result < 0) return fail(status, "Can't open device", result);
    // The handle is already stored, so after a refused setup close() can still find and release
    // it.
    if (!_hardwareSetUp(status, handle)) return false;
    if (output) {
        // Depends on the current rate and layout. At 44100 Hz in 16-bit stereo this is 4410
        // frames, or 17640 bytes.
        prefillFrames = KwAlsaPrefillFrames(rate);
        prefillBytes = _frameBytes() * prefillFrames;
        prefillBuffer.assign(static_cast<size_t>(std::max(prefillBytes, 0)), 0);
    }
    return true;
}

bool KwAlsaAudioDevice_LocalData::_hardwareSetUp(KwStr* status, snd_pcm_t* handle) {
    // The size of the parameter block is known only at run time, so a byte vector provides it and
    // frees it on every return.
    std::vector<char> block(snd_pcm_hw_params_sizeof(), 0);
    snd_pcm_hw_params_t* params = reinterpret_cast<snd_pcm_hw_params_t*>(block.data());
    // Starts from everything the device can do. Each call below narrows that set, and nothing
    // reaches the device until snd_pcm_hw_params installs the result.
    snd_pcm_hw_params_any(handle, params);
    // ALSA asserts on SND_PCM_FORMAT_UNKNOWN: a width without a format is
    // refused here as ALSA would refuse any other invalid format.
    snd_pcm_format_t format = formatForWidth(bytesPerSample);
    int result = format == SND_PCM_FORMAT_UNKNOWN ? -EINVAL : snd_pcm_hw_params_set_format(handle, params, format);
    if (result < 0) return fail(status, "Unsupported audio sample size", result);
    result = snd_pcm_hw_params_set_access(handle, params, SND_PCM_ACCESS_RW_INTERLEAVED);
    if (result < 0) return fail(status, "Can't set interleaved mode", result);
    // The final 0 asks for exactly this rate, so a device that cannot run at it fails here instead
    // of playing at the wrong pitch.
    result = snd_pcm_hw_params_set_rate(handle, params, static_cast<unsigned>(KwAlsaRequestedRate(rate)), 0);
    if (result < 0) return fail(status, "Unsupported rate", result);
    result = snd_pcm_hw_params_set_channels(handle, params, static_cast<unsigned>(channels));
    if (result < 0) return fail(status, "Unsupported number of channels", result);
    snd_pcm_uframes_t bufferFrames = kBufferFrames;
    result = snd_pcm_hw_params_set_buffer_size_near(handle, params, &bufferFrames);
    if (result < 0) return fail(status, "Unsupported buffer size", result);
    result = snd_pcm_hw_params(handle, params);
    if (result < 0) return fail(status, "Unable to configure device", result);
    snd_pcm_uframes_t periodFrames = 0;
    snd_pcm_get_params(handle, &bufferFrames, &periodFrames);
    return true;
}

// After a failed transfer: true when the stream was recovered and the
// transfer may be tried again, false when it is to be given up.
bool KwAlsaAudioDevice_LocalData::_recovered(snd_pcm_t* handle, long result, int& failures) {
    // A result of 0 skips the ALSA recovery but still counts as a failure, so a stream that moves
    // nothing cannot loop forever. The eighth failure counted by the caller ends its attempts.
    if (result < 0 && snd_pcm_recover(handle, static_cast<int>(result), 1) < 0) return false;
    return ++failures < kMaxFailedTransfers;
}

long KwAlsaAudioDevice_LocalData::write(const char* frames, long count) {
    int frameBytes = _frameBytes();
    if (!playbackHandle || count <= 0 || frameBytes <= 0) return 0;
    int failures = 0;
    while (count > 0) {
        const char* source = frames;
        long total = count;
        // Only a write shorter than the prefill needs padding; a longer one fills the device
        // enough by itself. The returned count then includes the silence: 1000 frames sent as 4410
        // return 4410.
        if (needsPrefill && count < prefillFrames) {
            KwAlsaComposePrefill(prefillBuffer.data(), prefillFrames, frames, static_cast<int>(count),
                                 bytesPerSample, channels);
            source = prefillBuffer.data();
            total = prefillFrames;
        }
        long done = 0;
        snd_pcm_sframes_t result = 0;
        // snd_pcm_writei may take fewer frames than offered, so the rest is offered again from
        // where it stopped.
        while (done < total) {
            result = snd_pcm_writei(playbackHandle, source + done * frameBytes,
                                    static_cast<snd_pcm_uframes_t>(total - done));
            if (result <= 0) break;
            done += result;
        }
        if (done == total) {
            needsPrefill = false;
            return total;
        }
        if (!_recovered(playbackHandle, result, failures)) return done;
        // What is left goes again, padded with silence when it is short.
        needsPrefill = true;
        // The rest may now lie inside prefillBuffer. If 4000 of 4410 padded frames went out, 410
        // remain at frame 4000, exactly where the next padding puts them, behind 4000 frames of
        // silence.
        frames = source + done * frameBytes;
        count = total - done;
    }
    return 0;
}

void KwAlsaAudioDevice_LocalData::close(int direction) {
    if (direction == 2) {
        if (!playbackHandle) return;
        snd_pcm_uframes_t bufferFrames = 0, periodFrames = 0;
        // If the size cannot be read, the silence is skipped and the handle is still closed.
        if (snd_pcm_get_params(playbackHandle, &bufferFrames, &periodFrames) < 0) bufferFrames = 0;
        if (bufferFrames > 0 && _frameBytes() > 0) {
            // Writing blocks until this whole buffer of silence is queued. When that succeeds, the
            // sound queued earlier has left the buffer, so closing does not cut it off.
            std::vector<char> silence(bufferFrames * _frameBytes(), KwAudioSilenceByte(bytesPerSample));
            write(silence.data(), static_cast<long>(bufferFrames));
        }
        // Must follow the silence, because a successful write() clears the flag.
        needsPrefill = true;
        snd_pcm_close(playbackHandle);
        playbackHandle = nullptr;
    } else {
        if (!captureHandle) return;
        captureNotStarted = true;
        snd_pcm_close(captureHandle);
        captureHandle = nullptr;
    }
}

bool KwAlsaAudioDevice_LocalData::configure(KwStr* status, int width, int count, float newRate) {
    bool outputWasOpen = playbackHandle != nullptr;
    bool inputWasOpen = captureHandle != nullptr;
    // Both directions close before the layout changes, since the closing silence must be sized in
    // the layout the device still runs with.
    close(2);
    close(1);
    rate = newRate;
    bytesPerSample = width;
    channels = count;
    // Input comes back first; if it fails, an output that was open stays closed.
    if (inputWasOpen && !open(status, 1)) return false;
    if (outputWasOpen && !open(status, 2)) return false;
    return true;
}

void KwAlsaAudioDevice_LocalData::_discardQueuedCapture(int pieceFrames) {
    snd_pcm_start(captureHandle);
    char scratch[kCaptureScratchBytes];
    // The count is taken once, so the loop ends even though new frames keep arriving. With 600
    // queued and pieces of 256 it reads 256, 256 and 88.
    snd_pcm_sframes_t queued = snd_pcm_avail_update(captureHandle);
    int failures = 0;
    while (queued > 0) {
        snd_pcm_sframes_t got =
            snd_pcm_readi(captureHandle, scratch, static_cast<snd_pcm_uframes_t>(std::min<long>(queued, pieceFrames)));
        if (got > 0) {
            queued -= got;
        } else if (!_recovered(captureHandle, got, failures)) {
            return;
        }
    }
}

// How many of the wanted frames to read now: those waiting, after waiting
// for some when none are; at least 1.
long KwAlsaAudioDevice_LocalData::_availableCapture(long wanted) {
    int failures = 0;
    snd_pcm_sframes_t available;
    while ((available = snd_pcm_avail_update(captureHandle)) < 0) {
        // After giving up, one frame is still asked for, so read() meets the error itself and
        // applies its own limit.
        if (!_recovered(captureHandle, available, failures)) return std::min(wanted, 1L);
    }
    if (available > 0) return std::min<long>(wanted, available);
    int waited;
    // -1 waits without a time limit until the device has something to report.
    while ((waited = snd_pcm_wait(captureHandle, -1)) < 0) {
        if (!_recovered(captureHandle, waited, failures)) break;
    }
    available = snd_pcm_avail_update(captureHandle);
    return std::min<long>(wanted, available > 0 ? available : 1);
}

int KwAlsaAudioDevice_LocalData::read(char* buffer, int count, bool onlyAvailable) {
    int pieceFrames = KwAlsaCapturePieceFrames(bytesPerSample, channels);
    if (!captureHandle || count <= 0 || pieceFrames == 0) return 0;
    if (captureNotStarted) {
        _discardQueuedCapture(pieceFrames);
        captureNotStarted = false;
    }
    // Without onlyAvailable the full count is wanted, and the loop below blocks until it is there
    // or recovery gives up.
    long wanted = onlyAvailable ? _availableCapture(count) : count;
    long done = 0;
    int failures = 0;
    while (done < wanted) {
        snd_pcm_sframes_t got = snd_pcm_readi(captureHandle, buffer + done * _frameBytes(),
                                              static_cast<snd_pcm_uframes_t>(wanted - done));
        if (got > 0) {
            done += got;
        } else if (!_recovered(captureHandle, got, failures)) {
            break;
        }
    }
    // May be less than wanted after a failure; the frames read before it are kept.
    return static_cast<int>(done);
}

KwAlsaAudioDevice::KwAlsaAudioDevice() : _data(new KwAlsaAudioDevice_LocalData) {}

KwAlsaAudioDevice::~KwAlsaAudioDevice() {
    // The handles close before the global configuration is freed, and the output plays out its
    // silence while the record still exists.
    _data->close(2);
    _data->close(1);
    delete _data;
    snd_config_update_free_global();
}

bool KwAlsaAudioDevice::configure(KwStr* status, int bytesPerSample, int channels, float rate) {
    return _data->configure(status, bytesPerSample, channels, rate);
}

bool KwAlsaAudioDevice::isOpen(int direction) {
    return (direction == 2 ? _data->playbackHandle : _data->captureHandle) != nullptr;
}

bool KwAlsaAudioDevice::open(KwStr* status, int direction) { return _data->open(status, direction); }

void KwAlsaAudioDevice::close(int direction) { _data->close(direction); }

long KwAlsaAudioDevice::write(const void* frames, int count) {
    return _data->write(static_cast<const char*>(frames), count);
}

int KwAlsaAudioDevice::bytesPerSample() { return _data->bytesPerSample; }

int KwAlsaAudioDevice::channels() { return _data->channels; }

float KwAlsaAudioDevice::rate() { return _data->rate; }

int KwAlsaAudioDevice::read(void* buffer, int count, bool onlyAvailable) {
    return _data->read(static_cast<char*>(buffer), count, onlyAvailable);
}
