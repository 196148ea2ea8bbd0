// The cursors of a movie opened for reading: each map's next sample and
// its chunk, moved by track or derived from the file position.
#include "quicktime.h"

// Samples are placed by the map's walk, as the reads take them.
template <typename Map>
static void move_cursor(quicktime_movie_file* file, Map* map, int64_t sample) {
    map->position = sample;
    quicktime_walk_follow(map->track, sample, &map->walk);
    map->chunk = map->walk.chunk;
    quicktime_seek_to(file, map->walk.offset);
}

int quicktime_move_audio_cursor(quicktime_movie_file* file, int64_t sample, int track) {
    quicktime_audio_track_map* map = quicktime_audio_map_at(file, track);
    if (map) move_cursor(file, map, sample);
    return 0;
}

int quicktime_move_video_cursor(quicktime_movie_file* file, int64_t frame, int track) {
    quicktime_video_track_map* map = quicktime_video_map_at(file, track);
    if (map) move_cursor(file, map, frame);
    return 0;
}

// Every map gets the sample and chunk the first map's track has at the
// file offset `position`.
template <typename Map>
static void sync_maps(Map* maps, int count, int64_t position) {
    if (count == 0) return;
    int64_t chunk_offset = 0;
    int64_t sample = quicktime_sample_at_offset(maps[0].track, position);
    int64_t chunk = quicktime_chunk_at_offset(&chunk_offset, maps[0].track, position);
    for (int i = 0; i < count; i++) {
        maps[i].position = sample;
        maps[i].chunk = chunk;
    }
}

int quicktime_sync_cursors(quicktime_movie_file* file) {
    // Chunk offsets are file offsets, wherever the media data begins.
    int64_t position = quicktime_tell(file);
    sync_maps(file->audio_maps, file->audio_track_count, position);
    sync_maps(file->video_maps, file->video_track_count, position);
    return 0;
}

int quicktime_go_to_start(quicktime_movie_file* file) {
    int64_t header_bytes = file->mdat.use64 ? 16 : 8;
    quicktime_seek_to(file, file->mdat.start + header_bytes);
    return quicktime_sync_cursors(file);
}

int quicktime_go_to_end(quicktime_movie_file* file) {
    quicktime_seek_to(file, file->mdat.end);
    return quicktime_sync_cursors(file);
}
