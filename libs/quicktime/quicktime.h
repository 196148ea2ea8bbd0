// The QuickTime movie file library: open a movie, set up video tracks and
// one PCM sound track, append frames and sound chunks, and close it, which
// writes the movie header behind the media data. The caller owns a movie
// file from quicktime_open until quicktime_finish_and_close frees it; the
// movie file owns its tracks (through the track table), tables and maps.
#pragma once

#include <stdint.h>

#include "qt_io.h"
#include "qt_moov.h"

// A map is the library's handle on a track; video and sound tracks are
// counted separately, from 0, in the order their maps were made. Reading,
// a map holds the track's sample count, taken once at open, and the walk
// that the last read left where it stopped, so that the next one goes on
// from there while the cursor still stands at it.
struct quicktime_video_track_map {
    quicktime_track_record* track;  // owned by the track table
    int64_t position;               // frames appended (writing), next frame (reading)
    int64_t chunk;                  // number of the next chunk, from 1
    int64_t samples;
    quicktime_chunk_walk walk;
};

struct quicktime_audio_track_map {
    quicktime_track_record* track;  // owned by the track table
    int32_t channels;
    int64_t position;               // samples appended (writing), next sample (reading)
    int64_t chunk;                  // number of the next chunk, from 1
    int64_t samples;
    quicktime_chunk_walk walk;
};

// The most bytes one "mdat" atom holds, header included: its size is 32 bits.
#define QUICKTIME_MDAT_LIMIT 0xFFFFFFFFLL

struct quicktime_movie_file {
    quicktime_io_state io;  // must stay the first member (qt_io.h)
    quicktime_atom_header mdat;
    quicktime_moov_record moov;
    int32_t for_reading;
    int32_t for_writing;
    int32_t is_avi;
    int32_t audio_track_count;
    quicktime_audio_track_map* audio_maps;  // owned
    int32_t video_track_count;
    quicktime_video_track_map* video_maps;  // owned
    int32_t cpu_count;
    int32_t color_model;
    // Set for good when an append could not be written; the close then
    // reports the movie as failed.
    int32_t append_failed;
    // 1 when quicktime_open began the media data that appends extend. An
    // existing movie opened for reading and writing has none: appends
    // and the close would otherwise write over its media from offset 0.
    int32_t writes_media;
    // An append that would carry the current "mdat" past this size closes
    // it and begins a new one behind it (QUICKTIME_MDAT_LIMIT; tests lower it).
    int64_t mdat_limit;
};

// ---------------------------------------------------------------- object

// At least one flag must be set. Writing only truncates an existing file;
// reading scans its header. An existing movie opened for both is only
// read: appends are refused and the close writes nothing. Null when the
// file cannot be opened (the system error is printed), holds no readable
// movie header or is a fragmented movie (a line on standard error says so).
quicktime_movie_file* quicktime_open(const char* path, int for_reading, int for_writing);
int quicktime_apply_defaults(quicktime_movie_file* file);
int quicktime_release_object(quicktime_movie_file* file);
// Finishes a movie being written (header behind the media data, "mdat"
// size patched), closes the stream and frees the object, also on failure.
// Non-zero when any append, write, seek, flush or the close failed, or the
// header could not be written: the file is then not a complete movie.
int quicktime_finish_and_close(quicktime_movie_file* file);
// A zero-filled record with the defaults and the stream operations on
// `stream`, which stays the caller's; null when it cannot be allocated.
quicktime_movie_file* quicktime_new_record(FILE* stream);
// Releases and frees a record (its stream is not closed).
void quicktime_free_record(quicktime_movie_file* file);
// A record on `path` opened with the stdio mode; null, with
// perror(caller), when the file cannot be opened. Closed with
// quicktime_finish_and_close.
quicktime_movie_file* quicktime_open_record(const char* path, const char* mode, const char* caller);

// ---------------------------------------------------------------- reading

// The top-level scan of a file opened for reading: 0 when a movie header
// was read, 1 when none was found or it is damaged, 2 when the movie is
// fragmented (its samples lie in fragments that are not read). `mdat` is
// then the first media data atom, its `end` that of the last one in the
// file (behind the movie header too).
int quicktime_parse_file(quicktime_movie_file* file);
// Calls `visit` with each top-level atom from the start of the file and
// moves to the atom's end, until a header cannot be read, the data ends or
// `visit` returns 1.
typedef int (*quicktime_top_level_visitor)(quicktime_movie_file* file, const quicktime_atom_header* atom,
                                           void* context);
