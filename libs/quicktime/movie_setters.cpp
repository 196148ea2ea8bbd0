// Setters on a movie being written: texts, frame rate, depth, colour
// model, processor count, key frames.
#include <stdlib.h>
#include <string.h>

#include "quicktime.h"

// Text and length are handed over as a pair, so the udta record's two fields are updated in one
// call; the name and info setters do the same with their own pairs.
void quicktime_store_copyright(quicktime_movie_file* file, const char* text) {
    quicktime_udta_set_string(&file->moov.udta.copyright, &file->moov.udta.copyright_len, text);
}

void quicktime_store_name(quicktime_movie_file* file, const char* text) {
    quicktime_udta_set_string(&file->moov.udta.name, &file->moov.udta.name_len, text);
}

void quicktime_store_info(quicktime_movie_file* file, const char* text) {
    quicktime_udta_set_string(&file->moov.udta.info, &file->moov.udta.info_len, text);
}

// Hands out the record's own pointer, not a copy, so the caller must not free it.
const char* quicktime_copyright_text(quicktime_movie_file* file) { return file->moov.udta.copyright; }

const char* quicktime_name_text(quicktime_movie_file* file) { return file->moov.udta.name; }

const char* quicktime_info_text(quicktime_movie_file* file) { return file->moov.udta.info; }

// An unusable rate leaves every track as it was.
void quicktime_change_frame_rate(quicktime_movie_file* file, float fps) {
    if (!quicktime_rate_is_usable(fps)) return;
    int time_scale = quicktime_timescale_for_fps(fps);
    // Adding half before truncating rounds to the nearest unit: with a time scale of 30000 at
    // 29.97 fps the quotient is about 1001.0, and 1001.5 truncates to 1001.
    int64_t duration = quicktime_truncate(static_cast<double>(time_scale / fps) + 0.5);
    for (int i = 0; i < file->video_track_count; i++) {
        quicktime_track_record* track = file->video_maps[i].track;
        track->mdia.mdhd.time_scale = time_scale;
        quicktime_stts_table* stts = &track->mdia.minf.stbl.stts;
        // Only the first run takes the new duration; an empty table has no entry to write to.
        if (stts->entry_count > 0) stts->entries[0].duration = duration;
    }
}

void quicktime_change_depth(quicktime_movie_file* file, int depth, int) {
    for (int i = 0; i < file->video_track_count; i++) {
        quicktime_stsd_table* stsd = &file->video_maps[i].track->mdia.minf.stbl.stsd;
        if (stsd->total_entries > 0) stsd->entries[0].depth = depth;
    }
}

void quicktime_choose_colormodel(quicktime_movie_file* file, int model) { file->color_model = model; }

// A count of zero or less keeps the earlier value, and the result is 0 either way.
int quicktime_use_cpus(quicktime_movie_file* file, int count) {
    if (count > 0) file->cpu_count = count;
    return 0;
}

// Inserts the frame at its sorted place, so a table in ascending order stays ascending and free of
// duplicates.
void quicktime_mark_key_frame(quicktime_movie_file* file, int64_t frame, int track) {
    if (track < 0 || track >= file->video_track_count) return;
    quicktime_stss_table* stss = &file->video_maps[track].track->mdia.minf.stbl.stss;
    int64_t i = 0;
    while (i < stss->entry_count && stss->entries[i] < frame) i++;
    if (i < stss->entry_count && stss->entries[i] == frame) return;
    if (stss->capacity <= stss->entry_count) {
        // The added one lets an empty table grow at all: capacities run 0, 1, 3, 7.
        int64_t capacity = 2 * stss->capacity + 1;
        int64_t* grown = static_cast<int64_t*>(
            quicktime_table_grow(stss->entries, stss->capacity, capacity, sizeof(int64_t)));
        // Neither the entries nor the capacity has changed yet, so the table stays usable, just
        // without this frame.
        if (!grown) return;
        stss->entries = grown;
        stss->capacity = capacity;
    }
    // Opens a gap at i; the ranges overlap, hence memmove. Adding 7 to 1, 5, 9 gives i = 2 and
    // moves only the 9; a frame past the last entry moves nothing.
    memmove(&stss->entries[i + 1], &stss->entries[i], (stss->entry_count - i) * sizeof(int64_t));
    stss->entries[i] = frame;
    stss->entry_count++;
}
