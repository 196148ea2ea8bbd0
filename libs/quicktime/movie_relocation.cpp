// Header relocation: a copy of a movie whose movie header comes ahead of
// its media data, so that a player can start before it has the whole file.
// The copy is the rewritten header followed by every byte from the first
// media data atom to the end of the last one, so every chunk moves by the
// same amount.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "quicktime.h"

// Where the input's top-level atoms lie.
struct input_layout {
    int atoms;            // counted so far
    int header_number;    // of the first "moov", from 1; 0 when there is none
    int64_t media_start;  // the first "mdat" header's offset; -1 when there is none
    int64_t media_end;    // just past the last "mdat"
};

static int note_atom(quicktime_movie_file*, const quicktime_atom_header* atom, void* context) {
    input_layout* layout = static_cast<input_layout*>(context);
    layout->atoms += 1;
    if (quicktime_atom_type_is(atom, "moov") && layout->header_number == 0) {
        layout->header_number = layout->atoms;
    } else if (quicktime_atom_type_is(atom, "mdat")) {
        printf("mdatsize %lld mdatstart %lld\n", static_cast<long long>(atom->size),
               static_cast<long long>(atom->start));
        if (layout->media_start < 0) layout->media_start = atom->start;
        layout->media_end = atom->end;
    }
    return 0;
}

static int scan_input(const char* path, input_layout* layout) {
    quicktime_movie_file* file = quicktime_open_for_scan(path, "quicktime_make_streamable");
    if (!file) return 1;
    *layout = {0, 0, -1, 0};
    quicktime_walk_top_level(file, note_atom, layout);
    quicktime_finish_and_close(file);
    return 0;
}

static int refuse(const char* reason) {
    printf("quicktime_make_streamable: %s\n", reason);
    return 1;
}

// One shift for all chunks is only right when all lie in the copied range.
static int check_media(quicktime_movie_file* input, const input_layout* layout) {
    if (layout->media_end > input->io.known_length) return refuse("media data cut short");
    for (int i = 0; i < input->moov.track_count; i++) {
        const quicktime_stco_table* stco = &input->moov.tracks[i]->mdia.minf.stbl.stco;
        for (int64_t c = 0; c < stco->entry_count; c++) {
            if (stco->entries[c] < layout->media_start || stco->entries[c] > layout->media_end)
                return refuse("chunk offsets outside the media data");
        }
    }
    return 0;
}

// Opens the output without emptying it first, so that a name of the input
// itself (a link included) is refused before any of its bytes are lost.
// Only a regular file is emptied and, after a failure, removed: never a
// device such as /dev/full.
static FILE* open_output(quicktime_movie_file* input, const char* path, int* removable) {
    *removable = 0;
    int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        perror("quicktime_make_streamable");
        return NULL;
    }
    struct stat input_status, output_status;
    if (fstat(fileno(input->io.stream), &input_status) != 0 || fstat(fd, &output_status) != 0) {
        perror("quicktime_make_streamable");
        close(fd);
        return NULL;
    }
    if (input_status.st_dev == output_status.st_dev && input_status.st_ino == output_status.st_ino) {
        close(fd);
        refuse("the output is the input file");
        return NULL;
    }
    *removable = S_ISREG(output_status.st_mode);
    FILE* stream = NULL;
    if (!*removable || ftruncate(fd, 0) == 0) stream = fdopen(fd, "wb");
    if (!stream) {
        perror("quicktime_make_streamable");
        close(fd);
        if (*removable) unlink(path);
    }
    return stream;
}

static const int64_t kCopyPiece = 1000000;

static int copy_media(quicktime_movie_file* input, quicktime_movie_file* output, const input_layout* layout) {
    unsigned char* piece = static_cast<unsigned char*>(calloc(kCopyPiece, 1));
    if (!piece) return refuse("out of memory");
    int failed = 0;
    for (int64_t at = layout->media_start; at < layout->media_end && !failed; at += kCopyPiece) {
        int64_t length = layout->media_end - at < kCopyPiece ? layout->media_end - at : kCopyPiece;
        printf("ICH BIN DADA\n");
        if (!quicktime_read_at(input, at, piece, length)) {
            failed = 1;
            break;
        }
        printf("ICH WRITE DA\n");
        if (!output->io.write_fn(output, piece, static_cast<int32_t>(length))) failed = 1;
    }
    free(piece);
    return failed;
}

struct copied_range {
    quicktime_movie_file* output;
    const input_layout* layout;
    int64_t shift;  // from input to output offsets
};

// A movie header among the media data was copied along with it: it
// becomes free space, so that the copy has one header.
static int blank_old_header(quicktime_movie_file*, const quicktime_atom_header* atom, void* context) {
    const copied_range* range = static_cast<const copied_range*>(context);
    if (quicktime_atom_type_is(atom, "moov") && atom->start >= range->layout->media_start &&
        atom->start + 8 <= range->layout->media_end) {
        quicktime_seek_to(range->output, atom->start + 4 + range->shift);
        quicktime_put_code(range->output, "free");
    }
    return 0;
}

static int write_relocated(quicktime_movie_file* input, const input_layout* layout, FILE* stream) {
    quicktime_movie_file* output = quicktime_new_record(stream);
    if (!output) return 1;
    output->for_writing = 1;
    // The header is written once to learn its size (the output holds
    // nothing else yet), then again with the chunks moved behind it. Chunk
    // offsets are always written in 64 bits: moving them keeps the size.
    int failed = quicktime_moov_emit(output, &input->moov);
    int64_t header_bytes = output->io.known_length;
    copied_range range = {output, layout, header_bytes - layout->media_start};
    quicktime_moov_shift_offsets(&input->moov, range.shift);
    failed |= quicktime_moov_emit(output, &input->moov);
    quicktime_seek_to(output, header_bytes);
    if (!failed) failed = copy_media(input, output, layout);
    if (!failed) quicktime_walk_top_level(input, blank_old_header, &range);
    if (fflush(stream) != 0 || ferror(stream) || output->io.write_failures != 0) failed = 1;
    quicktime_free_record(output);
    return failed;
}

static int write_copy(quicktime_movie_file* input, const input_layout* layout, const char* path) {
    int removable = 0;
    FILE* stream = open_output(input, path, &removable);
    if (!stream) return 1;
    int failed = write_relocated(input, layout, stream);
    if (fclose(stream) != 0) failed = 1;
    // A partial copy is no movie.
    if (failed && removable) unlink(path);
    return failed;
}

int quicktime_make_streamable(const char* input_path, const char* output_path) {
    input_layout layout;
    if (scan_input(input_path, &layout)) return 1;
    if (layout.header_number == 0) return refuse("no moov atom");
    if (layout.media_start < 0) return refuse("no mdat atom");
    if (layout.header_number == 1) {
        printf("quicktime_make_streamable: header already at 0 offset\n");
        return 0;
    }
    quicktime_movie_file* input = quicktime_open(input_path, 1, 0);
    if (!input) return 1;
    int failed = check_media(input, &layout) || write_copy(input, &layout, output_path);
    quicktime_finish_and_close(input);
    return failed;
}
