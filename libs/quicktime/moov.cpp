/*
 * Sets up, reads, writes and releases the movie header with its tracks. The defaults come first,
 * since they empty the track table that all the other functions walk by its count. Reading takes
 * one child atom at a time, from the file or, after a compressed header, from memory, and hands it
 * to the parser for its type. Writing first works out the movie's duration from its tracks, and
 * afterwards returns to the end of the media data, where quicktime_finish_and_close goes on to
 * close the "mdat".
 */
#include <stdio.h>
#include <stdlib.h>

#include "qt_moov.h"
#include "quicktime.h"

int quicktime_moov_defaults(quicktime_moov_record* moov) {
    moov->track_count = 0;
    moov->fragmented = 0;
    for (int i = 0; i < QUICKTIME_MAX_TRACKS; i++) moov->tracks[i] = NULL;
    quicktime_mvhd_defaults(&moov->mvhd);
    quicktime_udta_defaults(&moov->udta);
    quicktime_ctab_defaults(&moov->ctab);
    return 0;
}

// Tracks go from the last to the first, and the loop relies on quicktime_drop_last_track to lower
// the count each time.
int quicktime_moov_release(quicktime_moov_record* moov) {
    while (moov->track_count != 0) quicktime_drop_last_track(moov);
    quicktime_mvhd_release(&moov->mvhd);
    quicktime_udta_release(&moov->udta);
    quicktime_ctab_release(&moov->ctab);
    return 0;
}

void quicktime_moov_print(quicktime_moov_record* moov) {
    printf("movie\n");
    quicktime_mvhd_print(&moov->mvhd);
    quicktime_udta_print(&moov->udta);
    for (int i = 0; i < moov->track_count; i++) quicktime_trak_print(moov->tracks[i]);
    quicktime_ctab_print(&moov->ctab);
}

// Sets *parent to the atom whose children are read: the "moov" atom, or,
// once a compressed header has been inflated, the whole inflated atom in
// the memory source; 1 while another child follows in it.
static int more_children(quicktime_movie_file* file, const quicktime_atom_header* moov_header,
                         quicktime_atom_header* parent) {
    *parent = *moov_header;
    // Positions in the memory source count from 0, so the bounds of the atom in the file do not
    // apply. They are chosen anew for each child because a "cmov" can switch the source in the
    // middle of the loop.
    if (file->io.memory_source) {
        parent->start = 0;
        parent->end = file->io.memory_source_size;
    }
    return quicktime_children_follow(file, parent);
}

static int parse_track(quicktime_movie_file* file, quicktime_moov_record* moov,
                       const quicktime_atom_header* child) {
    // A full table keeps its tracks; further ones are passed over.
    if (moov->track_count >= QUICKTIME_MAX_TRACKS) return 0;
    quicktime_track_record* track = quicktime_new_input_track(moov);
    if (!track) return 1;
    return quicktime_trak_parse(file, track, child);
}

// Stops with 1 at the first child that cannot be read or parsed; what earlier children stored in
// moov stays there for the caller to release.
static int parse_children(quicktime_movie_file* file, quicktime_moov_record* moov,
                          const quicktime_atom_header* moov_header) {
    quicktime_atom_header parent;
    while (more_children(file, moov_header, &parent)) {
        quicktime_atom_header child;
        if (quicktime_atom_read_child(file, &child, &parent)) return 1;

        int failed = 0;
        // Only a "cmov" met in the file itself is inflated; one inside an inflated header is
        // passed over, so inflating never nests.
        if (quicktime_atom_type_is(&child, "cmov") && !file->io.memory_source) {
            // The continue below also leaves out the seek to child.end, which is an offset in the
            // file and has no meaning in the inflated buffer.
            if (quicktime_cmov_parse(file, &child)) return 1;
            // Reading goes on inside the inflated header it installed.
            if (file->io.memory_source) continue;
        }
        if (quicktime_atom_type_is(&child, "mvhd"))
            failed = quicktime_mvhd_parse(file, &moov->mvhd, &child);
        else if (quicktime_atom_type_is(&child, "trak"))
            failed = parse_track(file, moov, &child);
        else if (quicktime_atom_type_is(&child, "udta"))
            failed = quicktime_udta_parse(file, &moov->udta, &child) != 0;
        else if (quicktime_atom_type_is(&child, "ctab"))
            failed = quicktime_ctab_parse(file, &moov->ctab, &child);
        else if (quicktime_atom_type_is(&child, "mvex"))
            moov->fragmented = 1;
        if (failed) return 1;
        // Goes to the end of the child however much its parser consumed, which also steps over
        // types that no branch handles.
        quicktime_seek_to(file, child.end);
    }
    return 0;
}

int quicktime_moov_parse(quicktime_movie_file* file, quicktime_moov_record* moov,
                         const quicktime_atom_header* moov_header) {
    // The result is held back so that the memory source is freed after a failure too.
    int failed = parse_children(file, moov, moov_header);
    // An inflated header is read through (or damaged) by now; left in place
    // it would stand in for the file at the next positioning.
    if (file->io.memory_source) {
        free(file->io.memory_source);
        file->io.memory_source = NULL;
        file->io.memory_source_size = 0;
        file->io.memory_source_position = 0;
    }
    return failed;
}

int quicktime_moov_emit(quicktime_movie_file* file, quicktime_moov_record* moov) {
    // The stream must stand right behind the last media byte on entry. That position is kept as
    // the end of the media data and is returned to on both ways out.
    file->mdat.end = quicktime_tell(file);
    quicktime_atom_header atom;
    if (quicktime_atom_begin(file, &atom, "moov")) {
        quicktime_seek_to(file, file->mdat.end);
        return 1;
    }

    int64_t longest = 0;
    for (int i = 0; i < moov->track_count; i++) {
        quicktime_track_record* track = moov->tracks[i];
        int64_t duration = 0, time_scale = 0;
        quicktime_trak_media_duration(track, &duration, &time_scale);
        // Each track counts in its own time scale, so the durations are converted before they are
        // compared: 96000 ticks at 48000 a second are 2 seconds, or 1200 in a movie scale of 600.
        int64_t scaled = quicktime_scale_duration(duration, time_scale, moov->mvhd.time_scale);
        if (scaled > longest) longest = scaled;
    }
    // Has to be set before the movie header is written just below; a movie without tracks gets 0.
    moov->mvhd.duration = longest;
    moov->mvhd.selection_duration = longest;

    // A failure does not stop the writing: results are collected with |=, so the atom is still
    // closed and the position restored.
    int failed = quicktime_mvhd_emit(file, &moov->mvhd);
    failed |= quicktime_udta_emit(file, &moov->udta);
    for (int i = 0; i < moov->track_count; i++)
        failed |= quicktime_trak_emit(file, moov->tracks[i], moov->mvhd.time_scale);
    quicktime_atom_end(file, &atom);
    quicktime_seek_to(file, file->mdat.end);
    return failed;
}

// Chunk offsets count from the start of the file, so when the media data moves as a whole, the
// tables of all tracks need the same amount.
int quicktime_moov_shift_offsets(quicktime_moov_record* moov, int64_t amount) {
    for (int i = 0; i < moov->track_count; i++) quicktime_trak_move_offsets(moov->tracks[i], amount);
    return 0;
}
