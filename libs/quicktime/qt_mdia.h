// Media atoms of a track: "mdia" with the media header "mdhd", the media
// handler "hdlr" and the media information "minf", which holds the video or
// sound media header ("vmhd"/"smhd"), the data handler, the data
// information "dinf" with its data reference "dref", and the sample table
// "stbl". The track record holds the media record; each record owns what
// its members own (the data reference its entries and their texts).
// Parsers take the header of their atom, return 0 or 1 (malformed) and
// leave the position at the atom's end; emitters return 1 when a write failed.
#pragma once

#include "qt_io.h"
#include "qt_stsd.h"
#include "qt_tables.h"

struct quicktime_mdhd_record {
    int32_t version;
    int64_t flags;
    uint64_t creation_time;  // seconds since 1 January 1904
    uint64_t modification_time;
    int64_t time_scale;      // media units per second
    int64_t duration;        // in time_scale units
    int32_t language;
    int32_t quality;
};

struct quicktime_hdlr_record {
    int32_t version;
    int64_t flags;
    char component_type[4];
    char component_subtype[4];
    int64_t component_manufacturer;
    int64_t component_flags;
    int64_t component_flag_mask;
    char component_name[256];  // zero-terminated
};

struct quicktime_vmhd_record {
    int32_t version;
    int64_t flags;
    int32_t graphics_mode;
    int32_t opcolor[3];
};

struct quicktime_smhd_record {
    int32_t version;
    int64_t flags;
    int32_t balance;
    int32_t reserved;
};

struct quicktime_dref_entry {
    int64_t size;
    char type[4];
    int32_t version;
    int64_t flags;
    char* data;  // owned, zero-terminated
};

struct quicktime_dref_record {
    int32_t version;
    int64_t flags;
    int64_t total_entries;
    quicktime_dref_entry* entries;  // owned, total_entries of them
};

struct quicktime_dinf_record {
    quicktime_dref_record dref;
};

struct quicktime_stbl_record {
    int32_t version;
    int64_t flags;
    quicktime_stsd_table stsd;
    quicktime_stts_table stts;
    quicktime_stss_table stss;
    quicktime_stsc_table stsc;
    quicktime_stsz_table stsz;
    quicktime_stco_table stco;  // from "stco" or "co64"
};

// The two flags decide which media header is written and how sample
// descriptions are read and written; both may be set.
struct quicktime_minf_record {
    int32_t is_video;
    int32_t is_audio;
    quicktime_vmhd_record vmhd;
    quicktime_smhd_record smhd;
    quicktime_stbl_record stbl;
    quicktime_hdlr_record hdlr;  // the data handler
    quicktime_dinf_record dinf;
};

struct quicktime_mdia_record {
    quicktime_mdhd_record mdhd;
    quicktime_minf_record minf;
    quicktime_hdlr_record hdlr;  // the media handler
};

// The time scale of a frame rate (the movie's and the video media's):
// 600 where whole frames fit, else 1001 or 100 times the rate.
int quicktime_timescale_for_fps(float fps);

void quicktime_mdia_defaults(quicktime_mdia_record* mdia);
void quicktime_mdia_prepare_video(quicktime_movie_file* file, quicktime_mdia_record* mdia, int width, int height,
                                  float fps, const char* compressor);
void quicktime_mdia_prepare_audio(quicktime_movie_file* file, quicktime_mdia_record* mdia, int channels,
                                  int sample_rate, int bits, const char* compressor);
int quicktime_mdia_parse(quicktime_movie_file* file, quicktime_mdia_record* mdia, const quicktime_atom_header* header);
int quicktime_mdia_emit(quicktime_movie_file* file, quicktime_mdia_record* mdia);
void quicktime_mdia_release(quicktime_mdia_record* mdia);
void quicktime_mdia_print(const quicktime_mdia_record* mdia);

void quicktime_mdhd_defaults(quicktime_mdhd_record* mdhd);
void quicktime_mdhd_prepare_video(quicktime_movie_file* file, quicktime_mdhd_record* mdhd, int width, int height,
                                  float fps);
void quicktime_mdhd_prepare_audio(quicktime_movie_file* file, quicktime_mdhd_record* mdhd, int channels,
                                  int sample_rate, int bits);
int quicktime_mdhd_parse(quicktime_movie_file* file, quicktime_mdhd_record* mdhd, const quicktime_atom_header* header);
int quicktime_mdhd_emit(quicktime_movie_file* file, const quicktime_mdhd_record* mdhd);
void quicktime_mdhd_release(quicktime_mdhd_record* mdhd);
void quicktime_mdhd_print(const quicktime_mdhd_record* mdhd);

void quicktime_minf_defaults(quicktime_minf_record* minf);
void quicktime_minf_prepare_video(quicktime_movie_file* file, quicktime_minf_record* minf, int width, int height,
                                  int time_scale, float fps, const char* compressor);
void quicktime_minf_prepare_audio(quicktime_movie_file* file, quicktime_minf_record* minf, int channels,
                                  int sample_rate, int bits, const char* compressor);
