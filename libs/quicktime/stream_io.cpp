// The stream operations, positions, read-ahead ring and memory source.
#include "qt_io.h"

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace {

int64_t smaller(int64_t a, int64_t b) { return a < b ? a : b; }

// Values of transfer_mode, the direction of the last transfer. A mode of 0 means the stream's
// place is not to be relied on, so the next transfer seeks first.
const int32_t reading = 1;
const int32_t writing = 2;

// Seeks only when the stream is elsewhere or changes direction, so that
// runs of small fields stay in the C library's buffer. 0 when positioned.
int position_stream(quicktime_movie_file* file, int64_t offset, int32_t mode)
{
    quicktime_io_state* io = quicktime_io(file);
    if (io->transfer_mode == mode && io->stream_position == offset) return 0;
    // Cleared before the seek, so that a failed seek leaves 0 behind and the next transfer tries
    // again. C also demands a positioning call between reading and writing on one update stream,
    // which is why a change of direction alone gets this far.
    io->transfer_mode = 0;
    if (io->seek_fn(file, offset)) return 1;
    io->transfer_mode = mode;
    return 0;
}

// Reads up to `length` bytes of the file at `offset`; the count delivered.
int64_t read_file_at(quicktime_movie_file* file, int64_t offset, unsigned char* destination,
                     int64_t length)
{
    quicktime_io_state* io = quicktime_io(file);
    if (position_stream(file, offset, reading)) return 0;
    int64_t got = static_cast<int64_t>(fread(destination, 1, static_cast<size_t>(length), io->stream));
    io->stream_position += got;
    // A short read has met the end of the file or an error. With the mode at 0 the next transfer
    // seeks, and a successful fseeko clears the end-of-file mark.
    if (got < length) io->transfer_mode = 0;
    return got;
}

// Serves a read from the memory block alone. Asked for 10 bytes with 4 left, it delivers the 4,
// adds 6 zeros, reports 0 and leaves the position at the block's end, so that the next read drops
// the block.
int read_memory_source(quicktime_io_state* io, unsigned char* destination, int64_t length)
{
    int64_t available = io->memory_source_size - io->memory_source_position;
    int64_t n = smaller(length, available);
    memcpy(destination, io->memory_source + io->memory_source_position, static_cast<size_t>(n));
    if (n < length) {
        memset(destination + n, 0, static_cast<size_t>(length - n));
        io->memory_source_position = io->memory_source_size;
        return 0;
    }
    io->memory_source_position += n;
    return 1;
}

// The io state owns the block, which must come from malloc or its kin because it is freed here.
void drop_memory_source(quicktime_io_state* io)
{
    free(io->memory_source);
    io->memory_source = nullptr;
    io->memory_source_size = 0;
    io->memory_source_position = 0;
}

// Needs start..end to lie wholly inside the ring and does not check it. With a ring of 100 bytes
// and ring_start and ring_head both 30, the range 90..130 begins at index 90, copies 10 bytes,
// wraps to 0 and copies 30 more.
void ring_copy_out(const quicktime_io_state* io, unsigned char* destination, int64_t start, int64_t end)
{
    int64_t r = io->ring_head + (start - io->ring_start);
    if (r >= io->ring_size) r -= io->ring_size;
    for (int64_t p = start; p < end;) {
        int64_t n = smaller(end - p, io->ring_size - r);
        memcpy(destination + (p - start), io->ring + r, static_cast<size_t>(n));
        r += n;
        if (r == io->ring_size) r = 0;
        p += n;
    }
}

// Makes the ring reach `end` by dropping its oldest bytes and reading the
// missing tail; the ring only ever holds bytes that were really read.
int extend_ring(quicktime_movie_file* file, int64_t end)
{
    quicktime_io_state* io = quicktime_io(file);
    // A full ring of 100 bytes holding 0..100 and asked to reach 130 drops 30: ring_start and
    // ring_head become 30, and the new bytes go in from index 0. Each drop stops at the buffer's
    // physical end, so a wrap takes a second pass.
    while (end - io->ring_start > io->ring_size) {
        int64_t drop = smaller(end - io->ring_start - io->ring_size, io->ring_size - io->ring_head);
        io->ring_start += drop;
        io->ring_head += drop;
        if (io->ring_head == io->ring_size) io->ring_head = 0;
    }
    int64_t w = io->ring_head + io->ring_end - io->ring_start;
    if (w >= io->ring_size) w -= io->ring_size;
    while (io->ring_end < end) {
        int64_t n = smaller(end - io->ring_end, io->ring_size - w);
        int64_t got = read_file_at(file, io->ring_end, io->ring + w, n);
        io->ring_end += got;
        w += got;
        if (w == io->ring_size) w = 0;
        if (got < n) return 0;
    }
    return 1;
}

int refill_ring(quicktime_movie_file* file, int64_t start, int64_t length)
{
    quicktime_io_state* io = quicktime_io(file);
    io->ring_start = io->ring_end = start;
    io->ring_head = 0;
    // The length must not exceed ring_size, which read_through_ring checks first. After a short
    // read the bytes that did arrive stay usable, though the call reports failure.
    io->ring_end = start + read_file_at(file, start, io->ring, length);
    return io->ring_end == start + length;
}

int read_direct(quicktime_movie_file* file, unsigned char* destination, int64_t length)
{
    quicktime_io_state* io = quicktime_io(file);
    return read_file_at(file, io->logical_position, destination, length) == length;
}

int read_through_ring(quicktime_movie_file* file, unsigned char* destination, int64_t length)
{
    quicktime_io_state* io = quicktime_io(file);
    // A request larger than the ring bypasses it and leaves its contents as they were.
    if (length > io->ring_size) return read_direct(file, destination, length);
    int64_t start = io->logical_position;
    int64_t end = start + length;
    // A start beyond ring_end can still continue the ring: with 100 bytes of ring holding 0..50, a
    // request for 80..120 drops 20 and reads 50..120, gap included. A start before ring_start, or
    // an end too far ahead to keep any held byte, refills instead.
    if (start < io->ring_start || end > io->ring_end) {
        // A request that continues the ring only reads its missing tail.
        bool continues = start >= io->ring_start && end - io->ring_size < io->ring_end;
        if (continues ? !extend_ring(file, end) : !refill_ring(file, start, length)) return 0;
    }
    ring_copy_out(io, destination, start, end);
    return 1;
}

}  // namespace

