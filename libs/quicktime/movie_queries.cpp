// What a movie opened for reading tells about its tracks: kinds, counts,
// sizes, rates, formats, key frames and where each sound channel is.
#include "quicktime.h"

// Answers from the movie's loaded tables and cursors, finding a track by its index among the
// tracks of its kind. A query on one track goes from its map to the track record and, for formats,
// rates and sample sizes, on to the first sample description, so later descriptions have no say. A
// missing track gives 0 or NULL, or -1 from the key frame searches. The frame and sample counts
// built here also set the limits for the frame size and key frame queries. Frames are numbered
// from 0 at this interface.
static const quicktime_track_record* video_track_at(quicktime_movie_file* file, int track) {
    const quicktime_video_track_map* map = quicktime_video_map_at(file, track);
    return map ? map->track : NULL;
}

static const quicktime_track_record* audio_track_at(quicktime_movie_file* file, int track) {
    const quicktime_audio_track_map* map = quicktime_audio_map_at(file, track);
    return map ? map->track : NULL;
}

static const quicktime_sample_description* video_description(quicktime_movie_file* file, int track) {
    const quicktime_track_record* found = video_track_at(file, track);
    return found ? quicktime_first_description(found) : NULL;
}

static const quicktime_sample_description* audio_description(quicktime_movie_file* file, int track) {
    const quicktime_track_record* found = audio_track_at(file, track);
    return found ? quicktime_first_description(found) : NULL;
}

// The duration of a track's first time-to-sample entry; 0 when it has none.
static int64_t first_duration(const quicktime_track_record* track) {
    const quicktime_stts_table* stts = &track->mdia.minf.stbl.stts;
    return stts->entry_count > 0 ? stts->entries[0].duration : 0;
}

// A track's sample count: counted anew in a movie being written, which
// grows, and taken at open in one that is read.
template <typename Map>
static int64_t samples_of(quicktime_movie_file* file, const Map* map) {
    return file->writes_media ? quicktime_trak_sample_count(file, map->track) : map->samples;
}

int quicktime_video_present(quicktime_movie_file* file) { return quicktime_count_video_tracks(file) > 0; }

int quicktime_audio_present(quicktime_movie_file* file) { return quicktime_count_audio_tracks(file) > 0; }

int64_t quicktime_video_frame_count(quicktime_movie_file* file, int track) {
    const quicktime_video_track_map* map = quicktime_video_map_at(file, track);
    return map ? samples_of(file, map) : 0;
}

int64_t quicktime_audio_sample_count(quicktime_movie_file* file, int track) {
    const quicktime_audio_track_map* map = quicktime_audio_map_at(file, track);
    // The count of table samples is scaled by the first duration alone: 100 samples of duration
    // 1024 give 102400. A track with no time-to-sample entry gives 0. quicktime_fetch_audio ends
    // its reads at this number.
    return map ? quicktime_saturating_mul(first_duration(map->track), samples_of(file, map)) : 0;
}

int64_t quicktime_video_cursor(quicktime_movie_file* file, int track) {
    const quicktime_video_track_map* map = quicktime_video_map_at(file, track);
    // The next frame to be read. A missing track gives 0 as well, just like a cursor at the start.
    return map ? map->position : 0;
}

int64_t quicktime_audio_cursor(quicktime_movie_file* file, int track) {
    const quicktime_audio_track_map* map = quicktime_audio_map_at(file, track);
    return map ? map->position : 0;
}

int quicktime_frame_width(quicktime_movie_file* file, int track) {
    const quicktime_track_record* found = video_track_at(file, track);
    // The size comes from the track header, while the depth comes from the sample description.
    return found ? static_cast<int>(quicktime_truncate(found->tkhd.track_width)) : 0;
}

int quicktime_frame_height(quicktime_movie_file* file, int track) {
    const quicktime_track_record* found = video_track_at(file, track);
    return found ? static_cast<int>(quicktime_truncate(found->tkhd.track_height)) : 0;
}

int quicktime_frame_depth(quicktime_movie_file* file, int track) {
    const quicktime_sample_description* desc = video_description(file, track);
    return desc ? desc->depth : 0;
}

float quicktime_video_rate(quicktime_movie_file* file, int track) {
    const quicktime_track_record* found = video_track_at(file, track);
    // Keeps a zero duration out of the division below.
    if (!found || first_duration(found) <= 0) return 0.0f;
    // Time units per second over units per frame: 30000 / 1001 gives about 29.97. Where durations
    // vary, the rate is that of the first entry.
    return static_cast<float>(found->mdia.mdhd.time_scale) / static_cast<float>(first_duration(found));
}

const char* quicktime_video_format(quicktime_movie_file* file, int track) {
    const quicktime_sample_description* desc = video_description(file, track);
    // Not a copy: the string belongs to the movie and must not be used once the file is closed.
    return desc ? desc->format : NULL;
}

const char* quicktime_audio_format(quicktime_movie_file* file, int track) {
    const quicktime_sample_description* desc = audio_description(file, track);
    return desc ? desc->format : NULL;
}

int64_t quicktime_audio_rate(quicktime_movie_file* file, int track) {
    const quicktime_sample_description* desc = audio_description(file, track);
    return desc ? quicktime_truncate(desc->sample_rate) : 0;
}

