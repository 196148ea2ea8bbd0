// Header relocation: a copy of a movie whose movie header comes ahead of
// its media data, so that a player can start before it has the whole file.
// The copy is the input with its header moved in front of the first media
// data atom: the atoms before that stay ahead of it, everything from there
// on follows in order, and the header keeps every byte but its chunk
// offsets, so every chunk moves by the same amount.
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "quicktime.h"

// The data of one "mdat" atom.
struct media_range {
    int64_t start;  // behind its header
    int64_t end;
};

// Where the input's top-level atoms lie. A "wide" placeholder ahead of an
// atom wraps it, as the reader takes it, and goes where the atom goes.
struct input_layout {
    quicktime_atom_header header;  // the first "moov", its start that of its placeholder
    int has_header;
    int fragmented;           // has "moof" atoms
    int out_of_memory;
    int64_t media_start;      // the first "mdat" (or its placeholder); -1 when there is none
    int64_t media_end;        // just past the last "mdat"
    media_range* media;       // in file order
    int64_t media_count;
    int64_t media_capacity;
    int64_t scanned;          // the end of the last atom seen
};

static int add_media(input_layout* layout, const quicktime_atom_header* atom) {
    if (layout->media_count == layout->media_capacity) {
        int64_t capacity = layout->media_capacity ? 2 * layout->media_capacity : 4;
        void* grown = realloc(layout->media, static_cast<size_t>(capacity) * sizeof(media_range));
        if (!grown) return 1;
        layout->media = static_cast<media_range*>(grown);
        layout->media_capacity = capacity;
    }
    layout->media[layout->media_count++] = {atom->start + (atom->use64 ? 16 : 8), atom->end};
    return 0;
}

static int note_atom(quicktime_movie_file*, const quicktime_atom_header* atom, void* context) {
    input_layout* layout = static_cast<input_layout*>(context);
    int64_t begins = layout->scanned;  // at the placeholder of a wrapped atom
    layout->scanned = atom->end;
    if (quicktime_atom_type_is(atom, "moov") && !layout->has_header) {
        layout->header = *atom;
        layout->header.start = begins;
        layout->has_header = 1;
    } else if (quicktime_atom_type_is(atom, "moof")) {
        layout->fragmented = 1;
    } else if (quicktime_atom_type_is(atom, "mdat")) {
        fprintf(stderr, "mdatsize %lld mdatstart %lld\n", static_cast<long long>(atom->size),
                static_cast<long long>(atom->start));
        if (layout->media_start < 0) layout->media_start = begins;
        layout->media_end = atom->end;
        layout->out_of_memory = add_media(layout, atom);
        return layout->out_of_memory;
    }
    return 0;
}

static int refuse(const char* reason) {
    printf("quicktime_make_streamable: %s\n", reason);
    return 1;
}

static int scan_input(const char* path, input_layout* layout) {
    quicktime_movie_file* file = quicktime_open_for_scan(path, "quicktime_make_streamable");
    if (!file) return 1;
    quicktime_walk_top_level(file, note_atom, layout);
    quicktime_finish_and_close(file);
    return layout->out_of_memory ? refuse("out of memory") : 0;
}

// Whether [start, end) lies in the data of one media data atom.
static int in_media(const input_layout* layout, int64_t start, int64_t end) {
    int64_t low = 0, high = layout->media_count;  // the last range starting at or before `start` is below high
    while (low + 1 < high) {
        int64_t middle = (low + high) / 2;
        if (layout->media[middle].start <= start) low = middle;
        else high = middle;
    }
    const media_range* range = &layout->media[low];
    return range->start <= start && end <= range->end;
}

// Every byte that a read takes from a chunk lies between the chunk's offset
// and the bytes of all of its samples behind it: the chunk walk places the
// samples for the reads and here alike.
static int check_track(const input_layout* layout, const quicktime_track_record* track) {
    const int64_t chunks = track->mdia.minf.stbl.stco.entry_count;
    quicktime_chunk_walk walk;
    for (quicktime_walk_start(track, &walk); walk.chunk <= chunks; quicktime_walk_next_chunk(track, &walk)) {
        int64_t end = quicktime_saturating_add(walk.chunk_first, quicktime_walk_chunk_samples(track, &walk));
        int64_t start = walk.offset, bytes = quicktime_range_bytes(track, walk.chunk_first, end);
        if (bytes < 0 || start > INT64_MAX - bytes || !in_media(layout, start, start + bytes)) return 1;
    }
    return 0;
}

