// The movie header atom "moov" and what it owns directly: the movie header
// "mvhd", the user data "udta" with its three texts, the track table and
// the colour table; also the readers of a compressed header ("cmov") and
// of the media data atom's header. The movie file owns one record.
#pragma once

#include <stdint.h>

#include "qt_io.h"
#include "qt_stsd.h"
#include "qt_trak.h"

#define QUICKTIME_MAX_TRACKS 1024

struct quicktime_movie_file;

struct quicktime_mvhd_record {
    int32_t version;
    int64_t flags;
    uint64_t creation_time;      // seconds since 1 January 1904
    uint64_t modification_time;
    int64_t time_scale;          // units per second
    int64_t duration;            // in time_scale units
    float preferred_rate;
    float preferred_volume;
    char reserved[10];
    float matrix[9];
    int64_t preview_time;
    int64_t preview_duration;
    int64_t poster_time;
    int64_t selection_time;
    int64_t selection_duration;
    int64_t current_time;
    int64_t next_track_id;       // the id the next output track takes
};

// Each text is owned and zero-terminated; a length of 0 means absent.
struct quicktime_udta_record {
    char* copyright;
    int32_t copyright_len;
    char* name;
    int32_t name_len;
    char* info;
    int32_t info_len;
};

struct quicktime_moov_record {
    int32_t track_count;
    quicktime_mvhd_record mvhd;
    quicktime_track_record* tracks[QUICKTIME_MAX_TRACKS];  // owned; slots below track_count in use
    quicktime_udta_record udta;
    quicktime_ctab_record ctab;  // filled only by reading
    // Read: the header announces movie fragments ("mvex"), whose samples
    // its own tables do not hold.
    int32_t fragmented;
};

// Movie header record.
int quicktime_moov_defaults(quicktime_moov_record* moov);
int quicktime_moov_release(quicktime_moov_record* moov);
void quicktime_moov_print(quicktime_moov_record* moov);
// Reads the children of the "moov" atom whose header was just read. 1 when
// the atom is damaged (a child that does not fit, a compressed header that
// cannot be inflated); the record then holds what was read before.
int quicktime_moov_parse(quicktime_movie_file* file, quicktime_moov_record* moov,
                         const quicktime_atom_header* moov_header);
// Writes "moov" at the current position and returns there, which is where
// the media data ends (recorded as the movie file's mdat.end). 1 when a
// write failed; nothing of the media data is overwritten then. The tables
// are written as they stand: a movie being written settles its counts
// first (quicktime_trak_settle_counts), a movie read is written back alike.
int quicktime_moov_emit(quicktime_movie_file* file, quicktime_moov_record* moov);
int quicktime_moov_shift_offsets(quicktime_moov_record* moov, int64_t amount);

// The compressed header: inflates the "cmvd" child and installs the result
// as the movie file's memory source (qt_io.h). 1 when it cannot; the side
// file "Out.bin" is written only where no file or link of that name exists.
int quicktime_cmov_parse(quicktime_movie_file* file, const quicktime_atom_header* cmov);

// Movie header proper.
int quicktime_mvhd_defaults(quicktime_mvhd_record* mvhd);
int quicktime_mvhd_release(quicktime_mvhd_record* mvhd);
void quicktime_mvhd_set_time_scale(quicktime_movie_file* file, quicktime_mvhd_record* mvhd, float fps);
// Reads the version 0 fields and leaves the position at the atom's end;
// 1 for an atom too small to hold them.
int quicktime_mvhd_parse(quicktime_movie_file* file, quicktime_mvhd_record* mvhd,
                         const quicktime_atom_header* header);
// Emitters return 1 when a write failed.
int quicktime_mvhd_emit(quicktime_movie_file* file, const quicktime_mvhd_record* mvhd);
void quicktime_mvhd_print(const quicktime_mvhd_record* mvhd);

// User data.
int quicktime_udta_defaults(quicktime_udta_record* udta);
int quicktime_udta_release(quicktime_udta_record* udta);
// Replaces one text with a copy of value (null counts as "").
int quicktime_udta_set_string(char** text, int32_t* length, const char* value);
// The number of texts whose characters could not be read.
int quicktime_udta_parse(quicktime_movie_file* file, quicktime_udta_record* udta,
                         const quicktime_atom_header* udta_header);
int quicktime_udta_parse_string(quicktime_movie_file* file, char** text, int32_t* length);
int quicktime_udta_emit(quicktime_movie_file* file, const quicktime_udta_record* udta);
// Texts longer than 65535 characters are written cut to that length, the
// most the length field holds.
int quicktime_udta_emit_string(quicktime_movie_file* file, const char* text);
void quicktime_udta_print(const quicktime_udta_record* udta);

// Media data header: its start, size and header form.
void quicktime_mdat_parse(quicktime_movie_file* file, quicktime_atom_header* mdat,
                          const quicktime_atom_header* header);
void quicktime_mdat_release(quicktime_atom_header* mdat);
