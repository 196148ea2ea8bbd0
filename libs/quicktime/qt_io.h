// Byte I/O of the movie file library: the stream state every movie file
// carries, big-endian field readers and writers, four-character codes and
// the atom header forms. Everything the library reads or writes passes here.
// The movie-file record owns the stream state; the state owns its ring and
// its memory source.
#pragma once

#include <cstdint>
#include <cstdio>

// The movie-file record. Its FIRST member must be `quicktime_io_state io;`:
// the operations here reach the stream state through a movie-file pointer.
struct quicktime_movie_file;

typedef int (*quicktime_read_fn)(quicktime_movie_file* file, void* destination, int64_t length);
typedef int (*quicktime_write_fn)(quicktime_movie_file* file, const void* source, int32_t length);
typedef int (*quicktime_seek_fn)(quicktime_movie_file* file, int64_t offset);

struct quicktime_io_state {
    FILE* stream;
    quicktime_read_fn read_fn;      // 1 = read done, 0 = failed
    quicktime_write_fn write_fn;    // 1 = written, 0 = failed
    quicktime_seek_fn seek_fn;      // 0 = positioned, 1 = refused or failed
    int64_t known_length;           // the seek operation refuses offsets beyond it
    int64_t logical_position;       // where the next transfer happens
    int64_t stream_position;        // where the stream itself stands
    int64_t ring_size;              // read-ahead ring; 0 = none
    unsigned char* ring;
    int64_t ring_start;             // file offset of the oldest byte held
    int64_t ring_end;               // file offset just past the newest byte held
    int64_t ring_head;              // ring index of the byte at ring_start
    int64_t memory_source_size;
    unsigned char* memory_source;   // while present, reads and positions refer to it
    int64_t memory_source_position;
    int64_t write_failures;         // failed writes so far; emitters compare it
    unsigned char* copy_buffer;     // file-to-file copies pass through it; made at the first
    int32_t copy_way;               // how they copy: one of quicktime_copy_*, chosen at the first
    // Direction of the last transfer (0 none, 1 read, 2 write): a transfer
    // in the same direction at stream_position needs no seek. Code that
    // moves `stream` itself sets it to 0.
    int32_t transfer_mode;
};

struct quicktime_atom_header {
    int64_t start;   // offset of the first header byte
    int64_t end;     // offset just past the atom
    int64_t size;    // header included
    int32_t use64;   // 1 when begun or read in the 64-bit form
    char type[4];    // not terminated
};

inline quicktime_io_state* quicktime_io(quicktime_movie_file* file)
{
    return reinterpret_cast<quicktime_io_state*>(file);
}

// Set-up and teardown of the stream state (the movie file's open and release).
void quicktime_io_start(quicktime_movie_file* file, FILE* stream);
// Frees the ring and the memory source; the stream stays open.
void quicktime_io_release(quicktime_movie_file* file);

// Stream operations, installed by quicktime_io_start. A read that fails
// leaves the destination zero-filled; a refused seek fails the transfer.
int quicktime_stream_read(quicktime_movie_file* file, void* destination, int64_t length);
int quicktime_stream_write(quicktime_movie_file* file, const void* source, int32_t length);
// Writes up to `length` bytes read from the descriptor `source` (from
// `offset`, or from where it stands when `offset` is negative) at the
// current position, file to file (quicktime_copy_descriptor). The count
// written, fewer when the source ends early; -1 when reading or writing
// failed.
int64_t quicktime_stream_copy_from(quicktime_movie_file* file, int source, int64_t offset, int64_t length);
int quicktime_stream_seek(quicktime_movie_file* file, int64_t offset);

// File-to-file copies. Where the target's file system copies on its server
// (NFS, SMB), the kernel copies; elsewhere the bytes pass through one
// buffer of the stream state, made once, which on local file systems is
// faster than the kernel's own copy.
enum { quicktime_copy_unchosen = 0, quicktime_copy_through_buffer = 1, quicktime_copy_in_kernel = 2 };
const int64_t quicktime_copy_buffer_size = 1 << 20;
// The first read of a copy of more than twice it from the start of a file.
const int64_t quicktime_copy_first_piece = 128 << 10;
// Writes all `length` bytes to the descriptor, going on after short and
// interrupted writes: 1 when written, 0 at a write that fails.
int quicktime_write_all(int fd, const void* bytes, int64_t length);
// 1 for the file system types (statfs f_type) that copy on their server.
int quicktime_file_system_copies_itself(int64_t file_system_type);
// Copies up to `length` bytes of `source`, from `offset` (from where it
// stands when `offset` is negative, moving it on), to where `target` stands:
// the count copied, fewer when the source ends early; -1 when reading or
// writing failed.
int64_t quicktime_copy_descriptor(quicktime_io_state* io, int source, int64_t offset, int target, int64_t length);
// 1 when the copy buffer is there, made now if it was not.
int quicktime_reserve_copy_buffer(quicktime_io_state* io);
void quicktime_release_copy_buffer(quicktime_io_state* io);

// Positions: in the memory source while one is installed, else in the file.
int64_t quicktime_tell(quicktime_movie_file* file);
int quicktime_seek_to(quicktime_movie_file* file, int64_t position);
int64_t quicktime_current_offset(quicktime_movie_file* file);
int64_t quicktime_stream_offset(quicktime_movie_file* file);
// The stream's size on disk; the known length when its status cannot be read.
int64_t get_file_length(quicktime_movie_file* file);
// The end of the readable data: the memory source's size or the known length.
int64_t quicktime_data_end(quicktime_movie_file* file);
// Reads `length` bytes at `offset` into `destination`: 1 when read, 0 (and
// nothing read) when the range does not lie inside the readable data or
// the read failed. Sizes and offsets taken from a file go through here.
int quicktime_read_at(quicktime_movie_file* file, int64_t offset, void* destination, int64_t length);
void quicktime_enable_read_ahead(quicktime_movie_file* file, int64_t size);

