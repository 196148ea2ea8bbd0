// One track of a movie: its header, edit list and media, the "trak" atom
// that holds them, and the arithmetic between samples, chunks and file
// offsets over the track's sample tables. The movie header record's track
// table owns every track record (qt_moov.h).
#pragma once

#include <stdint.h>

#include "qt_tkhd.h"
#include "qt_mdia.h"

struct quicktime_movie_file;
struct quicktime_moov_record;

struct quicktime_track_record {
    quicktime_tkhd_record tkhd;
    quicktime_mdia_record mdia;
    quicktime_edts_record edts;
};

// Record, table and atom.
int quicktime_trak_defaults(quicktime_track_record* track);
// Both return null when the record cannot be allocated; when the table
// already holds its 1024 tracks they add nothing and return the last one.
quicktime_track_record* quicktime_new_output_track(quicktime_moov_record* moov);
quicktime_track_record* quicktime_new_input_track(quicktime_moov_record* moov);
int quicktime_drop_last_track(quicktime_moov_record* moov);
int quicktime_trak_prepare_video(quicktime_movie_file* file, quicktime_track_record* track,
                                 int width, int height, float fps, const char* compressor);
int quicktime_trak_prepare_audio(quicktime_movie_file* file, quicktime_track_record* track,
                                 int channels, int sample_rate, int bits, const char* compressor);
int quicktime_trak_release(quicktime_track_record* track);
int quicktime_trak_print(const quicktime_track_record* track);
// 1 when a child atom does not fit inside the "trak" atom or a child
// failed to read; the track then holds what was read before.
int quicktime_trak_parse(quicktime_movie_file* file, quicktime_track_record* track,
                         const quicktime_atom_header* trak);
// 1 when a write failed.
int quicktime_trak_emit(quicktime_movie_file* file, quicktime_track_record* track,
                        int64_t movie_time_scale);

// Appending: records one chunk in the chunk offset, sample size and
// sample-to-chunk tables; 1 when a table could not grow.
int quicktime_record_chunk(quicktime_movie_file* file, quicktime_track_record* track, int64_t offset,
                           int64_t chunk, int64_t first_sample, int64_t samples,
                           int64_t sample_size);
// The sample count into the time-to-sample table (and the size table of
// constant-size samples), before the tables are written.
int quicktime_trak_settle_counts(quicktime_movie_file* file, quicktime_track_record* track);
int quicktime_trak_media_duration(const quicktime_track_record* track, int64_t* duration,
                                  int64_t* time_scale);
// duration x movie_time_scale / media_time_scale as the file format wants
// it (single precision, truncated); 0 for a media time scale of 0.
int64_t quicktime_scale_duration(int64_t duration, int64_t media_time_scale,
                                 int64_t movie_time_scale);
int quicktime_trak_move_offsets(quicktime_track_record* track, int64_t delta);

// The track's first sample description; null when it has none.
const quicktime_sample_description* quicktime_first_description(const quicktime_track_record* track);

// Samples, chunks and offsets. Chunks count from 1, samples from 0; a
// sample is one entry of the sample-to-chunk and size tables (a frame of
// all channels in PCM sound), so chunk c holds samples
// quicktime_first_sample_of_chunk(c) up to that of c + 1, and
// quicktime_range_bytes of those are its bytes; which entry gives a
// chunk its count is said at the chunk walk below. Read from a file, a
// track holds the samples that all of its tables hold, in the chunks that
// its offset table has. On empty tables they
// answer 0 (or the values noted) instead of reading entries that do not
// exist; on damaged tables they answer something within the int64 range.
int64_t quicktime_trak_sample_count(const quicktime_movie_file* file,
                                    const quicktime_track_record* track);
