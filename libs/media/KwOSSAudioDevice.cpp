/*
 * Drives an OSS device file for playback and capture, with direction 2 standing for output and 1
 * for input throughout. KwOSSAudioDevice forwards to a KwOSSAudioDevice_LocalData record that
 * holds one descriptor per direction and a single sample layout shared by both. configure() has to
 * come before open(), because _setUp() passes the stored layout to the driver and refuses the
 * initial zeros. The driver may answer with other channel or width values, which replace the
 * stored ones, and write() and read() then convert between frames and bytes with them.
 */
#include "KwOSSAudioDevice.h"

#include <Kw/str>

#include <fcntl.h>
#include <linux/soundcard.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

struct KwOSSAudioDevice_LocalData {
    // Not owned; _drainOutput() reaches writeSilence() through it.
    KwOSSAudioDevice* owner;
    // -1 marks a closed direction; isOpen(), close() and configure() all test for it.
    int outputFd = -1;
    int inputFd = -1;
    float rate = 0;
    // Holds the requested width until _setUp() stores the driver's answer; channels works the same
    // way.
    int bytesPerSample = 0;
    int channels = 0;
    std::string path;

    KwOSSAudioDevice_LocalData(KwOSSAudioDevice* device, const char* devicePath)
        : owner(device), path(devicePath) {}

    bool open(KwStr* status, int direction);
    void close(int direction);
    bool configure(KwStr* status, int bytesPerSample, int channels, float rate);
    bool _setUp(KwStr* status, int fd, int direction);
    void _drainOutput();
    int _frameBytes() const { return channels * bytesPerSample; }
};

namespace {

// Bounds the stack buffer for the read that starts capture, whatever frame size was configured.
const int kMaxStartFrameBytes = 256;

// status may be null; the constant false lets callers write "return fail(...)".
bool fail(KwStr* status, const std::string& text) {
    if (status) *status = text.c_str();
    return false;
}

}  // namespace

// For 2 bytes, 2 channels and 44100 Hz: 176400 bytes per second give pieces of 2940 bytes, rounded
// up to 4096 (log2 12), and 35280 / 2940 = 12 pieces, so the request is 0x000C000C. The piece
// count comes from the size before rounding.
bool KwOSSFragmentRequest(int bytesPerSample, int channels, float rate, int* request) {
    float perSecond = static_cast<float>(bytesPerSample * channels) * rate;
    // Negated so that NaN fails too; the upper bound keeps the cast to int in range.
    if (!(perSecond >= 0 && perSecond < 2147483520.0f)) return false;
    int bytesPerSecond = static_cast<int>(perSecond);
    int pieceBytes = static_cast<int>((1.0f / 60.0f) * static_cast<float>(bytesPerSecond));
    if (pieceBytes <= 0) return false;
    int log2Size = 0;
    // Finds the smallest power of two that is not below pieceBytes, so an exact power stays as it
    // is; a 1-byte piece keeps log2 0.
    if (pieceBytes > 1) {
        log2Size = 1;
        while ((1 << log2Size) < pieceBytes) ++log2Size;
    }
    int pieces = static_cast<int>(static_cast<float>(bytesPerSecond) * 0.2f) / pieceBytes;
    *request = (std::max(pieces, 2) << 16) | log2Size;
    return true;
}

int KwOSSSampleFormat(int bytesPerSample) {
    switch (bytesPerSample) {
    case 1: return AFMT_U8;
    case 2: return AFMT_S16_LE;
    default: return 0;
    }
}

// Each text brings its own newline, since _setUp() sends it to std::cerr as the end of the line.
const char* KwOSSReadErrorText(int err) {
    switch (err) {
    case EINTR: return "interrupted\n";
    case EIO: return "I/O Error\n";
    case EBADF: return "invalid file descriptor\n";
    case EAGAIN: return "not a socket, or would block\n";
    case EFAULT: return "buf outside address space\n";
    case EISDIR: return "file descriptor is a directory\n";
    case EINVAL: return "object unsuitible for reading, or data alignment error\n";
    default: return "Unknown error\n";
    }
}

