// The compressed movie header: "cmov" { "dcom" (compressor), "cmvd"
// (inflated size, zlib stream) }; the inflated data is a whole "moov" atom.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <zlib.h>

#include "qt_moov.h"
#include "quicktime.h"

static const char kSideFile[] = "Out.bin";
// zlib inflates at most this many bytes from one byte of deflated data.
static const int64_t kLargestInflation = 1032;

// The inflated header goes to a side file in the working directory, but
// never over an existing file and never through a link.
static void write_side_file(const unsigned char* bytes, int64_t count) {
    int fd = open(kSideFile, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
    if (fd < 0) return;
    quicktime_write_all(fd, bytes, count);
    close(fd);
}

// Inflates `packed` into a zero-filled buffer of `room` bytes; null on
// failure, with the reason printed.
static unsigned char* inflate_header(unsigned char* packed, int64_t packed_size, int64_t room,
                                     int64_t* inflated_size) {
    unsigned char* out = static_cast<unsigned char*>(calloc(room, 1));
    if (!out) {
        fprintf(stderr, "QT cmov: malloc err moov_sz %llu\n", static_cast<unsigned long long>(room));
        return NULL;
    }
    z_stream stream;
    memset(&stream, 0, sizeof(stream));
    stream.next_in = packed;
    stream.avail_in = static_cast<uInt>(packed_size);
    stream.next_out = out;
    stream.avail_out = static_cast<uInt>(room);
    int result = inflateInit(&stream);
    if (result != Z_OK) {
        fprintf(stderr, "QT cmov: inflateInit err %d\n", result);
        free(out);
        return NULL;
    }
    result = inflate(&stream, Z_NO_FLUSH);
    if (result != Z_OK && result != Z_STREAM_END) {
        fprintf(stderr, "QT cmov inflate: ERR %d\n", result);
        inflateEnd(&stream);
        free(out);
        return NULL;
    }
    *inflated_size = static_cast<int64_t>(stream.total_out);
    // The side file gets the room's zero tail only as far as an honest
    // declared size would give it.
    int64_t side = *inflated_size + 16 < room ? *inflated_size + 16 : room;
    write_side_file(out, side);
    inflateEnd(&stream);
    return out;
}

// Reads the "cmvd" payload and installs the inflated header.
static int install_inflated(quicktime_movie_file* file, const quicktime_atom_header* cmvd) {
    int64_t declared = quicktime_get_u32(file);
    int64_t packed_size = cmvd->size - 12;
    // zlib counts its input and output in 32 bits.
    if (packed_size <= 0 || packed_size > UINT32_MAX || cmvd->end - quicktime_tell(file) < packed_size)
        return 1;
    // A size that the bytes cannot reach is damage: it gets no room.
    if (declared > kLargestInflation * packed_size) {
        fprintf(stderr, "QT cmov: declared size %lld past what %lld compressed bytes give\n",
                static_cast<long long>(declared), static_cast<long long>(packed_size));
        return 1;
    }
    int64_t room = declared + 16;
    if (room > UINT32_MAX) room = UINT32_MAX;

    unsigned char* packed = static_cast<unsigned char*>(malloc(packed_size));
    if (!packed) {
        fprintf(stderr, "QT cmov: malloc err 0\n");
        return 1;
    }
    int read = file->io.read_fn(file, packed, packed_size);
    if (read != 1) {
        fprintf(stderr, "QT cmov: read err tlen %llu\n", static_cast<unsigned long long>(read));
        free(packed);
        return 1;
    }
    int64_t inflated_size = 0;
    unsigned char* inflated = inflate_header(packed, packed_size, room, &inflated_size);
    free(packed);
    if (!inflated) return 1;

    // Reading goes on behind the inflated atom's own 8-byte header.
    file->io.memory_source = inflated;
    file->io.memory_source_size = inflated_size;
    file->io.memory_source_position = 8;
    return 0;
}

int quicktime_cmov_parse(quicktime_movie_file* file, const quicktime_atom_header* cmov) {
    quicktime_atom_header child;
    if (quicktime_atom_read_child(file, &child, cmov)) return 1;
    if (quicktime_atom_type_is(&child, "dcom")) {
        char compressor[4];
        quicktime_get_code(file, compressor);
        if (!quicktime_codes_equal(compressor, "zlib")) fprintf(stderr, "Header not compressed with zlib\n");
        quicktime_seek_to(file, child.end);
    }
    // The data follows "dcom"; without one it is looked for directly
    // behind the first child's header.
    if (quicktime_tell(file) >= cmov->end) return 0;
    if (quicktime_atom_read_child(file, &child, cmov)) return 1;
    if (quicktime_atom_type_is(&child, "cmvd")) return install_inflated(file, &child);
    return 0;
}
