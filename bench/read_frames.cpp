// Reads every frame of a movie's first video track through the movie
// library, in order, as a player would; the benchmark times it. Prints the
// bytes read; exits 1 unless every frame was read whole.
//
//   read_frames MOVIE
#include <cstdio>
#include <vector>

#include "quicktime.h"

namespace {

int64_t readEveryFrame(quicktime_movie_file* movie) {
    int64_t frames = quicktime_video_frame_count(movie, 0);
    std::vector<char> buffer;
    int64_t total = 0;
    for (int64_t i = 0; i < frames; i++) {
        int64_t bytes = quicktime_frame_bytes(movie, i, 0);
        if (bytes > static_cast<int64_t>(buffer.size())) buffer.resize(static_cast<size_t>(bytes));
        if (quicktime_fetch_frame(movie, buffer.data(), 0) != bytes) return -1;
        total += bytes;
    }
    return frames > 0 ? total : -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: read_frames MOVIE\n");
        return 2;
    }
    quicktime_movie_file* movie = quicktime_open(argv[1], 1, 0);
    if (!movie) return 1;
    int64_t total = quicktime_video_present(movie) ? readEveryFrame(movie) : -1;
    quicktime_finish_and_close(movie);
    if (total < 0) {
        std::fprintf(stderr, "read_frames: the frames of %s were not read whole\n", argv[1]);
        return 1;
    }
    std::printf("%lld\n", static_cast<long long>(total));
    return 0;
}
