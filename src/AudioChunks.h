// The sound track's side of the frame loop: the audio file, opened at the
// first frame, and after every frame the slice of its samples that covers
// that frame's time, appended as one chunk. Once the file is exhausted the
// slices hold no samples, and the movie library records no chunk for them.
#pragma once

#include <Kw/str>

#include <vector>

#include "KwAudioFileReader.h"

class KwMovieWriter;

class AudioChunks {
public:
    explicit AudioChunks(float frameRate) : _frameRate(frameRate) {}

    // Messages go onto kwGlobalMessages, for the frame loop's next check.
    void open(const char* path);
    bool isOpen() const { return _reader.isOpen(); }
    int channels() const { return _reader.channels(); }
    int sampleRate() const { return _reader.sampleRate(); }
    int bytesPerSample() const { return _reader.bytesPerSample(); }

    // Appends the samples of video frame j (frames are taken in order).
    // A read error of the audio file is pushed as an error.
    void appendAfterFrame(int j, KwMovieWriter& writer);

private:
    KwAudioFileReader _reader;
    KwStr _path;
    float _frameRate;
    std::vector<char> _block;
};