void quicktime_walk_top_level(quicktime_movie_file* file, quicktime_top_level_visitor visit, void* context);
// A record on `path` opened with mode "rb" for a walk of its atoms, its
// known length set; null, with perror(caller), when it cannot be opened.
// Closed with quicktime_finish_and_close, which writes nothing here.
quicktime_movie_file* quicktime_open_for_scan(const char* path, const char* caller);
// Prints where the media data lies (its size from the start of the first
// media data atom to the end of the last, and that start) and the movie
// header record; always 0.
int quicktime_print_layout(quicktime_movie_file* file);

// ---------------------------------------------------------------- tracks

// 0 when set up (also for 0 tracks, which changes nothing); 1, with
// nothing changed, for an unusable frame rate, more tracks than the table
// has room for, or a failed allocation.
int quicktime_setup_video_tracks(quicktime_movie_file* file, int tracks, int width, int height,
                                 float fps, const char* compressor);
// 1 when set up, and for 0 channels (nothing changed). 0, with nothing
// changed, when the movie already has its one sound track, for negative
// channels or a failed allocation.
int quicktime_setup_audio_track(quicktime_movie_file* file, int channels, int64_t sample_rate,
                                int bits, const char* compressor);
// The time scale for a frame rate (the movie's and the video media's):
// 600 for whole rates that divide 600, else about 1001 x fps for
// fractional rates and 100 x fps for other whole rates.
int quicktime_timescale_for_fps(float fps);
// 1 for a finite positive rate whose time scale is at least 1 (rates below
// about 0.0005 frames per second have none).
int quicktime_rate_is_usable(float fps);
int quicktime_start_video_map(quicktime_movie_file* file, quicktime_video_track_map* map,
                              quicktime_track_record* track);
int quicktime_start_audio_map(quicktime_movie_file* file, quicktime_audio_track_map* map,
                              quicktime_track_record* track);
int quicktime_release_video_map(quicktime_movie_file* file, quicktime_video_track_map* map);
int quicktime_release_audio_map(quicktime_movie_file* file, quicktime_audio_track_map* map);
int quicktime_count_video_tracks(quicktime_movie_file* file);
int quicktime_count_audio_tracks(quicktime_movie_file* file);
// The map behind a track index; null outside the maps.
quicktime_video_track_map* quicktime_video_map_at(quicktime_movie_file* file, int track);
quicktime_audio_track_map* quicktime_audio_map_at(quicktime_movie_file* file, int track);

// ---------------------------------------------------------------- appending

// One call writes one chunk at the end of the media data. 0 when written;
// 1 when refused (a track index outside the maps, a length outside
// 0..2147483647 bytes, an existing movie opened for reading too) or when
// the write failed. A failed append changes
// no table and makes every later append and the close fail.
int quicktime_append_video_frame(quicktime_movie_file* file, const char* data, int64_t bytes,
                                 int track);
// The same for a sample read from a file: up to `bytes` bytes from where the
// descriptor stands (fewer when the file ends sooner; the sample is what
// was read), moved file to file without passing through memory where the
// system can.
int quicktime_append_video_frame_from_file(quicktime_movie_file* file, int source, int64_t bytes,
                                           int track);
// Writes channels x (bits x samples / 8) bytes of interleaved samples as
// one chunk. 0 samples make no chunk: nothing is written or recorded.
int quicktime_append_audio_chunk(quicktime_movie_file* file, const void* data, int64_t samples,
                                 int track);

// ---------------------------------------------------------------- setters

void quicktime_store_copyright(quicktime_movie_file* file, const char* text);
void quicktime_store_name(quicktime_movie_file* file, const char* text);
void quicktime_store_info(quicktime_movie_file* file, const char* text);
// Null when the text was never set (the info text has a default).
const char* quicktime_copyright_text(quicktime_movie_file* file);
const char* quicktime_name_text(quicktime_movie_file* file);
const char* quicktime_info_text(quicktime_movie_file* file);
// Every video track gets the new rate's time scale and frame duration; the
// movie's time scale stays. An unusable rate is ignored.
void quicktime_change_frame_rate(quicktime_movie_file* file, float fps);
// Sets the depth of every video track; `track` does not select one.
void quicktime_change_depth(quicktime_movie_file* file, int depth, int track);
void quicktime_choose_colormodel(quicktime_movie_file* file, int model);
int quicktime_use_cpus(quicktime_movie_file* file, int count);
// Enters a frame number (the first frame is 1) into the key frames of
// video track `track`, kept ascending and without repeats.
void quicktime_mark_key_frame(quicktime_movie_file* file, int64_t frame, int track);

