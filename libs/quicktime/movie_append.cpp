// Appending frames and sound chunks to a movie being written: one call,
// one chunk at the end of the media data.
#include <stdio.h>

#include "quicktime.h"

static const int64_t kMaxAppendBytes = 2147483647;  // the write length is 32 bits

// An "mdat" carries a 32-bit size: before an append would carry the
// current one past its limit, it is closed and a new one begins behind it.
// The chunk offsets are absolute, so the tables stay right.
static int make_room_in_mdat(quicktime_movie_file* file, int64_t bytes) {
    int64_t position = quicktime_tell(file);
    if (position + bytes - file->mdat.start <= file->mdat_limit) return 0;
    if (position <= file->mdat.start + 8) return 0;  // an empty one cannot help
    quicktime_atom_end(file, &file->mdat);
    return quicktime_atom_begin(file, &file->mdat, "mdat");
}

// From now on every append and the close fail.
static int fail_movie(quicktime_movie_file* file) {
    file->append_failed = 1;
    return 1;
}

// Whether appends may still go into the movie: it has not failed and its
// media data is ours to extend.
static int takes_appends(const quicktime_movie_file* file) {
    return !file->append_failed && file->writes_media;
}

// Where a chunk of `bytes` bytes goes, once there is room for it; -1 when
// the movie takes no appends.
static int64_t next_chunk_offset(quicktime_movie_file* file, int64_t bytes) {
    if (!takes_appends(file)) return -1;
    if (make_room_in_mdat(file, bytes)) {
        fail_movie(file);
        return -1;
    }
    return quicktime_tell(file);
}

// Writes one chunk's bytes; the offset they went to in *offset. A failure
// here, or one of an earlier buffered write that the stream only now
// reports, fails the movie.
static int write_chunk(quicktime_movie_file* file, const void* data, int64_t bytes, int64_t* offset) {
    int64_t failures = file->io.write_failures;
    *offset = next_chunk_offset(file, bytes);
    if (*offset < 0) return 1;
    if (!file->io.write_fn(file, data, static_cast<int32_t>(bytes)) ||
        quicktime_writes_failed_since(file, failures) || ferror(file->io.stream))
        return fail_movie(file);
    return 0;
}

// The chunk of one video sample is in the file at offset: into the tables.
static int record_video_sample(quicktime_movie_file* file, int track, int64_t offset, int64_t bytes) {
    quicktime_video_track_map* map = &file->video_maps[track];
    if (quicktime_record_chunk(file, map->track, offset, map->chunk, map->position, 1, bytes))
        return fail_movie(file);  // in the file, not in every table
    map->position += 1;
    map->chunk += 1;
    return 0;
}

int quicktime_append_video_frame(quicktime_movie_file* file, const char* data, int64_t bytes,
                                 int track) {
    if (track < 0 || track >= file->video_track_count) return 1;
    if (bytes < 0 || bytes > kMaxAppendBytes || (bytes > 0 && !data)) return 1;
    int64_t offset = 0;
    if (write_chunk(file, data, bytes, &offset)) return 1;
    return record_video_sample(file, track, offset, bytes);
}

int quicktime_append_video_frame_from_file(quicktime_movie_file* file, int source, int64_t bytes,
                                           int track) {
    if (track < 0 || track >= file->video_track_count) return 1;
    if (bytes < 0 || bytes > kMaxAppendBytes) return 1;
    int64_t failures = file->io.write_failures;
    int64_t offset = next_chunk_offset(file, bytes);
    if (offset < 0) return 1;
    int64_t written = quicktime_stream_copy_from(file, source, -1, bytes);
    if (written < 0 || quicktime_writes_failed_since(file, failures)) return fail_movie(file);
    return record_video_sample(file, track, offset, written);
}

int quicktime_append_audio_chunk(quicktime_movie_file* file, const void* data, int64_t samples,
                                 int track) {
    if (track < 0 || track >= file->audio_track_count) return 1;
    quicktime_audio_track_map* map = &file->audio_maps[track];
    const quicktime_sample_description* desc = quicktime_first_description(map->track);
    int64_t bits = desc ? desc->sample_size : 0;
    if (samples < 0 || bits < 0 || map->channels < 0) return 1;
    int64_t bits_total = 0, bytes = 0;
    if (__builtin_mul_overflow(bits, samples, &bits_total) ||
        __builtin_mul_overflow(static_cast<int64_t>(map->channels), bits_total / 8, &bytes))
        return 1;
    if (bytes > kMaxAppendBytes || (bytes > 0 && !data)) return 1;
    // Readers refuse a chunk of 0 samples; without one the track simply
    // ends where its samples end.
    if (samples == 0) return !takes_appends(file);
    int64_t offset = 0;
    if (write_chunk(file, data, bytes, &offset)) return 1;
    if (quicktime_record_chunk(file, map->track, offset, map->chunk, map->position, samples, 0))
        return fail_movie(file);  // in the file, not in every table
    map->position += samples;
    map->chunk += 1;
    return 0;
}
