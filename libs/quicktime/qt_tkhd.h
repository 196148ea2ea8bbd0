// Track header atoms: "tkhd", the display matrix it shares with the movie
// header, and the edit atom "edts" with its one edit list "elst". The track
// record holds these records; the edit list owns its entries.
// Parsers take the header of their atom, return 0 or 1 (malformed) and
// leave the position at the atom's end; emitters return 1 when a write failed.
#pragma once

#include "qt_io.h"

struct quicktime_tkhd_record {
    int32_t version;
    int64_t flags;
    uint64_t creation_time;      // seconds since 1 January 1904
    uint64_t modification_time;
    int32_t track_id;
    int64_t reserved1;
    int64_t duration;            // in the movie's time scale
    char reserved2[8];
    int32_t layer;
    int32_t alternate_group;
    float volume;
    int64_t reserved3;
    float matrix[9];
    float track_width;           // pixels
    float track_height;
};

struct quicktime_elst_entry {
    int64_t duration;  // movie time units
    int64_t time;      // media time at which the edit starts
    float rate;
};

struct quicktime_elst_record {
    int32_t version;
    int64_t flags;
    int64_t total_entries;
    quicktime_elst_entry* entries;  // owned, total_entries of them
};

struct quicktime_edts_record {
    quicktime_elst_record elst;
};

int quicktime_tkhd_defaults(quicktime_tkhd_record* tkhd);
void quicktime_tkhd_prepare_video(quicktime_movie_file* file, quicktime_tkhd_record* tkhd, int width, int height);
int quicktime_tkhd_release(quicktime_tkhd_record* tkhd);
int quicktime_tkhd_parse(quicktime_movie_file* file, quicktime_tkhd_record* tkhd, const quicktime_atom_header* header);
int quicktime_tkhd_emit(quicktime_movie_file* file, const quicktime_tkhd_record* tkhd);
void quicktime_tkhd_print(const quicktime_tkhd_record* tkhd);

void quicktime_matrix_defaults(float matrix[9]);
void quicktime_matrix_parse(quicktime_movie_file* file, float matrix[9]);
void quicktime_matrix_emit(quicktime_movie_file* file, const float matrix[9]);
void quicktime_matrix_print(const float matrix[9]);
void quicktime_matrix_release(float matrix[9]);

void quicktime_edts_defaults(quicktime_edts_record* edts);
void quicktime_edts_prepare(quicktime_edts_record* edts);
void quicktime_edts_release(quicktime_edts_record* edts);
int quicktime_edts_parse(quicktime_movie_file* file, quicktime_edts_record* edts, const quicktime_atom_header* edts_header);
// Every entry is written (and kept) with the track's whole duration.
int quicktime_edts_emit(quicktime_movie_file* file, quicktime_edts_record* edts, int64_t duration);
void quicktime_edts_print(const quicktime_edts_record* edts);

void quicktime_elst_defaults(quicktime_elst_record* elst);
// Gives a list without entries its one entry; a list with entries keeps them.
void quicktime_elst_prepare(quicktime_elst_record* elst);
void quicktime_elst_release(quicktime_elst_record* elst);
int quicktime_elst_parse(quicktime_movie_file* file, quicktime_elst_record* elst, const quicktime_atom_header* header);
int quicktime_elst_emit(quicktime_movie_file* file, quicktime_elst_record* elst, int64_t duration);
void quicktime_elst_print(const quicktime_elst_record* elst);

void quicktime_elst_entry_defaults(quicktime_elst_entry* entry);
void quicktime_elst_entry_parse(quicktime_movie_file* file, quicktime_elst_entry* entry);
void quicktime_elst_entry_emit(quicktime_movie_file* file, quicktime_elst_entry* entry, int64_t duration);
void quicktime_elst_entry_print(const quicktime_elst_entry* entry);
void quicktime_elst_entry_release(quicktime_elst_entry* entry);
