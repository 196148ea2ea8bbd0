// Samples as an audio sample buffer holds them (signed, 1, 2 or 4 bytes
// each, host byte order), written from numbers and read back, for the audio
// tests.
#pragma once

#include "KwAudioSamples.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace samplestest {

inline std::string hostSamples(const std::vector<int64_t>& values, int width) {
    std::string bytes;
    for (int64_t v : values) {
        int8_t b = static_cast<int8_t>(v);
        int16_t s = static_cast<int16_t>(v);
        int32_t w = static_cast<int32_t>(v);
        const void* at = width == 1 ? static_cast<const void*>(&b)
                       : width == 2 ? static_cast<const void*>(&s)
                                    : static_cast<const void*>(&w);
        bytes.append(static_cast<const char*>(at), width);
    }
    return bytes;
}

inline std::vector<int64_t> sampleValues(const std::string& bytes, int width) {
    std::vector<int64_t> values;
    for (size_t at = 0; at + width <= bytes.size(); at += width) {
        int8_t b;
        int16_t s;
        int32_t w;
        void* into = width == 1 ? static_cast<void*>(&b) : width == 2 ? static_cast<void*>(&s) : static_cast<void*>(&w);
        std::memcpy(into, bytes.data() + at, width);
        values.push_back(width == 1 ? b : width == 2 ? s : w);
    }
    return values;
}

inline std::string rawBytes(const KwAudioSamples& buffer) {
    std::string bytes(buffer.byteSize(), '\0');
    buffer.copyFrames(&bytes[0], buffer.frameCount(), 0);
    return bytes;
}

// Every sample of the buffer, interleaved, at its width.
inline std::vector<int64_t> sampleValues(const KwAudioSamples& buffer) {
    return sampleValues(rawBytes(buffer), buffer.bytesPerSample());
}

// Sets the layout, then the frames of the interleaved values.
inline void fillSamples(KwAudioSamples& buffer, int channels, int width, int rate, const std::vector<int64_t>& values) {
    buffer.setChannels(channels);
    buffer.setBytesPerSample(width);
    buffer.setSampleRate(rate);
    buffer.setSamples(hostSamples(values, width).data(), static_cast<int>(values.size()) / channels);
}

}  // namespace samplestest
