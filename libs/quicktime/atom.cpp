// Atom headers: the 32-bit, 64-bit and "wide" forms, and the bounds that
// parsers check before they trust a size.
#include "qt_io.h"

#include <cctype>
#include <cstdint>
#include <cstring>

namespace {

// Sets `end` from `start` and `size`; 1 when the sum would not fit.
int set_end(quicktime_atom_header* header)
{
    // A negative start is tested first because INT64_MAX minus a negative number would itself
    // overflow. Comparing against the difference checks the sum without forming it.
    if (header->start < 0 || header->size > INT64_MAX - header->start) {
        header->end = INT64_MAX;
        return 1;
    }
    header->end = header->start + header->size;
    return 0;
}

// Reads the header at the current position. Returns 1 when a read failed
// or the size is below the header's own length; *type_result is the
// letter test of the type. With `top_level`, a size field of 0 takes the
// atom to the end of the data.
int read_header(quicktime_movie_file* file, quicktime_atom_header* header, int* type_result, int top_level)
{
    quicktime_io_state* io = quicktime_io(file);
    unsigned char bytes[8];
    // Clears only `end` and `type`, so after a failed first read the header shows an end of 0 and
    // an empty type, while `size` keeps its earlier value.
    quicktime_atom_clear(header);
    header->start = quicktime_tell(file);
    header->use64 = 0;
    if (!io->read_fn(file, bytes, 8)) return 1;
    *type_result = quicktime_type_from_bytes(bytes, header->type);
    header->size = quicktime_size_from_bytes(bytes);
    int64_t header_length = 8;

    // The placeholder's size covers its own 8 bytes and the atom behind it. A placeholder of 108
    // gives the inner atom 100, counted from the new start, so both end at the same byte. A
    // placeholder of 8 leaves 0, and the inner size field is taken instead.
    if (quicktime_atom_type_is(header, "wide")) {
        int64_t placeholder_size = header->size;
        header->start = quicktime_tell(file);
        quicktime_atom_clear(header);
        if (!io->read_fn(file, bytes, 8)) return 1;
        *type_result = quicktime_type_from_bytes(bytes, header->type);
        header->size = placeholder_size - 8;
        if (header->size < 1) header->size = quicktime_size_from_bytes(bytes);
    } else if (header->size == 1) {
        if (!io->read_fn(file, bytes, 8)) return 1;
        header->size = quicktime_size64_from_bytes(bytes);
        // Sizes below 8, negative ones included, become 8, which the last line still refuses
        // because this form's header is 16 bytes long.
        if (header->size < 8) header->size = 8;
        header_length = 16;
        header->use64 = 1;
    }
    // Without `top_level` a size of 0 stays 0 and fails the length test below.
    if (header->size == 0 && top_level) header->size = quicktime_data_end(file) - header->start;
    // set_end runs first, so `end` is filled in even when the size is then refused.
    return set_end(header) || header->size < header_length;
}

}  // namespace

void quicktime_atom_clear(quicktime_atom_header* header)
{
    header->end = 0;
    memset(header->type, 0, sizeof header->type);
}

// Also returns 1 when the type holds a non-letter, as "co64" does, although the header is then
// completely filled in.
int quicktime_atom_read(quicktime_movie_file* file, quicktime_atom_header* header)
{
    int type_result = 1;
    if (read_header(file, header, &type_result, 0)) return 1;
    return type_result;
}

int quicktime_atom_read_top_level(quicktime_movie_file* file, quicktime_atom_header* header)
{
    int type_result = 1;
    if (read_header(file, header, &type_result, 1)) return 1;
    return type_result;
}

// Ignores the letter test, so a child such as "co64" is accepted. What counts is that the child
// ends within both its parent and the data.
int quicktime_atom_read_child(quicktime_movie_file* file, quicktime_atom_header* child,
                              const quicktime_atom_header* parent)
{
    int type_result = 1;
    if (read_header(file, child, &type_result, 0)) return 1;
    return child->end > parent->end || child->end > quicktime_data_end(file);
}

int quicktime_children_follow(quicktime_movie_file* file, const quicktime_atom_header* parent)
{
    return quicktime_atom_bytes_left(file, parent) >= 8;
}

// Seeking to the child's end lets parse_child stop anywhere in the payload. An accepted child is
// at least 8 bytes long, so each round moves forward; a tail of 1 to 7 bytes ends the loop without
// an error.
int quicktime_parse_children(quicktime_movie_file* file, const quicktime_atom_header* parent, void* record,
                             quicktime_child_parser parse_child)
{
    quicktime_atom_header child;
    while (quicktime_children_follow(file, parent)) {
        if (quicktime_atom_read_child(file, &child, parent)) return 1;
        if (parse_child(file, record, &child)) return 1;
        quicktime_seek_to(file, child.end);
    }
    return 0;
}

