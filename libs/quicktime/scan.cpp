// The top-level scan of a movie opened for reading: the media data header,
// the movie header, then one map per video and per sound track; and the
// walk over top-level atoms that the scans share.
#include <stdio.h>
#include <stdlib.h>

#include "quicktime.h"

void quicktime_walk_top_level(quicktime_movie_file* file, quicktime_top_level_visitor visit, void* context) {
    quicktime_seek_to(file, 0);
    while (quicktime_tell(file) < quicktime_data_end(file)) {
        quicktime_atom_header atom;
        if (quicktime_atom_read_top_level(file, &atom)) return;
        if (visit(file, &atom, context)) return;
        // A header is at least 8 bytes: the walk always moves on.
        quicktime_seek_to(file, atom.end);
    }
}

quicktime_movie_file* quicktime_open_for_scan(const char* path, const char* caller) {
    quicktime_movie_file* file = quicktime_open_record(path, "rb", caller);
    if (file) file->io.known_length = get_file_length(file);
    return file;
}

static void check_for_avi(quicktime_movie_file* file) {
    char code[4];
    quicktime_get_code(file, code);
    if (!quicktime_codes_equal(code, "RIFF")) return;
    quicktime_get_code(file, code);  // the form's size
    quicktime_get_code(file, code);
    if (quicktime_codes_equal(code, "AVI ")) file->is_avi = 1;
}

struct header_scan {
    int found_mdat;
    int found_moov;
    int damaged;
    int fragmented;
};

// Walks the whole file: media data may follow the movie header, and so
// may the fragments of a fragmented movie.
static int scan_atom(quicktime_movie_file* file, const quicktime_atom_header* atom, void* context) {
    header_scan* scan = static_cast<header_scan*>(context);
    if (quicktime_atom_type_is(atom, "mdat")) {
        // The media spans from the first media data atom to the end of the
        // last; a movie beyond 4 GiB has several.
        if (!scan->found_mdat) quicktime_mdat_parse(file, &file->mdat, atom);
        file->mdat.end = atom->end;
        scan->found_mdat = 1;
    } else if (quicktime_atom_type_is(atom, "moov") && !scan->found_moov) {
        // A header running past the end of the file was cut short.
        if (atom->end > file->io.known_length || quicktime_moov_parse(file, &file->moov, atom)) {
            scan->damaged = 1;
            return 1;
        }
        scan->found_moov = 1;
    } else if (quicktime_atom_type_is(atom, "moof")) {
        scan->fragmented = 1;
    }
    return 0;
}

// Every track of one kind gets a map, in table order.
template <typename Map, typename Start>
static int make_maps(quicktime_movie_file* file, int count, Map** maps, int32_t* map_count,
                     int want_video, Start start) {
    *maps = NULL;
    *map_count = 0;
    if (count == 0) return 0;
    Map* made = static_cast<Map*>(calloc(count, sizeof(Map)));
    if (!made) return 1;
    int next = 0;
    for (int i = 0; i < file->moov.track_count && next < count; i++) {
        quicktime_track_record* track = file->moov.tracks[i];
        int is_kind = want_video ? track->mdia.minf.is_video : track->mdia.minf.is_audio;
        if (!is_kind) continue;
        start(file, &made[next], track);
        // The tables stay as read: the count is known once and for all.
        made[next++].samples = quicktime_trak_sample_count(file, track);
    }
    *maps = made;
    *map_count = count;
    return 0;
}

int quicktime_parse_file(quicktime_movie_file* file) {
    int64_t start = quicktime_tell(file);
    check_for_avi(file);

    header_scan scan = {0, 0, 0, 0};
    quicktime_walk_top_level(file, scan_atom, &scan);
    quicktime_seek_to(file, start);
    if (!scan.found_moov || scan.damaged) return 1;
    if (scan.fragmented || file->moov.fragmented) return 2;

    if (make_maps(file, quicktime_count_audio_tracks(file), &file->audio_maps,
                  &file->audio_track_count, 0, quicktime_start_audio_map) ||
        make_maps(file, quicktime_count_video_tracks(file), &file->video_maps,
                  &file->video_track_count, 1, quicktime_start_video_map))
        return 1;
    return 0;
}