int64_t quicktime_first_sample_of_chunk(const quicktime_track_record* track, int64_t chunk);
// The span is a chunk's samples times their duration, in time units, and
// the location counts sound in the same units: plain samples for PCM,
// whose samples last one unit each, not for packets of compressed sound.
int64_t quicktime_chunk_sample_span(const quicktime_track_record* track, int64_t chunk);
int quicktime_locate_sample(int64_t* chunk_first_sample, int64_t* chunk,
                            const quicktime_track_record* track, int64_t sample);
// 16 when the track has no chunk; the last chunk's offset beyond it.
int64_t quicktime_chunk_offset_of(const quicktime_track_record* track, int64_t chunk);
// The chunk at or before offset; chunk 1 (offset -1 when there is none)
// when the offset lies before every chunk.
int64_t quicktime_chunk_at_offset(int64_t* chunk_offset, const quicktime_track_record* track,
                                  int64_t offset);
// The bytes of samples first..end-1 as the tables place them one behind
// the other: the sizes of the size table, or the constant size times the
// count; for PCM sound always quicktime_samples_to_bytes of the count, as
// it is read, whatever the size table holds.
int64_t quicktime_range_bytes(const quicktime_track_record* track, int64_t first_sample,
                              int64_t end_sample);
int64_t quicktime_samples_to_bytes(const quicktime_track_record* track, int64_t samples);
// 1 for a sound track in a PCM format (qt_stsd.h), whose samples are
// frames of a fixed number of bytes; only such sound is read as samples.
int quicktime_trak_sound_is_pcm(const quicktime_track_record* track);
int64_t quicktime_sample_offset(const quicktime_track_record* track, int64_t sample);
// The sample whose bytes hold `offset`: 0 before the first chunk, and
// past a chunk's samples the number of the sample after them.
int64_t quicktime_sample_at_offset(const quicktime_track_record* track, int64_t offset);
int64_t quicktime_trak_end_offset(const quicktime_track_record* track);

// A place in a track's chunks that moves on to the next chunk in constant
// time, for reads that go through a track in order. It places the samples
// for every read (a chunk's samples lie one behind the other from its
// offset, quicktime_range_bytes apart) and for relocation's check, so
// that both see each byte where the other does. Chunk c holds the count of
// the sample-to-chunk entry that the walk stands on there: the entries are
// taken in order, each from its first chunk on; chunks before the first
// entry's hold none, and no sample lies past the offset table.
// chunk 0: not placed.
struct quicktime_chunk_walk {
    int64_t sample;       // where it stands
    int64_t chunk;        // the chunk holding that sample, from 1
    int64_t chunk_first;  // the first sample of that chunk
    int64_t run;          // the chunk's sample-to-chunk entry
    int64_t offset;       // the file offset of that sample's bytes
};

// Every move of a walk to a later chunk, one chunk or a run of them, in
// this process: what the reads cost in the tables, which tests bound.
extern int64_t quicktime_walk_steps;

// Places the walk on chunk 1, at sample 0.
void quicktime_walk_start(const quicktime_track_record* track, quicktime_chunk_walk* walk);
// Places the walk at `sample` on the chunk that holds it, in one pass over
// the sample-to-chunk entries (and the sizes before it in its chunk); past
// the last chunk's samples it stands on the chunk after it.
void quicktime_walk_to(const quicktime_track_record* track, int64_t sample, quicktime_chunk_walk* walk);
// The walk at `sample`: left where it is when it stands there already (a
// read going on from the last), else placed with quicktime_walk_to.
void quicktime_walk_follow(const quicktime_track_record* track, int64_t sample, quicktime_chunk_walk* walk);
// The samples of the walk's chunk.
int64_t quicktime_walk_chunk_samples(const quicktime_track_record* track, const quicktime_chunk_walk* walk);
// To the first sample of the next chunk.
void quicktime_walk_next_chunk(const quicktime_track_record* track, quicktime_chunk_walk* walk);
// `samples` samples on (at most to the end of the walk's chunk), then, at
// the chunk's end, on to the next chunk that holds samples.
void quicktime_walk_forward(const quicktime_track_record* track, quicktime_chunk_walk* walk, int64_t samples);
