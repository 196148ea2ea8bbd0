// Reading whole tracks of a movie opened for reading through the library,
// for tests that compare what it reads with what went in.
#pragma once

#include <gtest/gtest.h>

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
// sizes given in turn.
inline std::string fetchSound(quicktime_movie_file* movie, const std::vector<int64_t>& pieces) {
    std::string sound;
    for (size_t i = 0;; i++) {
        int64_t samples = pieces[i % pieces.size()];
        std::string piece(static_cast<size_t>(quicktime_samples_to_bytes(movie->audio_maps[0].track, samples)), '\0');
        int64_t got = quicktime_fetch_audio(movie, &piece[0], samples, 0);
        if (got == 0) break;
        sound += piece.substr(0, static_cast<size_t>(got));
    }
    return sound;
}

}  // namespace qtmovie
