// The top-level scan of a movie opened for reading: the media data header,
// the movie header, then one map per video and per sound track.
#include <stdlib.h>

#include "quicktime.h"

static void check_for_avi(quicktime_movie_file* file) {
    char code[4];
    quicktime_get_code(file, code);
    if (!quicktime_codes_equal(code, "RIFF")) return;
    quicktime_get_code(file, code);  // the form's size
    quicktime_get_code(file, code);
    if (quicktime_codes_equal(code, "AVI ")) file->is_avi = 1;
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
        if (is_kind) start(file, &made[next++], track);
    }
    *maps = made;
    *map_count = count;
    return 0;
}

int quicktime_parse_file(quicktime_movie_file* file) {
    int64_t start = quicktime_tell(file);
    check_for_avi(file);
    quicktime_seek_to(file, 0);

    int found_mdat = 0, found_moov = 0, damaged = 0;
    while (!(found_mdat && found_moov)) {
        quicktime_atom_header header;
        if (quicktime_atom_read(file, &header)) break;
        if (quicktime_atom_type_is(&header, "mdat")) {
            quicktime_mdat_parse(file, &file->mdat, &header);
            found_mdat = 1;
        } else if (quicktime_atom_type_is(&header, "moov")) {
            // A header running past the end of the file was cut short.
            if (header.end > file->io.known_length ||
                quicktime_moov_parse(file, &file->moov, &header)) {
                damaged = 1;
                break;
            }
            found_moov = 1;
            quicktime_seek_to(file, header.end);
        } else {
            quicktime_atom_skip_to_end(file, &header);
        }
    }
    quicktime_seek_to(file, start);
    if (!found_moov || damaged) return 1;

    if (make_maps(file, quicktime_count_audio_tracks(file), &file->audio_maps,
                  &file->audio_track_count, 0, quicktime_start_audio_map) ||
        make_maps(file, quicktime_count_video_tracks(file), &file->video_maps,
                  &file->video_track_count, 1, quicktime_start_video_map))
        return 1;
    return 0;
}