// Leaves known_length alone. The default seek refuses offsets beyond it, so it must cover the
// file's data before later offsets can be reached.
void quicktime_io_start(quicktime_movie_file* file, FILE* stream)
{
    quicktime_io_state* io = quicktime_io(file);
    io->stream = stream;
    io->read_fn = quicktime_stream_read;
    io->write_fn = quicktime_stream_write;
    io->seek_fn = quicktime_stream_seek;
}

// The stream is not closed here. With ring_size back at 0, a later read goes directly to the file.
void quicktime_io_release(quicktime_movie_file* file)
{
    quicktime_io_state* io = quicktime_io(file);
    free(io->ring);
    io->ring = nullptr;
    io->ring_size = io->ring_start = io->ring_end = io->ring_head = 0;
    drop_memory_source(io);
    quicktime_release_copy_buffer(io);
}

int quicktime_stream_read(quicktime_movie_file* file, void* destination, int64_t length)
{
    quicktime_io_state* io = quicktime_io(file);
    unsigned char* bytes = static_cast<unsigned char*>(destination);
    if (length < 0) return 0;
    if (io->memory_source) {
        // Reads from memory do not move logical_position, so once the block is used up, reading
        // resumes where the file position stood.
        if (io->memory_source_position < io->memory_source_size)
            return read_memory_source(io, bytes, length);
        fprintf(stderr, "Deleting Decompressed buffer\n");
        drop_memory_source(io);
    }
    // A zero-length read from the file does no I/O and reports 0.
    int result = 0;
    if (length > 0)
        result = io->ring_size ? read_through_ring(file, bytes, length) : read_direct(file, bytes, length);
    // A failed read zeroes the whole destination, even bytes that arrived, and the position still
    // moves by the full length, so that fields read one after another keep their places.
    if (!result && length > 0) memset(bytes, 0, static_cast<size_t>(length));
    io->logical_position += length;
    return result;
}

