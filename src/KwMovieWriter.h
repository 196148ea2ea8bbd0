// The command's view of one QuickTime movie being written: one "jpeg"
// video track and, with sound, one PCM track, to which frames and sound
// chunks are appended until the writer is destroyed, which writes the movie
// header and closes the file. The writer owns the movie file object.
// Failures are pushed as errors onto kwGlobalMessages, naming the movie.
#pragma once

#include <cstdint>

class KwAudioSamples;
struct KwMovieWriter_LocalData;

class KwMovieWriter {
public:
    // Creates the movie. Never fails outright: when the file cannot be
    // created or a track cannot be set up, the reasons are on
    // kwGlobalMessages, which the caller checks right after construction.
    KwMovieWriter(const char* path, int width, int height, int jpegQuality, int channels, float fps,
                  long sampleRate, int bytesPerSample);
    // Writes the movie header and closes the file; a failure of that is
    // pushed onto kwGlobalMessages (check it after the writer is gone).
    ~KwMovieWriter();
    KwMovieWriter(const KwMovieWriter&) = delete;
    KwMovieWriter& operator=(const KwMovieWriter&) = delete;

    // The bytes, unchanged, become one video sample in a chunk of its own.
    // 0 when written; otherwise 1, and the first such failure is pushed.
    int writeFrame(const char* data, int length);
    // The same for the bytes of a file: up to length bytes from where the
    // descriptor stands, copied file to file.
    int writeFrameFromFile(int fd, int length);
    // A picture of the movie's size as pixel words (bottom row first, see
    // KwPixelAllocator.h), encoded as JPEG at the writer's quality, becomes
    // one video sample. When kwGlobalMessages then holds an error (the
    // encoder's or one left there before), or the encoding gave no bytes,
    // nothing is appended and "Unable to write image." is pushed; a failed
    // append is pushed as for writeFrame.
    void writeImage(const uint32_t* rgba);
    // The samples become one chunk of the sound track, as PCM in the track's
    // format (unsigned 8-bit or little-endian signed); needs a sound track.
    // Nothing is appended when the samples' channel count or width is not the
    // track's, or when the encoding fails; those and a failed append are
    // pushed as errors.
    void writeAudio(const KwAudioSamples& samples);
    bool hasAudio() const;

private:
    KwMovieWriter_LocalData* _d;
};
