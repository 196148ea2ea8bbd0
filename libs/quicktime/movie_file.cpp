// The movie file object: open, defaults, release, close.
#include <stdio.h>
#include <stdlib.h>

#include "quicktime.h"

int quicktime_apply_defaults(quicktime_movie_file* file) {
    quicktime_moov_defaults(&file->moov);
    file->cpu_count = 1;
    file->color_model = 9;
    file->mdat_limit = QUICKTIME_MDAT_LIMIT;
    return 0;
}

int quicktime_release_object(quicktime_movie_file* file) {
    for (int i = 0; i < file->audio_track_count; i++)
        quicktime_release_audio_map(file, &file->audio_maps[i]);
    free(file->audio_maps);
    file->audio_maps = NULL;
    file->audio_track_count = 0;
    for (int i = 0; i < file->video_track_count; i++)
        quicktime_release_video_map(file, &file->video_maps[i]);
    free(file->video_maps);
    file->video_maps = NULL;
    file->video_track_count = 0;
    quicktime_io_release(file);
    quicktime_moov_release(&file->moov);
    quicktime_mdat_release(&file->mdat);
    return 0;
}

quicktime_movie_file* quicktime_new_record(FILE* stream) {
    quicktime_movie_file* file =
        static_cast<quicktime_movie_file*>(calloc(1, sizeof(quicktime_movie_file)));
    if (!file) return NULL;
    quicktime_apply_defaults(file);
    quicktime_io_start(file, stream);
    return file;
}

void quicktime_free_record(quicktime_movie_file* file) {
    quicktime_release_object(file);
    free(file);
}

quicktime_movie_file* quicktime_open_record(const char* path, const char* mode, const char* caller) {
    FILE* stream = fopen(path, mode);
    if (!stream) {
        perror(caller);
        return NULL;
    }
    quicktime_movie_file* file = quicktime_new_record(stream);
    if (!file) fclose(stream);
    return file;
}

static int file_exists(const char* path) {
    FILE* probe = fopen(path, "rb");
    if (!probe) return 0;
    fclose(probe);
    return 1;
}

static const char* open_mode(int for_reading, int for_writing, int exists) {
    if (!for_writing) return "rb";
    if (!for_reading) return "wb";
    return exists ? "rb+" : "wb+";
}

quicktime_movie_file* quicktime_open(const char* path, int for_reading, int for_writing) {
    if (!for_reading && !for_writing) return NULL;
    int exists = for_reading && file_exists(path);
    quicktime_movie_file* file =
        quicktime_open_record(path, open_mode(for_reading, for_writing, exists), "quicktime_open");
    if (!file) return NULL;
    file->for_reading = for_reading;
    file->for_writing = for_writing;
    file->mdat.start = 0;

    if (for_reading && exists) {
        file->io.known_length = get_file_length(file);
        int refused = quicktime_parse_file(file);
        if (refused) {
            fprintf(stderr, refused == 2 ? "quicktime_open: fragmented movies are not read\n"
                                         : "quicktime_open: error in header\n");
            quicktime_finish_and_close(file);
            return NULL;
        }
    }
    // The media data begins at offset 0; its size is patched at close.
    if (for_writing && !exists) {
        quicktime_atom_begin(file, &file->mdat, "mdat");
        file->writes_media = 1;
    }
    return file;
}

// Writes the header behind the media data and patches the size of the
// last "mdat"; 0 when every byte of the movie reached the stream.
static int finish_writing(quicktime_movie_file* file) {
    // Admits every position the header write uses, also those past the
    // size on disk while media data still sits in the stream's buffer.
    file->io.known_length = get_file_length(file) + 0x7FFFFFFF;
    // Only the tracks written here have counts to settle: a header read
    // from a file is written back as it was read.
    for (int i = 0; i < file->moov.track_count; i++)
        quicktime_trak_settle_counts(file, file->moov.tracks[i]);
    int failed = quicktime_moov_emit(file, &file->moov);
    quicktime_atom_end(file, &file->mdat);
    if (fflush(file->io.stream) != 0) failed = 1;
    if (ferror(file->io.stream)) failed = 1;
    if (file->io.write_failures != 0 || file->append_failed) failed = 1;
    return failed;
}

int quicktime_finish_and_close(quicktime_movie_file* file) {
    if (!file) return 1;
    int failed = file->writes_media ? finish_writing(file) : 0;
    int closed = fclose(file->io.stream);
    file->io.stream = NULL;
    quicktime_free_record(file);
    if (closed != 0) return closed;
    return failed;
}