// ---------------------------------------------------------------- queries
//
// On a movie opened for reading. Track indices count the video and the
// sound maps separately, from 0; an index outside the maps gives 0 (-1
// from the key frame searches, null from the formats).

int quicktime_video_present(quicktime_movie_file* file);
int quicktime_audio_present(quicktime_movie_file* file);
int64_t quicktime_video_frame_count(quicktime_movie_file* file, int track);
// Samples are frames of every channel.
int64_t quicktime_audio_sample_count(quicktime_movie_file* file, int track);
// The next frame or sample the reads below take.
int64_t quicktime_video_cursor(quicktime_movie_file* file, int track);
int64_t quicktime_audio_cursor(quicktime_movie_file* file, int track);
int quicktime_frame_width(quicktime_movie_file* file, int track);
int quicktime_frame_height(quicktime_movie_file* file, int track);
int quicktime_frame_depth(quicktime_movie_file* file, int track);
// Frames per second; 0 when the track has no frame duration.
float quicktime_video_rate(quicktime_movie_file* file, int track);
// The four characters of the first sample description's format, not
// terminated; null when the track has no description.
const char* quicktime_video_format(quicktime_movie_file* file, int track);
const char* quicktime_audio_format(quicktime_movie_file* file, int track);
int64_t quicktime_audio_rate(quicktime_movie_file* file, int track);
int quicktime_audio_sample_bits(quicktime_movie_file* file, int track);
int quicktime_audio_channel_count(quicktime_movie_file* file, int track);
// The bytes of a frame; frames before the first or past the last give the
// size of the first or the last.
int64_t quicktime_frame_bytes(quicktime_movie_file* file, int64_t frame, int track);
// The nearest key frame at or before / at or after `frame`, or -1. In a
// track without key frame table every frame is a key frame.
int64_t quicktime_key_frame_at_or_before(quicktime_movie_file* file, int64_t frame, int track);
int64_t quicktime_key_frame_at_or_after(quicktime_movie_file* file, int64_t frame, int track);
// The sound track and its channel that carry the overall channel
// `channel`, counting the channels of the sound maps in order; always 0.
int quicktime_map_channel(quicktime_movie_file* file, int* track, int* channel_in_track, int channel);

// ---------------------------------------------------------------- cursors
//
// All return 0 and do nothing for a track index outside the maps.

int quicktime_move_audio_cursor(quicktime_movie_file* file, int64_t sample, int track);
int quicktime_move_video_cursor(quicktime_movie_file* file, int64_t frame, int track);
// Every map of a kind gets the sample and chunk that the first map of that
// kind has at the current position.
int quicktime_sync_cursors(quicktime_movie_file* file);
// To the first byte of the media data, or just past its last, then
// quicktime_sync_cursors.
int quicktime_go_to_start(quicktime_movie_file* file);
int quicktime_go_to_end(quicktime_movie_file* file);

// ---------------------------------------------------------------- reads
//
// Reads never pass the end of the file; a track index outside the maps
// reads nothing and fails.

// Reads the frame at the cursor (quicktime_frame_bytes of it into
// `buffer`) and moves the cursor on; the bytes read, 0 on failure or past
// the last frame.
int64_t quicktime_fetch_frame(quicktime_movie_file* file, void* buffer, int track);
// Reads up to `samples` samples from the cursor, chunk after chunk, into
// `buffer` (quicktime_samples_to_bytes of them) and moves the cursor on;
// the bytes read, fewer at the end of the track, 0 on failure and for
// sound that is not PCM (compressed sound has no fixed bytes per sample).
// The track's readable samples end, as at its end, before the first one
// whose bytes do not all lie in the file (a chunk of a file cut off
// short): reads of any size give the same sound, and the cursor stands
// just after the samples read.
// Reads in order, of frames and of sound, go on from where the last one
// stopped, so a whole track costs time in proportion to its length.
int64_t quicktime_fetch_audio(quicktime_movie_file* file, void* buffer, int64_t samples, int track);
// Reads `bytes` bytes at `offset_in_chunk` of chunk `chunk` (from 1); 0
// when read, 1 on failure and for sound that is not PCM.
int quicktime_fetch_audio_chunk(quicktime_movie_file* file, void* buffer, int track, int64_t chunk,
                                int64_t offset_in_chunk, int64_t bytes);
