/*
 * Fills, reads, writes and prints the movie header record, which holds the movie's time scale,
 * duration, playback settings and next track number. A new record starts from the defaults, and
 * its time scale is replaced once a frame rate is known. Parsing and emitting go through the
 * fields in the same order and widths, so a change to one needs the same change in the other.
 * Parsing ends by seeking to the atom's end, while emitting puts the fields between the start and
 * end of an atom and judges success by the file's count of write failures.
 */
#include <stdio.h>
#include <string.h>

#include "qt_moov.h"
#include "quicktime.h"

int quicktime_mvhd_defaults(quicktime_mvhd_record* mvhd) {
    mvhd->version = 0;
    mvhd->flags = 0;
    mvhd->creation_time = quicktime_mac_time();
    mvhd->modification_time = quicktime_mac_time();
    // Units per second, in force until quicktime_mvhd_set_time_scale derives another from a frame
    // rate.
    mvhd->time_scale = 600;
    mvhd->duration = 0;
    mvhd->preferred_rate = 1.0f;
    // This is 255/256, the largest value below 1 that a fixed-point number with 8 fraction bits
    // can hold.
    mvhd->preferred_volume = 0.996094f;
    memset(mvhd->reserved, 0, sizeof(mvhd->reserved));
    quicktime_matrix_defaults(mvhd->matrix);
    mvhd->preview_time = 0;
    mvhd->preview_duration = 0;
    mvhd->poster_time = 0;
    mvhd->selection_time = 0;
    mvhd->selection_duration = 0;
    mvhd->current_time = 0;
    // Track numbers start at 1, since 0 is not a valid track ID.
    mvhd->next_track_id = 1;
    return 0;
}

int quicktime_mvhd_release(quicktime_mvhd_record*) { return 0; }

// Replaces the scale alone: a duration already in the record is not converted to the new units.
// The rate is not checked here, so callers test it with quicktime_rate_is_usable first.
void quicktime_mvhd_set_time_scale(quicktime_movie_file*, quicktime_mvhd_record* mvhd, float fps) {
    mvhd->time_scale = quicktime_timescale_for_fps(fps);
}

// The fields of a version 0 header; a longer one is read as far as they go.
static const int64_t kMvhdSize = 108;

// Expects the file position just behind the atom's header, at the version byte.
int quicktime_mvhd_parse(quicktime_movie_file* file, quicktime_mvhd_record* mvhd,
                         const quicktime_atom_header* header) {
    // The 108 bytes are 8 of atom header and 100 of fields. A shorter atom is refused before
    // anything is read, so the record keeps its earlier values.
    if (header->end - header->start < kMvhdSize) return 1;
    mvhd->version = quicktime_get_byte(file);
    mvhd->flags = quicktime_get_u24(file);
    mvhd->creation_time = quicktime_get_u32(file);
    mvhd->modification_time = quicktime_get_u32(file);
    mvhd->time_scale = quicktime_get_u32(file);
    mvhd->duration = quicktime_get_u32(file);
    mvhd->preferred_rate = quicktime_get_fixed32(file);
    mvhd->preferred_volume = quicktime_get_fixed16(file);
    // Kept as raw bytes, so that quicktime_mvhd_emit can write them back unchanged.
    file->io.read_fn(file, mvhd->reserved, sizeof(mvhd->reserved));
    quicktime_matrix_parse(file, mvhd->matrix);
    mvhd->preview_time = quicktime_get_u32(file);
    mvhd->preview_duration = quicktime_get_u32(file);
    mvhd->poster_time = quicktime_get_u32(file);
    mvhd->selection_time = quicktime_get_u32(file);
    mvhd->selection_duration = quicktime_get_u32(file);
    mvhd->current_time = quicktime_get_u32(file);
    mvhd->next_track_id = quicktime_get_u32(file);
    // Skips whatever a longer header holds behind the known fields, so that reading goes on at the
    // next atom.
    quicktime_seek_to(file, header->end);
    return 0;
}

int quicktime_mvhd_emit(quicktime_movie_file* file, const quicktime_mvhd_record* mvhd) {
    // The results of the single writes below are not looked at; comparing the failure count with
    // this starting value tells whether one of them failed, leaving out earlier failures.
    int64_t failures = file->io.write_failures;
    quicktime_atom_header atom;
    if (quicktime_atom_begin(file, &atom, "mvhd")) return 1;
    quicktime_put_byte(file, mvhd->version);
    quicktime_put_u24(file, static_cast<int>(mvhd->flags));
    quicktime_put_u32(file, static_cast<int64_t>(mvhd->creation_time));
    quicktime_put_u32(file, static_cast<int64_t>(mvhd->modification_time));
    quicktime_put_u32(file, mvhd->time_scale);
    quicktime_put_u32(file, mvhd->duration);
    quicktime_put_fixed32(file, mvhd->preferred_rate);
    quicktime_put_fixed16(file, mvhd->preferred_volume);
    file->io.write_fn(file, mvhd->reserved, sizeof(mvhd->reserved));
    quicktime_matrix_emit(file, mvhd->matrix);
    quicktime_put_u32(file, mvhd->preview_time);
    quicktime_put_u32(file, mvhd->preview_duration);
    quicktime_put_u32(file, mvhd->poster_time);
    quicktime_put_u32(file, mvhd->selection_time);
    quicktime_put_u32(file, mvhd->selection_duration);
    quicktime_put_u32(file, mvhd->current_time);
    quicktime_put_u32(file, mvhd->next_track_id);
    // Comes after the last field, as the atom's size is settled only then, and before the failure
    // check, so that its own writes count too.
    quicktime_atom_end(file, &atom);
    return quicktime_writes_failed_since(file, failures);
}

void quicktime_mvhd_print(const quicktime_mvhd_record* mvhd) {
    printf(" movie header\n");
    printf("  version %d\n", mvhd->version);
    printf("  flags %ld\n", static_cast<long>(mvhd->flags));
    // Mac times count seconds from 1904 and passed 2^31 in 1972, so a signed 32-bit print would
    // show later dates as negative.
    printf("  creation_time %u\n", static_cast<unsigned>(mvhd->creation_time));
    printf("  modification_time %u\n", static_cast<unsigned>(mvhd->modification_time));
    printf("  time_scale %ld\n", static_cast<long>(mvhd->time_scale));
    printf("  duration %ld\n", static_cast<long>(mvhd->duration));
    printf("  preferred_rate %f\n", mvhd->preferred_rate);
    printf("  preferred_volume %f\n", mvhd->preferred_volume);
    quicktime_print_code("  reserved ", mvhd->reserved, sizeof(mvhd->reserved));
    quicktime_matrix_print(mvhd->matrix);
    printf("  preview_time %ld\n", static_cast<long>(mvhd->preview_time));
    printf("  preview_duration %ld\n", static_cast<long>(mvhd->preview_duration));
    printf("  poster_time %ld\n", static_cast<long>(mvhd->poster_time));
    printf("  selection_time %ld\n", static_cast<long>(mvhd->selection_time));
    printf("  selection_duration %ld\n", static_cast<long>(mvhd->selection_duration));
    printf("  current_time %ld\n", static_cast<long>(mvhd->current_time));
    printf("  next_track_id %ld\n", static_cast<long>(mvhd->next_track_id));
}
