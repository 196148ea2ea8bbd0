// Reading the media of a movie opened for reading: frames, sound samples,
// parts of chunks, the chunk nearest the file position, and frames the
// caller reads from the stream itself.
#include <stdio.h>

#include "quicktime.h"

int64_t quicktime_fetch_frame(quicktime_movie_file* file, void* buffer, int track) {
    quicktime_video_track_map* map = quicktime_video_map_at(file, track);
    if (!map) return 0;
    int64_t frame = map->position;
    if (frame < 0 || frame >= quicktime_video_frame_count(file, track)) return 0;
    int64_t bytes = quicktime_frame_bytes(file, frame, track);
    quicktime_move_video_cursor(file, frame, track);
    int read = quicktime_read_at(file, map->walk.offset, buffer, bytes);
    quicktime_walk_forward(map->track, &map->walk, 1);
    map->position = frame + 1;
    return read ? bytes : 0;
}

// How many of `samples` samples from `offset` on have all their bytes in
// the readable data. The track's readable sound ends before the first
// that has not, as in a chunk past the end of a file cut off short.
static int64_t readable_samples(quicktime_movie_file* file, const quicktime_track_record* sound, int64_t offset,
                                int64_t samples) {
    if (offset < 0 || offset >= quicktime_data_end(file)) return 0;
    int64_t available = quicktime_data_end(file) - offset;
    if (quicktime_samples_to_bytes(sound, samples) <= available) return samples;
    int64_t sample_bytes = quicktime_samples_to_bytes(sound, 1);
    return sample_bytes > 0 ? available / sample_bytes : 0;
}

int64_t quicktime_fetch_audio(quicktime_movie_file* file, void* buffer, int64_t samples, int track) {
    quicktime_audio_track_map* map = quicktime_audio_map_at(file, track);
    if (!map || samples <= 0 || map->position < 0 || !quicktime_trak_sound_is_pcm(map->track)) return 0;
    const quicktime_track_record* sound = map->track;
    quicktime_chunk_walk* walk = &map->walk;
    quicktime_walk_follow(sound, map->position, walk);
    int64_t position = map->position;
    int64_t end = quicktime_saturating_add(position, samples);
    int64_t track_end = quicktime_audio_sample_count(file, track);
    if (end > track_end) end = track_end;

    const int64_t chunks = sound->mdia.minf.stbl.stco.entry_count;
    unsigned char* out = static_cast<unsigned char*>(buffer);
    int64_t total = 0, last_read = 0;
    // The walk stands on the chunk that holds `position`.
    while (position < end && walk->chunk <= chunks) {
        int64_t chunk_end = quicktime_saturating_add(walk->chunk_first, quicktime_walk_chunk_samples(sound, walk));
        int64_t fragment = (chunk_end < end ? chunk_end : end) - position;
        int64_t readable = readable_samples(file, sound, walk->offset, fragment);
        int64_t bytes = quicktime_samples_to_bytes(sound, readable);
        if (bytes <= 0) break;
        if (!quicktime_read_at(file, walk->offset, out + total, bytes)) {
            total = 0;
            break;
        }
        total += bytes;
        position += readable;
        last_read = walk->chunk;
        quicktime_walk_forward(sound, walk, readable);
        if (readable < fragment) break;  // the rest lies outside the readable data
    }
    map->position = position;
    // The chunk after the last one read from, as a cursor's next chunk.
    map->chunk = last_read > 0 ? last_read + 1 : walk->chunk;
    return total;
}

int quicktime_fetch_audio_chunk(quicktime_movie_file* file, void* buffer, int track, int64_t chunk,
                                int64_t offset_in_chunk, int64_t bytes) {
    const quicktime_audio_track_map* map = quicktime_audio_map_at(file, track);
    if (!map || chunk < 1 || chunk > map->track->mdia.minf.stbl.stco.entry_count || offset_in_chunk < 0)
        return 1;
    // The bytes of compressed sound are no samples that a caller could count.
    if (!quicktime_trak_sound_is_pcm(map->track)) return 1;
    int64_t offset = quicktime_saturating_add(quicktime_chunk_offset_of(map->track, chunk), offset_in_chunk);
    return quicktime_read_at(file, offset, buffer, bytes) ? 0 : 1;
}

// The best chunk of one kind for quicktime_fetch_nearest_chunk.
struct nearest_chunk {
    int map;           // -1 while none is found
    int64_t chunk;
    int64_t offset;
    int64_t distance;  // from the chunk's start to the file position
};

// Chunks farther behind the position than this are not taken.
static const int64_t kFarthestChunk = 100000000000LL;

template <typename Map>
static nearest_chunk nearest_of(const Map* maps, int count, int64_t position, const char* report) {
    nearest_chunk best = {-1, 0, 0, kFarthestChunk};
    for (int i = 0; i < count; i++) {
        int64_t offset = 0;
        int64_t chunk = quicktime_chunk_at_offset(&offset, maps[i].track, position);
        printf(report, static_cast<int>(chunk), static_cast<long>(offset));
        // Only a chunk that starts at or before the position is near it.
        if (offset < 0 || offset > position || position - offset >= best.distance) continue;
        best = {i, chunk, offset, position - offset};
    }
    return best;
}

// The bytes of all samples of a chunk.
static int64_t chunk_bytes(const quicktime_track_record* track, int64_t chunk) {
    return quicktime_range_bytes(track, quicktime_first_sample_of_chunk(track, chunk),
                                 quicktime_first_sample_of_chunk(track, chunk + 1));
}

int64_t quicktime_fetch_nearest_chunk(quicktime_movie_file* file, void* buffer, int* is_video, int* track) {
    int64_t position = quicktime_tell(file);
    nearest_chunk video = nearest_of(file->video_maps, file->video_track_count, position,
                                     "video_packet %d, video position %li\n");
    nearest_chunk audio = nearest_of(file->audio_maps, file->audio_track_count, position,
                                     "audio packet %d, audio position %li ");
    if (video.map < 0 && audio.map < 0) return 0;

    nearest_chunk chosen = video;
    int64_t bytes = 0;
    if (audio.distance < video.distance) {
        chosen = audio;
        bytes = chunk_bytes(file->audio_maps[audio.map].track, audio.chunk);
        printf("audio chunksize %li min_audio_start %li\n", static_cast<long>(bytes), static_cast<long>(audio.offset));
        *is_video = 0;
    } else {
        bytes = chunk_bytes(file->video_maps[video.map].track, video.chunk);
        printf("video chunksize %li\n", static_cast<long>(bytes));
        *is_video = 1;
    }
    *track = chosen.map;
    return quicktime_read_at(file, chosen.offset, buffer, bytes) ? bytes : 0;
}

int quicktime_frame_stream_begin(quicktime_movie_file* file, int track) {
    quicktime_video_track_map* map = quicktime_video_map_at(file, track);
    if (!map) return 0;
    quicktime_move_video_cursor(file, map->position, track);
    quicktime_io_state* io = quicktime_io(file);
    if (io->stream_position != io->logical_position) io->seek_fn(file, io->logical_position);
    // The caller moves the stream: the next transfer positions it anew.
    io->transfer_mode = 0;
    return 0;
}

int quicktime_frame_stream_end(quicktime_movie_file* file, int track) {
    quicktime_video_track_map* map = quicktime_video_map_at(file, track);
    if (!map) return 0;
    quicktime_io_state* io = quicktime_io(file);
    off_t reached = ftello(io->stream);
    if (reached >= 0) {
        io->stream_position = reached;
        quicktime_seek_to(file, reached);
    }
    io->transfer_mode = 0;
    map->position += 1;
    return 0;
}
