// Reads the whole sound track of a movie through the movie library, a
// fixed number of samples at a time, as a player would; the benchmark
// times it. Exits 1 unless every byte of the track was read.
//
//   read_sound MOVIE SAMPLES
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "quicktime.h"

namespace {

int64_t readWholeTrack(quicktime_movie_file* movie, int64_t piece) {
    int64_t frameBytes = quicktime_audio_channel_count(movie, 0) * ((quicktime_audio_sample_bits(movie, 0) + 7) / 8);
    std::vector<char> buffer(static_cast<size_t>(piece * frameBytes));
    int64_t total = 0;
    for (int64_t got; (got = quicktime_fetch_audio(movie, buffer.data(), piece, 0)) > 0;) total += got;
    return total == quicktime_audio_sample_count(movie, 0) * frameBytes ? total : -1;
}

}  // namespace

int main(int argc, char** argv) {
    int64_t piece = argc == 3 ? std::atoll(argv[2]) : 0;
    if (piece <= 0) {
        std::fprintf(stderr, "usage: read_sound MOVIE SAMPLES\n");
        return 2;
    }
    quicktime_movie_file* movie = quicktime_open(argv[1], 1, 0);
    if (!movie) return 1;
    int64_t total = quicktime_audio_present(movie) ? readWholeTrack(movie, piece) : -1;
    quicktime_finish_and_close(movie);
    if (total < 0) {
        std::fprintf(stderr, "read_sound: the sound of %s was not read whole\n", argv[1]);
        return 1;
    }
    std::printf("%lld\n", static_cast<long long>(total));
    return 0;
}