// The size goes out as 0 and holds its place until quicktime_atom_end fills it in. The put
// functions return nonzero on success, this one 0.
int quicktime_atom_begin(quicktime_movie_file* file, quicktime_atom_header* header, const char* type)
{
    header->start = quicktime_tell(file);
    int result = quicktime_put_u32(file, 0);
    if (result) result = quicktime_put_code(file, type);
    header->use64 = 0;
    return !result;
}

int quicktime_atom_begin64(quicktime_movie_file* file, quicktime_atom_header* header, const char* type)
{
    header->start = quicktime_tell(file);
    // A 32-bit size of 1 announces the 64-bit size that follows the type, at start + 8.
    int result = quicktime_put_u32(file, 1);
    if (result) result = quicktime_put_code(file, type);
    if (result) result = quicktime_put_u64(file, 0);
    header->use64 = 1;
    return !result;
}

// Takes the current position as the atom's end, so it must be called right behind the payload, for
// inner atoms before outer ones. The final seek lets writing go on behind the atom.
void quicktime_atom_end(quicktime_movie_file* file, quicktime_atom_header* header)
{
    header->end = quicktime_tell(file);
    if (header->use64) {
        quicktime_seek_to(file, header->start + 8);
        quicktime_put_u64(file, header->end - header->start);
    } else {
        quicktime_seek_to(file, header->start);
        quicktime_put_u32(file, header->end - header->start);
    }
    quicktime_seek_to(file, header->end);
}

int quicktime_atom_type_is(const quicktime_atom_header* header, const char* type)
{
    return quicktime_codes_equal(header->type, type);
}

// Equality arises, for example, when a nested read met a size field of 0: it returned 1 but left
// `end` at `start`.
void quicktime_atom_skip_to_end(quicktime_movie_file* file, quicktime_atom_header* header)
{
    // An empty atom still advances a scan.
    if (header->end == header->start) header->end = header->start + 1;
    quicktime_seek_to(file, header->end);
}

int64_t quicktime_size_from_bytes(const unsigned char* bytes)
{
    // Widening to uint32_t before shifting keeps a first byte of 0x80 or more out of the sign bit,
    // so the result is never negative.
    return static_cast<int64_t>(uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 |
                                uint32_t{bytes[2]} << 8 | uint32_t{bytes[3]});
}

int64_t quicktime_size64_from_bytes(const unsigned char* bytes)
{
    // A set top bit makes the returned value negative; read_header raises such a size to 8.
    uint64_t value = 0;
    for (int i = 0; i < 8; i++) value = value << 8 | bytes[i];
    return static_cast<int64_t>(value);
}

int quicktime_type_from_bytes(const unsigned char* bytes, char* type)
{
    memcpy(type, bytes + 4, 4);
    for (int i = 4; i < 8; i++)
        if (!isalpha(bytes[i])) return 1;
    return 0;
}

int64_t quicktime_atom_bytes_left(quicktime_movie_file* file, const quicktime_atom_header* atom)
{
    int64_t left = atom->end - quicktime_tell(file);
    return left > 0 ? left : 0;
}

// Dividing the space avoids a product that could overflow; entry_bytes must not be 0. With 100
// bytes left and 12-byte entries, 8 fit and 9 are refused.
int quicktime_entries_fit(quicktime_movie_file* file, const quicktime_atom_header* atom,
                          int64_t count, int64_t entry_bytes)
{
    return count >= 0 && count <= quicktime_atom_bytes_left(file, atom) / entry_bytes;
}

int quicktime_read_table_head(quicktime_movie_file* file, const quicktime_atom_header* header,
                              int32_t* version, int64_t* flags, int64_t* count)
{
    // Version, flags and count take 1 + 3 + 4 bytes. The count is returned unchecked;
    // quicktime_entries_fit can test it from the position reached here.
    if (quicktime_atom_bytes_left(file, header) < 8) return 1;
    *version = quicktime_get_byte(file);
    *flags = quicktime_get_u24(file);
    *count = quicktime_get_u32(file);
    return 0;
}

void quicktime_write_table_head(quicktime_movie_file* file, int32_t version, int64_t flags, int64_t count)
{
    quicktime_put_byte(file, version);
    quicktime_put_u24(file, static_cast<int>(flags));
    quicktime_put_u32(file, count);
}

void quicktime_print_table_head(const char* title, int32_t version, int64_t flags, int64_t count)
{
    printf("     %s\n", title);
    printf("      version %d\n", version);
    printf("      flags %ld\n", flags);
    printf("      total_entries %ld\n", count);
}

// The caller saves write_failures before a group of writes and passes it here afterwards, as
// write_chunk does, to test the group at once.
int quicktime_writes_failed_since(quicktime_movie_file* file, int64_t failures_before)
{
    return quicktime_io(file)->write_failures != failures_before;
}