bool KwOSSAudioDevice_LocalData::open(KwStr* status, int direction) {
    int fd = -1;
    if (direction == 2 || direction == 1) {
        fd = ::open(path.c_str(), direction == 2 ? O_WRONLY : O_RDONLY);
    } else {
        // No system call ran for an unknown direction, so errno is set by hand to give the message
        // below a reason.
        errno = EINVAL;
    }
    if (fd < 0) return fail(status, "Couldn't open " + path + ".  " + std::strerror(errno));
    (direction == 2 ? outputFd : inputFd) = fd;
    // The descriptor is already stored at this point, so close() can still release it when the
    // setup fails.
    return _setUp(status, fd, direction);
}

bool KwOSSAudioDevice_LocalData::_setUp(KwStr* status, int fd, int direction) {
    if (direction == 2) {
        int request = 0;
        if (!KwOSSFragmentRequest(bytesPerSample, channels, rate, &request)) {
            return fail(status, "Couldn't set audio fragments for " + std::to_string(_frameBytes()) +
                                    " bytes per frame at " + std::to_string(static_cast<int>(rate)) +
                                    " samples per second.");
        }
        // OSS wants the fragment size before the other settings, right after opening. The result
        // is ignored because the request is only a hint; outputFragmentBytes() asks for the size
        // really in use.
        ioctl(fd, SNDCTL_DSP_SETFRAGMENT, &request);
    }
    int flags = fcntl(fd, F_GETFD);
    // Keeps programs started by this process from inheriting the descriptor and holding the device
    // open.
    if (flags != -1) fcntl(fd, F_SETFD, flags | FD_CLOEXEC);

    // These ioctls write the driver's choice back into their argument: if 4 channels are asked for
    // and value returns as 2, channels becomes 2 and the frame size follows.
    int value = channels;
    if (ioctl(fd, SNDCTL_DSP_CHANNELS, &value) == -1) {
        return fail(status, "Couldn't set audio device to " + std::to_string(channels) + " channels");
    }
    channels = value;
    int speed = static_cast<int>(rate);
    if (ioctl(fd, SNDCTL_DSP_SPEED, &speed) == -1) {
        return fail(status, "Couldn't set audio output rate to " + std::to_string(static_cast<int>(rate)) +
                                " samples per second.");
    }
    int format = KwOSSSampleFormat(bytesPerSample);
    // Must be caught before the ioctl: 0 is AFMT_QUERY, which would ask for the current format
    // instead of setting one.
    if (format == 0) {
        return fail(status, "Unsupported audio sample size: " + std::to_string(bytesPerSample * 8) + " bits");
    }
    if (ioctl(fd, SNDCTL_DSP_SETFMT, &format) == -1) return fail(status, "Couldn't set audio sample size.\n");
    bytesPerSample = format == AFMT_U8 ? 1 : 2;

    // OSS starts recording at the first read, so one frame is read and dropped here, for example 4
    // bytes for 16-bit stereo.
    if (direction == 1) {
        char frame[kMaxStartFrameBytes];
        size_t bytes = static_cast<size_t>(std::min(std::max(_frameBytes(), 0), kMaxStartFrameBytes));
        if (::read(fd, frame, bytes) == -1) {
            // Saved first, because the stream output may change errno.
            int err = errno;
            std::cerr << "read error: " << KwOSSReadErrorText(err);
            return fail(status, "Read error.");
        }
    }
    return true;
}

// Queues one fragment of silence, counted in frames: 4096 bytes / 2 channels / 2 bytes = 1024.
// Without a usable layout it returns early, which also avoids dividing by zero.
void KwOSSAudioDevice_LocalData::_drainOutput() {
    audio_buf_info space;
    if (channels <= 0 || bytesPerSample <= 0) return;
    if (ioctl(outputFd, SNDCTL_DSP_GETOSPACE, &space) == -1) return;
    owner->writeSilence(space.fragsize / channels / bytesPerSample);
}

void KwOSSAudioDevice_LocalData::close(int direction) {
    if (direction == 2 && outputFd != -1) {
        // Has to run while outputFd is still open.
        _drainOutput();
        ::close(outputFd);
        outputFd = -1;
    } else if (direction == 1 && inputFd != -1) {
        ::close(inputFd);
        inputFd = -1;
    }
}