int quicktime_stream_write(quicktime_movie_file* file, const void* source, int32_t length)
{
    quicktime_io_state* io = quicktime_io(file);
    if (length == 0) return 1;
    // The length is tested first, before the cast could turn a negative one into a huge size. On
    // failure logical_position stays put, and the mode is cleared because part of the data may
    // have moved the stream.
    if (length < 0 || position_stream(file, io->logical_position, writing) ||
        fwrite(source, static_cast<size_t>(length), 1, io->stream) != 1) {
        io->transfer_mode = 0;
        io->write_failures += 1;
        return 0;
    }
    io->stream_position += length;
    io->logical_position += length;
    if (io->known_length < io->stream_position) io->known_length = io->stream_position;
    return 1;
}

int64_t quicktime_stream_copy_from(quicktime_movie_file* file, int source, int64_t offset, int64_t length)
{
    quicktime_io_state* io = quicktime_io(file);
    // The flush must precede the copy: the copy writes through the descriptor, and bytes still in
    // the stream's buffer would reach the file too late and in the wrong place.
    if (length < 0 || io->memory_source || position_stream(file, io->logical_position, writing) ||
        fflush(io->stream) != 0) {
        io->transfer_mode = 0;
        io->write_failures += 1;
        return -1;
    }
    int64_t moved = quicktime_copy_descriptor(io, source, offset, fileno(io->stream), length);
    // The descriptor moved without the stream knowing: the next transfer
    // positions it anew.
    io->transfer_mode = 0;
    if (moved < 0) {
        io->write_failures += 1;
        return -1;
    }
    io->stream_position += moved;
    io->logical_position += moved;
    if (io->known_length < io->stream_position) io->known_length = io->stream_position;
    return moved;
}

int quicktime_stream_seek(quicktime_movie_file* file, int64_t offset)
{
    quicktime_io_state* io = quicktime_io(file);
    // With known_length 100, offset 100 is accepted, since an appending write begins there, and
    // 101 is refused.
    if (offset > io->known_length || offset < 0) return 1;
    if (fseeko(io->stream, offset, SEEK_SET) != 0) return 1;
    io->stream_position = offset;
    return 0;
}

int64_t quicktime_tell(quicktime_movie_file* file)
{
    quicktime_io_state* io = quicktime_io(file);
    return io->memory_source ? io->memory_source_position : io->logical_position;
}

int quicktime_seek_to(quicktime_movie_file* file, int64_t position)
{
    quicktime_io_state* io = quicktime_io(file);
    // Only a number changes here and it is not checked; the stream itself moves when a later
    // transfer calls position_stream.
    if (io->memory_source)
        io->memory_source_position = position;
    else
        io->logical_position = position;
    return 0;
}

int64_t quicktime_current_offset(quicktime_movie_file* file) { return quicktime_tell(file); }

// Where the stream itself stands, which read-ahead can put beyond the position quicktime_tell
// gives.
int64_t quicktime_stream_offset(quicktime_movie_file* file) { return quicktime_io(file)->stream_position; }

int64_t get_file_length(quicktime_movie_file* file)
{
    quicktime_io_state* io = quicktime_io(file);
    struct stat status;
    if (!io->stream || fstat(fileno(io->stream), &status) != 0) {
        perror("get_file_length fstat:");
        return io->known_length;
    }
    return status.st_size;
}

int64_t quicktime_data_end(quicktime_movie_file* file)
{
    quicktime_io_state* io = quicktime_io(file);
    return io->memory_source ? io->memory_source_size : io->known_length;
}

int quicktime_read_at(quicktime_movie_file* file, int64_t offset, void* destination, int64_t length)
{
    // Subtracting the length from the end, instead of adding it to the offset, avoids overflow.
    // With data ending at 100, offset 90 and length 20 are refused because 90 exceeds 80.
    if (offset < 0 || length < 0 || offset > quicktime_data_end(file) - length) return 0;
    if (length == 0) return 1;
    quicktime_seek_to(file, offset);
    return quicktime_io(file)->read_fn(file, destination, length);
}

void quicktime_enable_read_ahead(quicktime_movie_file* file, int64_t size)
{
    quicktime_io_state* io = quicktime_io(file);
    if (size <= 0 || io->ring) return;
    io->ring = static_cast<unsigned char*>(calloc(static_cast<size_t>(size), 1));
    if (!io->ring) return;
    // Set only once the memory exists: after a failed allocation ring_size stays 0 and reads
    // remain direct.
    io->ring_size = size;
    io->ring_start = io->ring_end = io->ring_head = 0;
}