// Field readers return 0 for bytes that could not be read; writers return
// the write operation's result (1 written, 0 failed).
int quicktime_get_byte(quicktime_movie_file* file);
int64_t quicktime_get_u16(quicktime_movie_file* file);
int64_t quicktime_get_u24(quicktime_movie_file* file);
int64_t quicktime_get_u32(quicktime_movie_file* file);
int64_t quicktime_get_offset32(quicktime_movie_file* file);
int64_t quicktime_get_u64(quicktime_movie_file* file);
float quicktime_get_fixed16(quicktime_movie_file* file);
float quicktime_get_fixed32(quicktime_movie_file* file);
int quicktime_get_code(quicktime_movie_file* file, char* code);
// `text` must hold 256 bytes: the length byte is 0..255.
int quicktime_get_counted_string(quicktime_movie_file* file, char* text);

int quicktime_put_byte(quicktime_movie_file* file, int value);
int quicktime_put_u16(quicktime_movie_file* file, int value);
int quicktime_put_u24(quicktime_movie_file* file, int value);
int quicktime_put_u32(quicktime_movie_file* file, int64_t value);
int quicktime_put_u64(quicktime_movie_file* file, int64_t value);
int quicktime_put_fixed16(quicktime_movie_file* file, float value);
int quicktime_put_fixed32(quicktime_movie_file* file, float value);
int quicktime_put_code(quicktime_movie_file* file, const char* code);
// Texts longer than 255 characters are cut to 255.
int quicktime_put_counted_string(quicktime_movie_file* file, const char* text);

// Four-character codes and the file format's clock.
void quicktime_copy_code(char* destination, const char* source);
int quicktime_codes_equal(const char* a, const char* b);
void quicktime_print_code(const char* label, const char* characters, int count);
uint64_t quicktime_mac_time();

// Atom framing.
void quicktime_atom_clear(quicktime_atom_header* header);
// 0 when the header was read, its size covers its header and its type is
// four letters; 1 otherwise (the fields read are filled in all the same).
int quicktime_atom_read(quicktime_movie_file* file, quicktime_atom_header* header);
// The same for an atom at the top level of a file, where a size field of 0
// means "up to the end of the file" (the last atom's, as writers leave it).
int quicktime_atom_read_top_level(quicktime_movie_file* file, quicktime_atom_header* header);
// For parsers: 0 when a child header was read (whatever its type) and the
// child ends inside `parent` and inside the data; 1 otherwise.
int quicktime_atom_read_child(quicktime_movie_file* file, quicktime_atom_header* child,
                              const quicktime_atom_header* parent);
// 1 while another child may follow inside `parent`. A remainder shorter
// than an atom header ends the list: writers pad lists with zeros.
int quicktime_children_follow(quicktime_movie_file* file, const quicktime_atom_header* parent);
// For containers: reads each child of `parent` in turn, hands it to
// `parse_child` (which ignores types it does not know) and moves on to the
// child's end. 1 when a child does not fit or `parse_child` returns 1.
typedef int (*quicktime_child_parser)(quicktime_movie_file* file, void* record, const quicktime_atom_header* child);
int quicktime_parse_children(quicktime_movie_file* file, const quicktime_atom_header* parent, void* record,
                             quicktime_child_parser parse_child);
int quicktime_atom_begin(quicktime_movie_file* file, quicktime_atom_header* header, const char* type);
int quicktime_atom_begin64(quicktime_movie_file* file, quicktime_atom_header* header, const char* type);
void quicktime_atom_end(quicktime_movie_file* file, quicktime_atom_header* header);
int quicktime_atom_type_is(const quicktime_atom_header* header, const char* type);
void quicktime_atom_skip_to_end(quicktime_movie_file* file, quicktime_atom_header* header);
int64_t quicktime_size_from_bytes(const unsigned char* bytes);
int64_t quicktime_size64_from_bytes(const unsigned char* bytes);
int quicktime_type_from_bytes(const unsigned char* bytes, char* type);

// Helpers for parsers and emitters of atom kinds.
// Bytes from the current position to the atom's end (0 when past it).
int64_t quicktime_atom_bytes_left(quicktime_movie_file* file, const quicktime_atom_header* atom);
// 1 when `count` entries of `entry_bytes` each fit in what is left of the atom.
int quicktime_entries_fit(quicktime_movie_file* file, const quicktime_atom_header* atom,
                          int64_t count, int64_t entry_bytes);
// Tables open with a version byte, 24-bit flags and a 32-bit entry count;
// reading gives 1 when the atom is too short to hold them.
int quicktime_read_table_head(quicktime_movie_file* file, const quicktime_atom_header* header,
                              int32_t* version, int64_t* flags, int64_t* count);
void quicktime_write_table_head(quicktime_movie_file* file, int32_t version, int64_t flags, int64_t count);
// The dump lines of a table's title, version, flags and entry count.
void quicktime_print_table_head(const char* title, int32_t version, int64_t flags, int64_t count);
// Truncation toward zero that stays defined for NaN, infinities and values
// beyond 64 bits (they give 0).
int64_t quicktime_truncate(double value);
// Arithmetic on counts and sizes read from files: results beyond the int64
// range stop at its nearest end instead of overflowing.
int64_t quicktime_saturating_add(int64_t a, int64_t b);
int64_t quicktime_saturating_mul(int64_t a, int64_t b);
// 1 when a write has failed since `failures_before` was taken from write_failures.
int quicktime_writes_failed_since(quicktime_movie_file* file, int64_t failures_before);
