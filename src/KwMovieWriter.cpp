#include "KwMovieWriter.h"

#include <Kw/files>
#include <Kw/messages>
#include <Kw/sstream>
#include <Kw/str>

#include <vector>

#include "KwAudioFileWriter.h"
#include "KwAudioSamples.h"
#include "KwEncodeImage.h"
#include "WaveData.h"
#include "quicktime.h"

struct KwMovieWriter_LocalData {
    quicktime_movie_file* movie = nullptr;  // null when creating the file failed
    int width = 0;
    int height = 0;
    int videoTrack = 0;
    int jpegQuality = 0;
    int channels = 0;  // 0: no sound track
    int64_t sampleRate = 0;
    int bytesPerSample = 0;
    KwStr path;
    bool writeFailureReported = false;
    std::vector<char> soundFrames;  // kept from chunk to chunk

    // Nothing calls it; a writer that used it must not be destroyed after.
    void closeMovie() {
        if (movie) quicktime_finish_and_close(movie);
    }

    // Pushes what + path + "." as text: a path is never used as a format.
    void pushError(const char* what) const {
        KwOSStream text;
        text << what << path.cStr() << ".";
        KwAddGlobalErrorStr(KwStr(text.text()));
    }

    // True when the samples are in the sound track's layout; otherwise says
    // so and names the movie.
    bool fitsSoundTrack(const KwAudioSamples& samples) const {
        if (samples.channels() == channels && samples.bytesPerSample() == bytesPerSample) return true;
        KwOSStream text;
        text << "Sound of " << samples.channels() << " channel(s) at " << samples.bytesPerSample()
             << " byte(s) per sample does not fit a sound track of " << channels << " channel(s) at "
             << bytesPerSample << " byte(s) per sample.";
        KwAddGlobalErrorStr(KwStr(text.text()));
        pushError("Couldn't add the sound to ");
        return false;
    }

    // Turns a failed append into an error, once: the movie is then broken
    // for good and every later append fails as well.
    int checkAppend(int result) {
        if (result != 0 && !writeFailureReported) {
            writeFailureReported = true;
            pushError("Couldn't write to ");
        }
        return result;
    }
};

KwMovieWriter::KwMovieWriter(const char* path, int width, int height, int jpegQuality, int channels,
                             float fps, long sampleRate, int bytesPerSample)
    : _d(new KwMovieWriter_LocalData) {
    _d->jpegQuality = jpegQuality;
    _d->channels = channels;
    _d->sampleRate = sampleRate;
    _d->bytesPerSample = bytesPerSample;
    _d->path = path;

    if (!KwCheckWritable(path, &kwGlobalMessages)) return;
    _d->movie = quicktime_open(path, 0, 1);
    if (!_d->movie) {
        _d->pushError("Couldn't create ");
        return;
    }
    if (quicktime_setup_video_tracks(_d->movie, 1, width, height, fps, "jpeg") != 0)
        _d->pushError("Couldn't set up the video track of ");
    _d->width = width;
    _d->height = height;
    if (channels > 0) {
        const char* compressor = bytesPerSample == 1 ? "raw " : "sowt";
        if (quicktime_setup_audio_track(_d->movie, channels, sampleRate, bytesPerSample * 8, compressor) != 1)
            _d->pushError("Couldn't set up the sound track of ");
    }
}

KwMovieWriter::~KwMovieWriter() {
    if (_d->movie && quicktime_finish_and_close(_d->movie) != 0 && !_d->writeFailureReported)
        _d->pushError("Couldn't finish writing ");
    delete _d;
}

int KwMovieWriter::writeFrame(const char* data, int length) {
    if (!_d->movie) return 1;
    return _d->checkAppend(quicktime_append_video_frame(_d->movie, data, length, _d->videoTrack));
}

int KwMovieWriter::writeFrameFromFile(int fd, int length) {
    if (!_d->movie) return 1;
    return _d->checkAppend(quicktime_append_video_frame_from_file(_d->movie, fd, length, _d->videoTrack));
}

void KwMovieWriter::writeImage(const uint32_t* rgba) {
    char* jpeg = nullptr;
    long length = 0;
    if (_d->movie) KwEncodeJpeg(&jpeg, &length, rgba, _d->width, _d->height, _d->jpegQuality);
    // An encoding without bytes would be an empty frame that no player shows.
    if (!_d->movie || kwGlobalMessages.hasError() || length <= 0)
        KwAddGlobalError("Unable to write image.");
    else
        _d->checkAppend(quicktime_append_video_frame(_d->movie, jpeg, length, _d->videoTrack));
    KwFreeEncodedImage(&jpeg);
}

namespace {

// The samples as a WAVE file in memory: the audio file library turns them
// into the byte order and signedness that WAVE, and so the track, uses.
bool encodeAsWave(const KwAudioSamples& samples, int sampleRate, int bytesPerSample, int channels,
                  std::vector<char>& frames, KwByteBuffer* wave) {
    KwAudioFileWriter file;
    if (!file.createInMemory(wave, sampleRate, bytesPerSample, channels)) return false;
    frames.resize(static_cast<size_t>(samples.byteSize()));
    samples.copyFrames(frames.data(), samples.frameCount(), 0);
    long written = file.writeFrames(frames.data(), static_cast<unsigned>(samples.frameCount()));
    return file.close() && written == samples.frameCount();
}

}  // namespace

void KwMovieWriter::writeAudio(const KwAudioSamples& samples) {
    if (!_d->movie || !_d->fitsSoundTrack(samples)) return;
    KwByteBuffer wave = {nullptr, nullptr};
    long length = 0;
    const char* pcm = nullptr;
    if (encodeAsWave(samples, static_cast<int>(_d->sampleRate), _d->bytesPerSample, _d->channels,
                     _d->soundFrames, &wave))
        pcm = KwWaveDataStart(wave, &length);
    if (pcm && length >= samples.byteSize())
        _d->checkAppend(quicktime_append_audio_chunk(_d->movie, pcm, samples.frameCount(), 0));
    else
        _d->pushError("Couldn't encode the sound for ");
    delete[] wave.begin;
}

bool KwMovieWriter::hasAudio() const { return _d->channels > 0; }
