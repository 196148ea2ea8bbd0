// Reading whole tracks of a movie opened for reading through the library,
// for tests that compare what it reads with what went in.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "quicktime.h"

namespace qtmovie {

// Every frame of video track `track`, fetched in order from the cursor.
inline std::vector<std::string> fetchFrames(quicktime_movie_file* movie, int track = 0) {
    std::vector<std::string> frames;
    int64_t count = quicktime_video_frame_count(movie, track);
    for (int64_t i = 0; i < count; i++) {
        std::string frame(static_cast<size_t>(quicktime_frame_bytes(movie, i, track)), '\0');
        int64_t got = quicktime_fetch_frame(movie, &frame[0], track);
        EXPECT_EQ(got, static_cast<int64_t>(frame.size())) << "frame " << i;
        frames.push_back(frame);
    }
    return frames;
}

// The whole sound of track 0 from the cursor on, fetched in pieces of the
// sizes given in turn; after each read the cursor must stand just after
// the samples it returned.
inline std::string fetchSound(quicktime_movie_file* movie, const std::vector<int64_t>& pieces) {
    const quicktime_track_record* track = movie->audio_maps[0].track;
    const int64_t sampleBytes = quicktime_samples_to_bytes(track, 1);
    std::string sound;
    for (size_t i = 0;; i++) {
        int64_t samples = pieces[i % pieces.size()];
        std::string piece(static_cast<size_t>(quicktime_samples_to_bytes(track, samples)), '\0');
        int64_t cursor = quicktime_audio_cursor(movie, 0);
        int64_t got = quicktime_fetch_audio(movie, &piece[0], samples, 0);
        if (sampleBytes > 0) {
            EXPECT_EQ(quicktime_audio_cursor(movie, 0), cursor + got / sampleBytes) << "a read of " << samples;
        }
        if (got == 0) break;
        sound += piece.substr(0, static_cast<size_t>(got));
    }
    return sound;
}

// The samples of track 0 that the sound reads give when the file ends at
// `cut`: in read order, up to the first whose bytes do not all lie before
// the cut.
inline int64_t samplesBeforeCut(quicktime_movie_file* movie, int64_t cut) {
    const quicktime_track_record* track = movie->audio_maps[0].track;
    const int64_t sampleBytes = quicktime_samples_to_bytes(track, 1);
    int64_t samples = 0;
    for (int64_t chunk = 1; chunk <= track->mdia.minf.stbl.stco.entry_count; chunk++) {
        int64_t offset = quicktime_chunk_offset_of(track, chunk);
        int64_t held = quicktime_first_sample_of_chunk(track, chunk + 1) - quicktime_first_sample_of_chunk(track, chunk);
        if (offset + held * sampleBytes > cut) {
            samples += offset < cut ? (cut - offset) / sampleBytes : 0;
            break;
        }
        samples += held;
    }
    return std::min(samples, quicktime_audio_sample_count(movie, 0));
}

}  // namespace qtmovie