// Reads the chunk of any track that starts nearest at or before the
// current position (video on a tie); the bytes read, 0 when there is none
// or the read failed. *is_video and *track tell whose chunk it was.
int64_t quicktime_fetch_nearest_chunk(quicktime_movie_file* file, void* buffer, int* is_video, int* track);
// Bracket a frame that the caller reads itself from io.stream: begin puts
// the stream at the cursor's frame, end takes the stream's position as the
// file's and moves the cursor on. Both always return 0.
int quicktime_frame_stream_begin(quicktime_movie_file* file, int track);
int quicktime_frame_stream_end(quicktime_movie_file* file, int track);

// ---------------------------------------------------------------- stand-alone

// 1 when the file has a top-level "moov" atom; 0 otherwise and when it
// cannot be opened (the system error is printed).
int quicktime_check_sig(const char* path);
// Writes a copy of a movie with its header ahead of the media data: the
// atoms before the first media data atom, the header, then every other byte
// in order (a header that lay among the media data left as free space). A
// "wide" placeholder goes with the atom behind it, which it wraps. The
// header keeps all of its bytes but the chunk offsets, which move with
// the media data. 0 when written or when the header already comes before
// all media data; 1, with no output left behind, when the input has no
// header or media data, is fragmented, has a compressed header, a chunk
// from which a read would take bytes outside its media data atoms or two
// offset tables in a sample table, names the output too, or any read or
// write fails.
// A symbolic link as the output leads to the file written, and stays a
// link; links are followed as by quicktime_follow_output_links and the
// output opened as by quicktime_open_output. An existing file is emptied
// and written anew, and removed after a failure (emptied where its
// directory may not be written); a device is written in place and never
// removed. The notes on each media data atom and each piece of media
// copied go to standard error.
int quicktime_make_streamable(const char* input_path, const char* output_path);
// The path that the last name of `path` leads to through symbolic links
// (malloc'd, the caller frees it; `path` itself when it is no link). The
// kernel's protection of shared directories is kept whatever the machine's
// setting: a link in a world-writable sticky directory (such as /tmp) that
// belongs neither to this process's user nor to the directory's owner is
// not followed. Null, with errno set, for such a link (EACCES), a loop or
// a chain of more than the kernel's 40 links (ELOOP), a link that cannot be
// read or a path too long.
char* quicktime_follow_output_links(const char* path);
// Opens for writing, without emptying it, the output at `path` as
// quicktime_follow_output_links gave it. The same protection holds for the
// name itself: a file or pipe there that belongs neither to this process's
// user nor to the directory's owner is not opened (EACCES), so that a pipe
// without a reader does not hold the call up. A name that was not there is
// made by this call, and a link put there since is not followed. The
// descriptor, or -1 with errno set.
int quicktime_open_output(const char* path);

// A movie header for a copy in which every chunk lies `shift` bytes further
// on (or back, for a negative shift): `bytes` (malloc'd, the caller frees
// them) are the "moov" atom given, byte for byte, but for the chunk offset
// entries, each moved by `shift`. The atoms are read as the reader reads
// them: a "wide" placeholder wraps the atom behind it, and a size field of
// 0 reaches the end of what holds the atom (it gets the size when written).
// A 32-bit table whose entries no longer fit becomes a 64-bit "co64", and
// every atom that holds it grows with it. `offsets` counts the entries moved.
struct quicktime_shifted_header {
    unsigned char* bytes;
    int64_t size;
    int64_t offsets;
    const char* failure;  // why there are no bytes
};
// 0 when written; 1, with the reason in `failure` and nothing to free, for a
// compressed header, a damaged table, two offset tables in one sample table,
// an offset moved below 0 or past 63 bits, an atom grown past its size
// field, or no memory.
int quicktime_shift_header(const unsigned char* header, int64_t size, int64_t shift,
                           quicktime_shifted_header* result);
// The same for a copy in which the header goes in just ahead of the media
// data: every chunk moves on by the size of the header written, which the
// move itself may grow.
int quicktime_move_header_ahead(const unsigned char* header, int64_t size, quicktime_shifted_header* result);