// One shift for all chunks is only right when all lie in the copied media.
static int check_media(quicktime_movie_file* input, const input_layout* layout) {
    if (layout->media_end > input->io.known_length) return refuse("media data cut short");
    for (int i = 0; i < input->moov.track_count; i++) {
        if (check_track(layout, input->moov.tracks[i])) return refuse("chunk offsets outside the media data");
    }
    return 0;
}

static int64_t offsets_in_tracks(const quicktime_movie_file* input) {
    int64_t total = 0;
    for (int i = 0; i < input->moov.track_count; i++) total += input->moov.tracks[i]->mdia.minf.stbl.stco.entry_count;
    return total;
}

static int shift_header(quicktime_movie_file* input, const input_layout* layout,
                        quicktime_shifted_header* shifted) {
    const quicktime_atom_header* header = &layout->header;
    if (header->end > input->io.known_length) return refuse("movie header cut short");
    int64_t size = header->end - header->start;
    unsigned char* bytes = static_cast<unsigned char*>(malloc(static_cast<size_t>(size)));
    if (!bytes) return refuse("out of memory");
    int failed = !quicktime_read_at(input, header->start, bytes, size);
    if (!failed && quicktime_move_header_ahead(bytes, size, shifted)) failed = refuse(shifted->failure);
    free(bytes);
    if (failed || shifted->offsets == offsets_in_tracks(input)) return failed;
    free(shifted->bytes);
    // The record's tables are not all where the rewrite looks for them.
    return refuse("chunk offset tables out of place");
}

// The file the copy goes to.
struct output_file {
    char* path;     // where the output path leads through its links
    int removable;  // a regular file, emptied first and removed after a failure
    int spare;      // of a removable file: outlives the stream, to empty a copy that cannot be removed
};

// Opens the output without emptying it first, so that a name of the input
// itself (a link included) is refused before any of its bytes are lost.
// The links are followed here, so that a failure removes the file written
// and not a link to it. Only a regular file is emptied and, after a
// failure, removed: never a device such as /dev/full.
static FILE* open_output(quicktime_movie_file* input, const char* path, output_file* output) {
    output->path = quicktime_follow_output_links(path);
    int fd = output->path ? quicktime_open_output(output->path) : -1;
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
    output->removable = S_ISREG(output_status.st_mode);
    // Emptying an empty file is not done: on ext4 a file emptied by a
    // truncation is flushed to the disk when it is closed.
    int emptied = !output->removable || output_status.st_size == 0 || ftruncate(fd, 0) == 0;
    int ready = emptied && (!output->removable || (output->spare = dup(fd)) >= 0);
    FILE* stream = ready ? fdopen(fd, "wb") : NULL;
    if (!stream) {
        perror("quicktime_make_streamable");
        close(fd);
        if (output->removable) unlink(output->path);
    }
    return stream;
}

static const int64_t kCopyPiece = 1000000;

// What the copy is made of, and where the input's bytes land in it.
struct relocation {
    quicktime_movie_file* input;
    quicktime_movie_file* output;
    const input_layout* layout;
    const quicktime_shifted_header* header;  // the header of the copy, by whose size the media data moves
};

// The input's header is not copied where it stood when it comes behind
// the media data; among them it is, to keep every chunk where it was.
static int header_behind_media(const input_layout* layout) { return layout->header.start >= layout->media_end; }

static int64_t output_position(const relocation* r, int64_t at) {
    const input_layout* layout = r->layout;
    if (at < layout->media_start) return at;
    int64_t shift = r->header->size;
    if (!header_behind_media(layout) || at < layout->header.start) return at + shift;
    return at + shift - (layout->header.end - layout->header.start);
}

static int write_bytes(quicktime_movie_file* output, const unsigned char* bytes, int64_t length) {
    for (int64_t at = 0; at < length; at += kCopyPiece) {
        int64_t piece = length - at < kCopyPiece ? length - at : kCopyPiece;
        if (!output->io.write_fn(output, bytes + at, static_cast<int32_t>(piece))) return 1;
    }
    return 0;
}

