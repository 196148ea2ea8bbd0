/*
 * Cuts the audio file into one slice per video frame and hands each slice to the movie writer.
 * Each append reads on from where the last one stopped, so frames must come in order, starting at
 * 0.
 */
#include "AudioChunks.h"

#include <Kw/messages>

#include "AudioSlices.h"
#include "KwAudioSamples.h"
#include "KwMovieWriter.h"

void AudioChunks::open(const char* path) {
    _path = path;
    _reader.open(path, &kwGlobalMessages);
}

void AudioChunks::appendAfterFrame(int j, KwMovieWriter& writer) {
    int rate = sampleRate();
    int count = audioSliceStart(rate, _frameRate, j + 1LL) - audioSliceStart(rate, _frameRate, j);
    size_t frameBytes = static_cast<size_t>(channels()) * bytesPerSample();
    // Kept from frame to frame: slices differ by a sample at most.
    _block.resize(static_cast<size_t>(count > 0 ? count : 0) * frameBytes);
    long got = count > 0 ? _reader.readFrames(_block.data(), static_cast<unsigned>(count)) : 0;
    if (got < 0) {
        KwAddGlobalErrorStr("Couldn't read the samples of " + _path + ".");
        return;
    }
    KwAudioSamples samples;
    samples.setChannels(channels());
    samples.setBytesPerSample(bytesPerSample());
    // At the end of the file got can be less than count; only what was read goes on.
    samples.setSamples(_block.data(), static_cast<int>(got));
    samples.setSampleRate(rate);
    writer.writeAudio(samples);
}
