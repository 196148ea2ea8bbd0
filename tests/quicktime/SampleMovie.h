// A movie written through the library whose every frame and sound byte the
// test knows, for the tests of the read side.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "MovieAtoms.h"
#include "quicktime.h"

namespace qtmovie {

struct SampleSpec {
    int frames = 5;
    float fps = 24;
    int width = 64;
    int height = 48;
    int channels = 2;  // 0: no sound track
    int rate = 44100;
    int bits = 16;
    std::vector<int64_t> keyFrames;        // marked, counted from 1
    std::vector<std::string> frameBytes;   // the frames; made up when empty
    int64_t mdatLimit = QUICKTIME_MDAT_LIMIT;
};

struct SampleMovie {
    std::vector<std::string> frames;
    std::string sound;                  // every sound byte appended, in order
    std::vector<int64_t> chunkSamples;  // the samples of each sound chunk
    std::string bytes;                  // the movie file
};

// Samples in sound chunk i: three sizes in turn, so that runs change.
inline int64_t sampleChunkSamples(int i) { return 700 + 311 * (i % 3); }

// Frames of distinct sizes and bytes and, after each, a sound chunk of
// varying length filled with noise.
inline SampleMovie writeSample(const SampleSpec& spec) {
    SampleMovie made;
    made.frames = spec.frameBytes;
    for (int i = static_cast<int>(made.frames.size()); i < spec.frames; i++)
        made.frames.push_back(std::string(static_cast<size_t>(200 + 53 * i), static_cast<char>('a' + i % 26)) +
                              std::to_string(i));
    uint32_t noise = 12345;
    made.bytes = writeMovie([&](quicktime_movie_file* m) {
        m->mdat_limit = spec.mdatLimit;
        quicktime_setup_video_tracks(m, 1, spec.width, spec.height, spec.fps, "jpeg");
        if (spec.channels > 0)
            quicktime_setup_audio_track(m, spec.channels, spec.rate, spec.bits, spec.bits == 8 ? "raw " : "sowt");
        for (size_t i = 0; i < made.frames.size(); i++) {
            const std::string& frame = made.frames[i];
            if (quicktime_append_video_frame(m, frame.data(), static_cast<int64_t>(frame.size()), 0))
                throw std::runtime_error("frame not written");
            if (spec.channels == 0) continue;
            int64_t samples = sampleChunkSamples(static_cast<int>(i));
            std::string chunk(static_cast<size_t>(samples * spec.channels * spec.bits / 8), '\0');
            for (char& c : chunk) {
                noise = noise * 1103515245u + 12345u;
                c = static_cast<char>(noise >> 16);
            }
            if (quicktime_append_audio_chunk(m, chunk.data(), samples, 0)) throw std::runtime_error("sound not written");
            made.sound += chunk;
            made.chunkSamples.push_back(samples);
        }
        for (int64_t frame : spec.keyFrames) quicktime_mark_key_frame(m, frame, 0);
    });
    return made;
}

}  // namespace qtmovie
