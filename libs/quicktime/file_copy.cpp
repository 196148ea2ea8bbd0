// File-to-file copies into a movie (a frame file's bytes, the media of a
// relocated movie) by the fastest way the movie's file system offers.
#include "qt_io.h"

#include <cerrno>
#include <cstdlib>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

int64_t smaller(int64_t a, int64_t b) { return a < b ? a : b; }

// Network file systems whose servers copy between their own files: a copy
// in the kernel never sends the bytes over the network.
const int64_t kServerSideCopies[] = {
    0x6969,      // NFS (4.2 copies on the server)
    0xFE534D42,  // SMB2/SMB3
    0xFF534D42,  // CIFS
};

int32_t choose_way(int target)
{
    struct statfs facts;
    if (fstatfs(target, &facts) != 0) return quicktime_copy_through_buffer;
    return quicktime_file_system_copies_itself(static_cast<int64_t>(facts.f_type)) ? quicktime_copy_in_kernel
                                                                                    : quicktime_copy_through_buffer;
}

// Reads at `offset`, or where the source stands when it is negative.
ssize_t read_piece(int source, int64_t offset, unsigned char* buffer, int64_t length)
{
    if (offset < 0) return read(source, buffer, static_cast<size_t>(length));
    return pread(source, buffer, static_cast<size_t>(length), offset);
}

// A long copy from the start of a file (or from where a frame file just
// opened stands) reads a small first piece: once it is read, the kernel
// reads the rest ahead while it is copied, where a first read of a whole
// buffer from a file not in the cache waits until all of it is in. Later
// pieces of a file read in order, and short copies, are not split: the
// kernel already reads ahead, and a second piece costs more than it saves.
int64_t copy_through(unsigned char* buffer, int source, int64_t offset, int target, int64_t length)
{
    bool starts_file = offset <= 0;
    int64_t first = starts_file && length > 2 * quicktime_copy_first_piece ? quicktime_copy_first_piece
                                                                          : quicktime_copy_buffer_size;
    int64_t moved = 0;
    while (moved < length) {
        int64_t piece = moved == 0 ? first : quicktime_copy_buffer_size;
        ssize_t got = read_piece(source, offset < 0 ? offset : offset + moved, buffer, smaller(piece, length - moved));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;  // the file shrank since its size was taken
        if (!quicktime_write_all(target, buffer, got)) return -1;
        moved += got;
    }
    return moved;
}

int64_t copy_through_buffer(quicktime_io_state* io, int source, int64_t offset, int target, int64_t length)
{
    if (!quicktime_reserve_copy_buffer(io)) return -1;
    return copy_through(io->copy_buffer, source, offset, target, length);
}

// Where the kernel cannot copy between these two files at all, the buffer
// does it.
int64_t copy_in_kernel(quicktime_io_state* io, int source, int64_t offset, int target, int64_t length)
{
    int64_t moved = 0;
    loff_t at = offset;
    while (moved < length) {
        ssize_t n = copy_file_range(source, offset < 0 ? nullptr : &at, target, nullptr,
                                    static_cast<size_t>(length - moved), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && moved == 0) return copy_through_buffer(io, source, offset, target, length);
        if (n < 0) return -1;
        if (n == 0) break;
        moved += n;
    }
    return moved;
}

}  // namespace

int quicktime_write_all(int fd, const void* bytes, int64_t length)
{
    const unsigned char* at = static_cast<const unsigned char*>(bytes);
    for (int64_t done = 0; done < length;) {
        ssize_t put = write(fd, at + done, static_cast<size_t>(length - done));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return 0;
        done += put;
    }
    return 1;
}

int quicktime_file_system_copies_itself(int64_t file_system_type)
{
    // The magic numbers are 32-bit; a system may hand them sign-extended.
    for (int64_t type : kServerSideCopies)
        if ((file_system_type & 0xFFFFFFFF) == type) return 1;
    return 0;
}

int64_t quicktime_copy_descriptor(quicktime_io_state* io, int source, int64_t offset, int target, int64_t length)
{
    if (io->copy_way == quicktime_copy_unchosen) io->copy_way = choose_way(target);
    if (io->copy_way == quicktime_copy_in_kernel) return copy_in_kernel(io, source, offset, target, length);
    return copy_through_buffer(io, source, offset, target, length);
}

int quicktime_reserve_copy_buffer(quicktime_io_state* io)
{
    if (!io->copy_buffer)
        io->copy_buffer = static_cast<unsigned char*>(malloc(static_cast<size_t>(quicktime_copy_buffer_size)));
    return io->copy_buffer != nullptr;
}

void quicktime_release_copy_buffer(quicktime_io_state* io)
{
    free(io->copy_buffer);
    io->copy_buffer = nullptr;
}