int quicktime_minf_parse(quicktime_movie_file* file, quicktime_minf_record* minf, const quicktime_atom_header* header);
int quicktime_minf_emit(quicktime_movie_file* file, quicktime_minf_record* minf);
void quicktime_minf_release(quicktime_minf_record* minf);
void quicktime_minf_print(const quicktime_minf_record* minf);

void quicktime_stbl_defaults(quicktime_stbl_record* stbl);
void quicktime_stbl_prepare_video(quicktime_movie_file* file, quicktime_stbl_record* stbl, int width, int height,
                                  int time_scale, float fps, const char* compressor);
void quicktime_stbl_prepare_audio(quicktime_movie_file* file, quicktime_stbl_record* stbl, int channels,
                                  int sample_rate, int bits, const char* compressor);
// The media information's flags decide how sample descriptions are read;
// a "jpeg" description sets its is_video.
int quicktime_stbl_parse(quicktime_movie_file* file, quicktime_minf_record* minf, quicktime_stbl_record* stbl,
                         const quicktime_atom_header* header);
// Merges the sample-to-chunk runs first (see quicktime_stsc_emit).
int quicktime_stbl_emit(quicktime_movie_file* file, const quicktime_minf_record* minf, quicktime_stbl_record* stbl);
void quicktime_stbl_release(quicktime_stbl_record* stbl);
void quicktime_stbl_print(const quicktime_minf_record* minf, const quicktime_stbl_record* stbl);

void quicktime_hdlr_defaults(quicktime_hdlr_record* hdlr);
void quicktime_hdlr_prepare_video(quicktime_hdlr_record* hdlr);
void quicktime_hdlr_prepare_audio(quicktime_hdlr_record* hdlr);
void quicktime_hdlr_prepare_data(quicktime_hdlr_record* hdlr);
// A name whose length byte claims more than the atom holds is cut to the atom.
int quicktime_hdlr_parse(quicktime_movie_file* file, quicktime_hdlr_record* hdlr, const quicktime_atom_header* header);
int quicktime_hdlr_emit(quicktime_movie_file* file, const quicktime_hdlr_record* hdlr);
void quicktime_hdlr_release(quicktime_hdlr_record* hdlr);
void quicktime_hdlr_print(const quicktime_hdlr_record* hdlr);

void quicktime_vmhd_defaults(quicktime_vmhd_record* vmhd);
void quicktime_vmhd_prepare_video(quicktime_movie_file* file, quicktime_vmhd_record* vmhd, int width, int height,
                                  float fps);
int quicktime_vmhd_parse(quicktime_movie_file* file, quicktime_vmhd_record* vmhd, const quicktime_atom_header* header);
int quicktime_vmhd_emit(quicktime_movie_file* file, const quicktime_vmhd_record* vmhd);
void quicktime_vmhd_release(quicktime_vmhd_record* vmhd);
void quicktime_vmhd_print(const quicktime_vmhd_record* vmhd);

void quicktime_smhd_defaults(quicktime_smhd_record* smhd);
int quicktime_smhd_parse(quicktime_movie_file* file, quicktime_smhd_record* smhd, const quicktime_atom_header* header);
int quicktime_smhd_emit(quicktime_movie_file* file, const quicktime_smhd_record* smhd);
void quicktime_smhd_release(quicktime_smhd_record* smhd);
void quicktime_smhd_print(const quicktime_smhd_record* smhd);

void quicktime_dinf_defaults(quicktime_dinf_record* dinf);
void quicktime_dinf_prepare(quicktime_dinf_record* dinf);
int quicktime_dinf_parse(quicktime_movie_file* file, quicktime_dinf_record* dinf, const quicktime_atom_header* header);
int quicktime_dinf_emit(quicktime_movie_file* file, const quicktime_dinf_record* dinf);
void quicktime_dinf_release(quicktime_dinf_record* dinf);
void quicktime_dinf_print(const quicktime_dinf_record* dinf);

void quicktime_dref_defaults(quicktime_dref_record* dref);
// Gives a reference without entries its one entry; one with entries keeps them.
void quicktime_dref_prepare(quicktime_dref_record* dref);
int quicktime_dref_parse(quicktime_movie_file* file, quicktime_dref_record* dref, const quicktime_atom_header* header);
int quicktime_dref_emit(quicktime_movie_file* file, const quicktime_dref_record* dref);
void quicktime_dref_release(quicktime_dref_record* dref);
void quicktime_dref_print(const quicktime_dref_record* dref);

void quicktime_dref_entry_defaults(quicktime_dref_entry* entry);
// Entries of size 12 or less get an empty text; 1 when the text would pass
// the end of `dref_header`'s atom.
int quicktime_dref_entry_parse(quicktime_movie_file* file, quicktime_dref_entry* entry,
                               const quicktime_atom_header* dref_header);
void quicktime_dref_entry_emit(quicktime_movie_file* file, const quicktime_dref_entry* entry);
void quicktime_dref_entry_release(quicktime_dref_entry* entry);
void quicktime_dref_entry_print(const quicktime_dref_entry* entry);
