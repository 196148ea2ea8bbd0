// A movie header rewritten for a copy in which the media data lies
// further on: every byte is kept but the chunk offset entries. Only the
// atoms on the way to the chunk offset tables are looked into; all else,
// known to the library or not, is copied as it stands.
#include <stdlib.h>
#include <string.h>

#include "quicktime.h"

namespace {

// The containers that lead to a chunk offset table, outermost first.
const char* const kPathToOffsets[] = {"moov", "trak", "mdia", "minf", "stbl"};
const int kTableDepth = sizeof kPathToOffsets / sizeof kPathToOffsets[0];

const int64_t kLargest32 = 0xFFFFFFFFLL;

struct header_writer {
    const unsigned char* in;
    unsigned char* out;
    int64_t written;
    int64_t shift;
    quicktime_shifted_header* result;
};

struct atom_frame {
    int64_t start;         // of its own header, behind a "wide" placeholder
    int64_t size;          // as it extends, also when its field says 0
    int64_t header_bytes;  // 8, or 16 in the 64-bit form
    int64_t wrapper;       // bytes of a "wide" placeholder ahead of it: 0 or 8
    int sized_by_wrapper;  // the placeholder's size field gives the atom's size
    char type[4];
};

int64_t get_be(const unsigned char* bytes, int count) {
    uint64_t value = 0;
    for (int i = 0; i < count; i++) value = value << 8 | bytes[i];
    return static_cast<int64_t>(value);
}

void put_be(unsigned char* bytes, int count, uint64_t value) {
    for (int i = count - 1; i >= 0; i--, value >>= 8) bytes[i] = static_cast<unsigned char>(value);
}

int fail(header_writer* w, const char* reason) {
    w->result->failure = reason;
    return 1;
}

void copy_bytes(header_writer* w, int64_t from, int64_t length) {
    memcpy(w->out + w->written, w->in + from, static_cast<size_t>(length));
    w->written += length;
}

// 0 when a whole atom starts at `from` and ends by `to`. A "wide"
// placeholder wraps the atom behind it, as the reader takes it: the
// placeholder's size less its own 8 bytes is that atom's, unless that
// leaves none; the wrapped atom has no 64-bit form. A size field of 0
// reaches `to`.
int read_frame(const unsigned char* in, int64_t from, int64_t to, atom_frame* frame) {
    frame->wrapper = 0;
    frame->sized_by_wrapper = 0;
    int64_t wrapped_size = 0;
    if (memcmp(in + from + 4, "wide", 4) == 0 && to - from >= 16) {
        wrapped_size = get_be(in + from, 4) - 8;
        frame->wrapper = 8;
        frame->sized_by_wrapper = wrapped_size >= 1;
        from += 8;
    }
    frame->start = from;
    frame->size = frame->sized_by_wrapper ? wrapped_size : get_be(in + from, 4);
    frame->header_bytes = 8;
    memcpy(frame->type, in + from + 4, 4);
    if (frame->size == 1 && !frame->wrapper) {
        if (to - from < 16) return 1;
        frame->size = get_be(in + from + 8, 8);
        frame->header_bytes = 16;
    }
    if (frame->size == 0) frame->size = to - from;
    return frame->size < frame->header_bytes || frame->size > to - from;
}

// Writes the size of the atom whose header was copied to `at` where the
// reader takes it from. A size field of 0 gets the size too: the header
// is no longer last in its file.
int settle_size(header_writer* w, const atom_frame* frame, int64_t at) {
    int64_t size = w->written - at;
    if (frame->header_bytes == 16) {
        put_be(w->out + at + 8, 8, static_cast<uint64_t>(size));
        return 0;
    }
    int64_t field_at = frame->sized_by_wrapper ? at - frame->wrapper : at;
    int64_t field = frame->sized_by_wrapper ? size + frame->wrapper : size;
    if (field > kLargest32) return fail(w, "movie header too large");
    put_be(w->out + field_at, 4, static_cast<uint64_t>(field));
    return 0;
}

// The entries of a chunk offset table, `width` bytes each in the input,
// where the count says they are and within the atom.
int64_t table_entries(const unsigned char* in, const atom_frame* frame, int width) {
    int64_t count_at = frame->start + frame->header_bytes + 4;
    if (frame->size < frame->header_bytes + 8) return -1;
    int64_t count = get_be(in + count_at, 4);
    return count * width <= frame->size - frame->header_bytes - 8 ? count : -1;
}

// 1 when an offset of 0 or more, moved by `shift`, stays within 0 and 63
// bits. Only a sum that cannot overflow is taken.
int moves_in_range(int64_t offset, int64_t shift) {
    return shift > 0 ? offset <= INT64_MAX - shift : offset + shift >= 0;
}

int shift_offset_table(header_writer* w, const atom_frame* frame) {
    int width = memcmp(frame->type, "stco", 4) == 0 ? 4 : 8;
    int64_t count = table_entries(w->in, frame, width);
    if (count < 0) return fail(w, "damaged chunk offset table");
    const unsigned char* entries = w->in + frame->start + frame->header_bytes + 8;
    int out_width = width;
    for (int64_t i = 0; i < count; i++) {
        int64_t offset = get_be(entries + i * width, width);
        if (offset < 0 || !moves_in_range(offset, w->shift)) return fail(w, "chunk offsets out of range");
        if (offset + w->shift > kLargest32) out_width = 8;
    }

    int64_t at = w->written;
    copy_bytes(w, frame->start, frame->header_bytes + 8);
    if (out_width != width) memcpy(w->out + at + 4, "co64", 4);
    for (int64_t i = 0; i < count; i++) {
        put_be(w->out + w->written, out_width,
               static_cast<uint64_t>(get_be(entries + i * width, width) + w->shift));
        w->written += out_width;
    }
    int64_t entries_end = frame->header_bytes + 8 + count * width;
    copy_bytes(w, frame->start + entries_end, frame->size - entries_end);
    w->result->offsets += count;
    return settle_size(w, frame, at);
}

int copy_atoms(header_writer* w, int64_t from, int64_t to, int depth);

int is_offset_table(const atom_frame* frame) {
    return memcmp(frame->type, "stco", 4) == 0 || memcmp(frame->type, "co64", 4) == 0;
}

int copy_atom(header_writer* w, const atom_frame* frame, int depth) {
    if (depth == 1 && memcmp(frame->type, "cmov", 4) == 0) return fail(w, "compressed movie header");
    copy_bytes(w, frame->start - frame->wrapper, frame->wrapper);
    if (depth < kTableDepth && memcmp(frame->type, kPathToOffsets[depth], 4) == 0) {
        int64_t at = w->written;
        copy_bytes(w, frame->start, frame->header_bytes);
        if (copy_atoms(w, frame->start + frame->header_bytes, frame->start + frame->size, depth + 1)) return 1;
        return settle_size(w, frame, at);
    }
    if (depth == kTableDepth && is_offset_table(frame)) return shift_offset_table(w, frame);
    copy_bytes(w, frame->start, frame->size);
    return 0;
}

// A remainder too short for a header, or an atom that runs past what holds
// it, is copied as it stands: no table can be read in it. Of two offset
// tables in one sample table the reader keeps the last: the rewrite cannot
// tell which, so it takes neither.
int copy_atoms(header_writer* w, int64_t from, int64_t to, int depth) {
    int offset_tables = 0;
    while (from < to) {
        atom_frame frame;
        if (to - from < 8 || read_frame(w->in, from, to, &frame)) {
            copy_bytes(w, from, to - from);
            return 0;
        }
        if (depth == kTableDepth && is_offset_table(&frame) && ++offset_tables > 1)
            return fail(w, "chunk offset tables out of place");
        if (copy_atom(w, &frame, depth)) return 1;
        from = frame.start + frame.size;
    }
    return 0;
}

}  // namespace

int quicktime_shift_header(const unsigned char* header, int64_t size, int64_t shift,
                           quicktime_shifted_header* result) {
    *result = {NULL, 0, 0, NULL};
    // A 32-bit entry at most doubles as a 64-bit one.
    unsigned char* out = static_cast<unsigned char*>(malloc(static_cast<size_t>(2 * size + 1)));
    if (!out) {
        result->failure = "out of memory";
        return 1;
    }
    header_writer w = {header, out, 0, shift, result};
    if (copy_atoms(&w, 0, size, 0)) {
        free(out);
        return 1;
    }
    result->bytes = out;
    result->size = w.written;
    return 0;
}

int quicktime_move_header_ahead(const unsigned char* header, int64_t size, quicktime_shifted_header* result) {
    // Each pass can only turn more tables into 64-bit ones, so this ends.
    for (int64_t shift = size;; shift = result->size) {
        if (quicktime_shift_header(header, size, shift, result)) return 1;
        if (result->size == shift) return 0;
        free(result->bytes);
    }
}