// With neither direction open this only stores the layout, and the next open() puts it to the
// driver. Otherwise each open direction is closed and reopened, since the layout is applied in
// _setUp().
bool KwOSSAudioDevice_LocalData::configure(KwStr* status, int width, int count, float newRate) {
    float oldRate = rate;
    rate = newRate;
    bytesPerSample = width;
    channels = count;
    bool inputReopened = true;
    if (inputFd != -1) {
        close(1);
        inputReopened = open(status, 1);
    }
    // The output is tried even if the input failed, and its error text then replaces the input's.
    // It starts from the layout the input's driver answered, not necessarily the one requested.
    bool outputReopened = true;
    if (outputFd != -1) {
        close(2);
        outputReopened = open(status, 2);
    }
    if (inputReopened && outputReopened) return true;
    // Undo what the driver chose on the way.
    rate = oldRate;
    bytesPerSample = width;
    channels = count;
    return false;
}

KwOSSAudioDevice::KwOSSAudioDevice(const char* devicePath)
    : _data(new KwOSSAudioDevice_LocalData(this, devicePath)) {}

KwOSSAudioDevice::~KwOSSAudioDevice() { delete _data; }

bool KwOSSAudioDevice::configure(KwStr* status, int bytesPerSample, int channels, float rate) {
    return _data->configure(status, bytesPerSample, channels, rate);
}

bool KwOSSAudioDevice::isOpen(int direction) {
    if (direction == 2) return _data->outputFd != -1;
    if (direction == 1) return _data->inputFd != -1;
    return false;
}

bool KwOSSAudioDevice::open(KwStr* status, int direction) { return _data->open(status, direction); }

void KwOSSAudioDevice::close(int direction) { _data->close(direction); }

// Takes frames but returns bytes, unlike read(), which returns frames.
long KwOSSAudioDevice::write(const void* frames, int count) {
    ssize_t written = ::write(_data->outputFd, frames, static_cast<size_t>(count) * _data->_frameBytes());
    if (written == -1) {
        std::perror("Unable to \"write\" data to audio device");
        return 0;
    }
    return written;
}

int KwOSSAudioDevice::bytesPerSample() { return _data->bytesPerSample; }

int KwOSSAudioDevice::channels() { return _data->channels; }

float KwOSSAudioDevice::rate() { return _data->rate; }

int KwOSSAudioDevice::read(void* buffer, int count, bool onlyAvailable) {
    int frameBytes = _data->_frameBytes();
    // Before any layout is set the frame size is 0, and the divisions below would fail.
    if (frameBytes <= 0) return 0;
    audio_buf_info space;
    // Limits the read to the full fragments already captured, so that it need not wait: 3
    // fragments of 1024 bytes in 16-bit stereo allow 768 frames. If the ioctl fails, the whole
    // count is read and may block.
    if (onlyAvailable && ioctl(_data->inputFd, SNDCTL_DSP_GETISPACE, &space) != -1) {
        count = std::min(count, space.fragments * space.fragsize / _data->channels / _data->bytesPerSample);
    }
    // A negative count becomes 0 here; cast to size_t it would turn into a huge length.
    ssize_t got = ::read(_data->inputFd, buffer, static_cast<size_t>(std::max(count, 0)) * frameBytes);
    if (got == -1) {
        std::perror("Unable to \"read\" data from audio device");
        return 0;
    }
    return static_cast<int>(got / _data->channels / _data->bytesPerSample);
}

int KwOSSAudioDevice::outputFragmentBytes() {
    audio_buf_info space;
    if (_data->outputFd == -1 || ioctl(_data->outputFd, SNDCTL_DSP_GETOSPACE, &space) == -1) return 0;
    return space.fragsize;
}

// 4096 bytes of 16-bit stereo are 1024 frames, about 0.023 s at 44100 Hz. A 0 also stands for an
// unknown fragment or an unset layout.
float KwOSSAudioDevice::outputFragmentSeconds() {
    int bytes = outputFragmentBytes();
    if (bytes == 0 || _data->bytesPerSample <= 0 || _data->channels <= 0 || _data->rate <= 0) return 0;
    return static_cast<float>(bytes / _data->bytesPerSample / _data->channels) / _data->rate;
}
