// The five sample tables of a track: time-to-sample "stts", sync samples
// "stss", sample-to-chunk "stsc", sample sizes "stsz" and chunk offsets
// "stco"/"co64". Each table owns its storage (malloc'ed, grown with realloc;
// `capacity` entries where the table has a capacity).
// Parsers take the header of their atom, return 0 or 1 (malformed) and
// leave the position at the atom's end; emitters return 1 when a write failed.
#pragma once

#include "qt_io.h"

struct quicktime_stts_entry {
    int64_t count;     // consecutive samples
    int64_t duration;  // of each, in media time units
};

struct quicktime_stts_table {
    int32_t version;
    int64_t flags;
    int64_t entry_count;
    quicktime_stts_entry* entries;
};

struct quicktime_stss_table {
    int32_t version;
    int64_t flags;
    int64_t entry_count;
    int64_t capacity;
    int64_t* entries;  // ascending sample numbers, counted from 1
};

struct quicktime_stsc_entry {
    int64_t chunk;           // first chunk of the run, counted from 1
    int64_t samples;         // samples in each chunk of the run
    int64_t description_id;  // counted from 1
};

struct quicktime_stsc_table {
    int32_t version;
    int64_t flags;
    int64_t entry_count;
    int64_t capacity;
    quicktime_stsc_entry* entries;
};

struct quicktime_stsz_table {
    int32_t version;
    int64_t flags;
    int64_t sample_size;  // 0: each sample has its size in `entries`
    int64_t entry_count;  // samples
    int64_t capacity;
    int64_t* entries;     // byte sizes by sample number from 0
};

struct quicktime_stco_table {
    int32_t version;
    int64_t flags;
    int64_t entry_count;
    int64_t capacity;
    int64_t* entries;  // absolute file offsets by chunk number - 1
};

void quicktime_stts_defaults(quicktime_stts_table* table);
void quicktime_stts_prepare(quicktime_stts_table* table);
void quicktime_stts_prepare_video(quicktime_movie_file* file, quicktime_stts_table* table, int time_scale, float fps);
void quicktime_stts_prepare_audio(quicktime_movie_file* file, quicktime_stts_table* table, int sample_rate);
void quicktime_stts_release(quicktime_stts_table* table);
void quicktime_stts_print(const quicktime_stts_table* table);
int quicktime_stts_parse(quicktime_movie_file* file, quicktime_stts_table* table, const quicktime_atom_header* header);
int quicktime_stts_emit(quicktime_movie_file* file, const quicktime_stts_table* table);

void quicktime_stss_defaults(quicktime_stss_table* table);
void quicktime_stss_release(quicktime_stss_table* table);
void quicktime_stss_print(const quicktime_stss_table* table);
int quicktime_stss_parse(quicktime_movie_file* file, quicktime_stss_table* table, const quicktime_atom_header* header);
// Writes nothing for a table without entries.
int quicktime_stss_emit(quicktime_movie_file* file, const quicktime_stss_table* table);

void quicktime_stsc_defaults(quicktime_stsc_table* table);
void quicktime_stsc_prepare(quicktime_stsc_table* table);
void quicktime_stsc_prepare_video(quicktime_movie_file* file, quicktime_stsc_table* table);
void quicktime_stsc_prepare_audio(quicktime_movie_file* file, quicktime_stsc_table* table, int sample_rate);
// 0 when stored, 1 when the storage could not grow (the table is unchanged).
int quicktime_stsc_store(quicktime_stsc_table* table, int64_t chunk, int64_t samples);
void quicktime_stsc_release(quicktime_stsc_table* table);
void quicktime_stsc_print(const quicktime_stsc_table* table);
int quicktime_stsc_parse(quicktime_movie_file* file, quicktime_stsc_table* table, const quicktime_atom_header* header);
// Merges runs of chunks with equal sample counts in the table itself first;
// a table without chunks is written without entries.
int quicktime_stsc_emit(quicktime_movie_file* file, quicktime_stsc_table* table);

void quicktime_stsz_defaults(quicktime_stsz_table* table);
void quicktime_stsz_prepare_video(quicktime_movie_file* file, quicktime_stsz_table* table);
void quicktime_stsz_prepare_audio(quicktime_movie_file* file, quicktime_stsz_table* table, int channels, int bits);
// 0 when stored or not needed (constant size), 1 when the storage could not grow.
int quicktime_stsz_store(quicktime_stsz_table* table, int64_t sample, int64_t size);
void quicktime_stsz_release(quicktime_stsz_table* table);
void quicktime_stsz_print(const quicktime_stsz_table* table);
int quicktime_stsz_parse(quicktime_movie_file* file, quicktime_stsz_table* table, const quicktime_atom_header* header);
int quicktime_stsz_emit(quicktime_movie_file* file, const quicktime_stsz_table* table);

void quicktime_stco_defaults(quicktime_stco_table* table);
void quicktime_stco_prepare(quicktime_movie_file* file, quicktime_stco_table* table);
// 0 when stored, 1 when the storage could not grow (the table is unchanged).
int quicktime_stco_store(quicktime_stco_table* table, int64_t chunk, int64_t offset);
void quicktime_stco_release(quicktime_stco_table* table);
void quicktime_stco_print(const quicktime_stco_table* table);
int quicktime_stco_parse(quicktime_movie_file* file, quicktime_stco_table* table, const quicktime_atom_header* header);
int quicktime_co64_parse(quicktime_movie_file* file, quicktime_stco_table* table, const quicktime_atom_header* header);
// Chunk offsets are always written in the 64-bit form.
int quicktime_co64_emit(quicktime_movie_file* file, const quicktime_stco_table* table);

// Storage shared by the tables. The storage grown from `capacity` to
// `new_capacity` entries, the new ones zero-filled; null when it cannot grow
// (the old storage is then untouched).
void* quicktime_table_grow(void* entries, int64_t capacity, int64_t new_capacity, size_t entry_size);
// Zero-filled storage for `count` entries; null for 0 entries and when allocation fails.
void* quicktime_table_allocate(int64_t count, size_t entry_size);
// Reads `count` unsigned entries of `width` bytes (4 or 8) into new storage
// (none for 0 entries); 1, with nothing kept, when they do not fit in the
// atom or in memory, or an 8-byte value is 2^63 or more (no file position).
int quicktime_read_entries(quicktime_movie_file* file, const quicktime_atom_header* header, int64_t count, int width,
                           int64_t** entries);
