// Setting up the tracks of a movie being written, and the track maps.
#include <math.h>
#include <stdlib.h>

#include "quicktime.h"

// A rate too slow for a time scale of 1 would leave the movie's time
// without units (and durations to divide by zero).
int quicktime_rate_is_usable(float fps) {
    // The finite and positive tests come first, so the time scale is never computed from a NaN, an
    // infinity, zero or a negative rate.
    return isfinite(fps) && fps > 0.0f && quicktime_timescale_for_fps(fps) >= 1;
}

// Points the map at a track it does not own and sets it to the beginning: position 0, but chunk 1,
// since chunks count from 1.
int quicktime_start_video_map(quicktime_movie_file*, quicktime_video_track_map* map,
                              quicktime_track_record* track) {
    map->track = track;
    map->position = 0;
    map->chunk = 1;
    map->samples = 0;
    map->walk = {};
    return 0;
}

int quicktime_start_audio_map(quicktime_movie_file*, quicktime_audio_track_map* map,
                              quicktime_track_record* track) {
    const quicktime_sample_description* desc = quicktime_first_description(track);
    map->track = track;
    // A track without a sample description gets 0 channels instead of a failure.
    map->channels = desc ? desc->channels : 0;
    map->position = 0;
    map->chunk = 1;
    map->samples = 0;
    map->walk = {};
    return 0;
}

// Nothing to free: starting a map allocates nothing, and the track it points at belongs to the
// movie.
int quicktime_release_video_map(quicktime_movie_file*, quicktime_video_track_map*) { return 0; }

int quicktime_release_audio_map(quicktime_movie_file*, quicktime_audio_track_map*) { return 0; }

static int count_tracks(quicktime_movie_file* file, int want_video) {
    int count = 0;
    for (int i = 0; i < file->moov.track_count; i++) {
        const quicktime_minf_record* minf = &file->moov.tracks[i]->mdia.minf;
        // A track with both flags set is counted as video and as audio.
        if (want_video ? minf->is_video : minf->is_audio) count++;
    }
    return count;
}

int quicktime_count_video_tracks(quicktime_movie_file* file) { return count_tracks(file, 1); }

int quicktime_count_audio_tracks(quicktime_movie_file* file) { return count_tracks(file, 0); }

quicktime_video_track_map* quicktime_video_map_at(quicktime_movie_file* file, int track) {
    if (track < 0 || track >= file->video_track_count) return NULL;
    return &file->video_maps[track];
}

quicktime_audio_track_map* quicktime_audio_map_at(quicktime_movie_file* file, int track) {
    if (track < 0 || track >= file->audio_track_count) return NULL;
    return &file->audio_maps[track];
}

int quicktime_setup_video_tracks(quicktime_movie_file* file, int tracks, int width, int height,
                                 float fps, const char* compressor) {
    if (tracks == 0) return 0;
    // Subtracting from the limit, rather than adding to the track count, keeps a huge `tracks`
    // from overflowing the test.
    if (tracks < 0 || tracks > QUICKTIME_MAX_TRACKS - file->moov.track_count) return 1;
    if (!quicktime_rate_is_usable(fps) || !compressor) return 1;
    quicktime_video_track_map* maps =
        static_cast<quicktime_video_track_map*>(calloc(tracks, sizeof(quicktime_video_track_map)));
    if (!maps) return 1;

    quicktime_mvhd_set_time_scale(file, &file->moov.mvhd, fps);
    // Pointers handed out earlier by quicktime_video_map_at are invalid from here on.
    free(file->video_maps);
    file->video_maps = maps;
    file->video_track_count = tracks;
    for (int i = 0; i < tracks; i++) {
        quicktime_track_record* track = quicktime_new_output_track(&file->moov);
        if (!track) {
            // Only the maps already started stay reachable: if the third track fails, i is 2 and
            // maps 0 and 1 remain.
            file->video_track_count = i;
            return 1;
        }
        quicktime_trak_prepare_video(file, track, width, height, fps, compressor);
        quicktime_start_video_map(file, &maps[i], track);
    }
    return 0;
}

// Returns 1 on success and 0 on failure, the reverse of quicktime_setup_video_tracks; 0 channels
// succeeds without adding a track.
int quicktime_setup_audio_track(quicktime_movie_file* file, int channels, int64_t sample_rate,
                                int bits, const char* compressor) {
    if (channels == 0) return 1;
    // The map array has room for the movie's one sound track.
    if (file->audio_track_count != 0 || channels < 0 || !compressor) return 0;
    if (file->moov.track_count >= QUICKTIME_MAX_TRACKS) return 0;
    // These two codecs are described as 16-bit whatever `bits` the caller passed.
    if (quicktime_codes_equal(compressor, "ulaw") || quicktime_codes_equal(compressor, "ima4"))
        bits = 16;
    // Allocated before the track is made, so running out of memory here leaves no track without a
    // map.
    quicktime_audio_track_map* maps =
        static_cast<quicktime_audio_track_map*>(calloc(1, sizeof(quicktime_audio_track_map)));
    if (!maps) return 0;
    quicktime_track_record* track = quicktime_new_output_track(&file->moov);
    if (!track) {
        free(maps);
        return 0;
    }
    quicktime_trak_prepare_audio(file, track, channels, static_cast<int>(sample_rate), bits,
                                 compressor);
    free(file->audio_maps);
    file->audio_maps = maps;
    quicktime_start_audio_map(file, &maps[0], track);
    // Must follow the start call, which fills in the description's channel count; the caller's
    // count replaces it.
    maps[0].channels = channels;
    // Raised last, so quicktime_audio_map_at gives NULL until the map is complete.
    file->audio_track_count++;
    return 1;
}