// Copies input bytes [from, to) behind what was written, in pieces, file
// to file through the output's copy buffer; the pieces of the media data
// are reported as they go.
static int copy_range(const relocation* r, int64_t from, int64_t to, int report) {
    int input = fileno(r->input->io.stream);
    for (int64_t at = from; at < to; at += kCopyPiece) {
        int64_t length = to - at < kCopyPiece ? to - at : kCopyPiece;
        if (report) fputs("ICH BIN DADA\n", stderr);
        if (report) fputs("ICH WRITE DA\n", stderr);
        if (quicktime_stream_copy_from(r->output, input, at, length) != length) return 1;
    }
    return 0;
}

static int copy_atoms(const relocation* r) {
    const input_layout* layout = r->layout;
    int64_t file_end = r->input->io.known_length;
    if (copy_range(r, 0, layout->media_start, 0)) return 1;
    if (write_bytes(r->output, r->header->bytes, r->header->size)) return 1;
    if (copy_range(r, layout->media_start, layout->media_end, 1)) return 1;
    if (!header_behind_media(layout)) return copy_range(r, layout->media_end, file_end, 0);
    return copy_range(r, layout->media_end, layout->header.start, 0) ||
           copy_range(r, layout->header.end, file_end, 0);
}

// A movie header copied along with the other atoms becomes free space, so
// that the copy has one header.
static int blank_old_header(quicktime_movie_file*, const quicktime_atom_header* atom, void* context) {
    const relocation* r = static_cast<const relocation*>(context);
    int moved = atom->end == r->layout->header.end && header_behind_media(r->layout);
    if (quicktime_atom_type_is(atom, "moov") && !moved && atom->start + 8 <= r->input->io.known_length) {
        quicktime_seek_to(r->output, output_position(r, atom->start) + 4);
        quicktime_put_code(r->output, "free");
    }
    return 0;
}

static int write_relocated(relocation* r, FILE* stream) {
    r->output = quicktime_new_record(stream);
    if (!r->output) return 1;
    r->output->for_writing = 1;
    int failed = quicktime_reserve_copy_buffer(&r->output->io) ? copy_atoms(r) : refuse("out of memory");
    if (!failed) quicktime_walk_top_level(r->input, blank_old_header, r);
    if (fflush(stream) != 0 || ferror(stream) || r->output->io.write_failures != 0) failed = 1;
    quicktime_free_record(r->output);
    return failed;
}

// A partial copy is no movie: it is removed or, where its directory may
// not be written, emptied.
static void discard_copy(const output_file* output) {
    if (unlink(output->path) == 0) return;
    if (ftruncate(output->spare, 0) != 0) perror("quicktime_make_streamable");
}

static int write_copy(relocation* r, const char* path) {
    output_file output = {NULL, 0, -1};
    FILE* stream = open_output(r->input, path, &output);
    int failed = !stream || write_relocated(r, stream);
    if (stream && fclose(stream) != 0) failed = 1;
    if (stream && failed && output.removable) discard_copy(&output);
    if (output.spare >= 0) close(output.spare);
    free(output.path);
    return failed;
}

static int relocate_opened(quicktime_movie_file* input, const input_layout* layout, const char* output_path) {
    quicktime_shifted_header header;
    if (check_media(input, layout) || shift_header(input, layout, &header)) return 1;
    relocation r = {input, NULL, layout, &header};
    int failed = write_copy(&r, output_path);
    free(header.bytes);
    return failed;
}

static int relocate(const char* input_path, const input_layout* layout, const char* output_path) {
    if (!layout->has_header) return refuse("no moov atom");
    if (layout->media_start < 0) return refuse("no mdat atom");
    if (layout->fragmented) return refuse("fragmented movie");
    if (layout->header.start < layout->media_start) {
        printf("quicktime_make_streamable: header already at 0 offset\n");
        return 0;
    }
    quicktime_movie_file* input = quicktime_open(input_path, 1, 0);
    if (!input) return 1;
    int failed = relocate_opened(input, layout, output_path);
    quicktime_finish_and_close(input);
    return failed;
}

int quicktime_make_streamable(const char* input_path, const char* output_path) {
    input_layout layout = {};
    layout.media_start = -1;
    int failed = scan_input(input_path, &layout) || relocate(input_path, &layout, output_path);
    free(layout.media);
    return failed;
}