int quicktime_audio_sample_bits(quicktime_movie_file* file, int track) {
    const quicktime_sample_description* desc = audio_description(file, track);
    return desc ? desc->sample_size : 0;
}

int quicktime_audio_channel_count(quicktime_movie_file* file, int track) {
    const quicktime_audio_track_map* map = quicktime_audio_map_at(file, track);
    return map ? map->channels : 0;
}

int64_t quicktime_frame_bytes(quicktime_movie_file* file, int64_t frame, int track) {
    const quicktime_track_record* found = video_track_at(file, track);
    if (!found) return 0;
    const quicktime_stsz_table* stsz = &found->mdia.minf.stbl.stsz;
    // Frames of one size for all are read as their placement measures them.
    if (stsz->sample_size != 0 || quicktime_trak_sound_is_pcm(found)) return quicktime_range_bytes(found, 0, 1);
    // The frame count and the number of size entries may differ, and the smaller one bounds the
    // index: 100 frames with 90 sizes make 89 the last.
    int64_t last = quicktime_video_frame_count(file, track);
    if (last > stsz->entry_count) last = stsz->entry_count;
    last -= 1;
    if (last < 0) return 0;
    // A frame outside the table gets the size of the nearest one, so the result does not show that
    // the number was out of range.
    if (frame < 0) frame = 0;
    if (frame > last) frame = last;
    return stsz->entries[frame];
}

// The key frame table of a track, null when the track has none.
static const quicktime_stss_table* key_frames_of(const quicktime_track_record* track) {
    const quicktime_stss_table* stss = &track->mdia.minf.stbl.stss;
    return stss->entry_count > 0 ? stss : NULL;
}

// Bisects the key frames, numbered from 1 in the table, where the first
// lies at or below `frame` (strictly below with `strictly`) and the last
// above it: the index of the last one that still does; the next is above.
static int64_t bisect_key_frames(const quicktime_stss_table* stss, int64_t frame, int strictly) {
    const int64_t* e = stss->entries;
    // Needs ascending entries and callers that have ruled out both ends. With entries 1, 31, 61,
    // 91 and frame 45, index 1 (frame 30) moves lo up, index 2 (frame 60) moves hi down, and 1 is
    // returned.
    int64_t lo = 0, hi = stss->entry_count - 1;
    while (lo + 1 < hi) {
        int64_t mid = lo + (hi - lo) / 2;
        int64_t key = e[mid] - 1;
        if (strictly ? key < frame : key <= frame)
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

int64_t quicktime_key_frame_at_or_before(quicktime_movie_file* file, int64_t frame, int track) {
    const quicktime_track_record* found = video_track_at(file, track);
    if (!found) return -1;
    const quicktime_stss_table* stss = key_frames_of(found);
    // Without a table every frame counts as a key frame, so the answer is the frame itself, held
    // to the last one.
    if (!stss) {
        int64_t count = quicktime_video_frame_count(file, track);
        if (count <= 0 || frame < 0) return -1;
        return frame < count ? frame : count - 1;
    }
    const int64_t* e = stss->entries;
    int64_t last = stss->entry_count - 1;
    // These two tests also set up the bisection: past them the first key frame is at or below
    // `frame` and the last is above it.
    if (e[0] - 1 > frame) return -1;
    if (e[last] - 1 <= frame) return e[last] - 1;
    return e[bisect_key_frames(stss, frame, 0)] - 1;
}

int64_t quicktime_key_frame_at_or_after(quicktime_movie_file* file, int64_t frame, int track) {
    const quicktime_track_record* found = video_track_at(file, track);
    if (!found) return -1;
    const quicktime_stss_table* stss = key_frames_of(found);
    if (!stss) {
        int64_t count = quicktime_video_frame_count(file, track);
        // Past the last frame nothing can follow, so here the number is not clamped; a negative
        // one gives frame 0.
        if (count <= 0 || frame >= count) return -1;
        return frame > 0 ? frame : 0;
    }
    const int64_t* e = stss->entries;
    int64_t last = stss->entry_count - 1;
    if (e[0] - 1 >= frame) return e[0] - 1;
    if (e[last] - 1 < frame) return -1;
    // The strict search stops at the last key frame below `frame`, so the next entry is the first
    // at or above it: with key frames 0, 30 and 60, frame 30 finds index 0 and returns 30.
    return e[bisect_key_frames(stss, frame, 1) + 1] - 1;
}

int quicktime_map_channel(quicktime_movie_file* file, int* track, int* channel_in_track, int channel) {
    *track = 0;
    *channel_in_track = 0;
    int64_t first = 0;  // of the map's channels, counted over all maps
    for (int i = 0; i < file->audio_track_count; i++) {
        // Later maps overwrite earlier matches, so the last map starting at or before `channel`
        // wins: with tracks of 2 and 6 channels, channel 3 is channel 1 of track 1. The return
        // value does not tell whether the channel exists.
        if (channel >= first) {
            *track = i;
            *channel_in_track = static_cast<int>(channel - first);
        }
        first += file->audio_maps[i].channels;
    }
    return 0;
}
