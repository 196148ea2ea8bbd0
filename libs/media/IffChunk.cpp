/*
 * Reads and writes the big-endian fields of IFF files byte by byte, so that the result does not
 * depend on the machine's byte order, and reports short transfers as false.
 */
#include "IffChunk.h"

#include <sys/stat.h>

namespace {

// bytes may be at most 4, the size of the buffer. Each byte shifts the earlier ones up, so 01 02
// gives 258; a short read leaves value alone.
bool readBigEndian(FILE* file, int bytes, uint32_t& value) {
    unsigned char buffer[4];
    if (std::fread(buffer, 1, bytes, file) != size_t(bytes)) return false;
    value = 0;
    for (int i = 0; i < bytes; ++i) value = value << 8 | buffer[i];
    return true;
}

bool writeBigEndian(FILE* file, int bytes, uint32_t value) {
    unsigned char buffer[4];
    for (int i = 0; i < bytes; ++i) buffer[i] = uint8_t(value >> (8 * (bytes - 1 - i)));
    return std::fwrite(buffer, 1, bytes, file) == size_t(bytes);
}

}  // namespace

bool iffRead16(FILE* file, uint16_t& value) {
    uint32_t wide = 0;
    if (!readBigEndian(file, 2, wide)) return false;
    value = uint16_t(wide);
    return true;
}

bool iffRead32(FILE* file, uint32_t& value) { return readBigEndian(file, 4, value); }

// When the size cannot be read, the tag has already been replaced.
bool iffReadChunk(FILE* file, IffChunk& chunk) {
    return iffRead32(file, chunk.tag) && iffRead32(file, chunk.size);
}

bool iffReadTileRect(FILE* file, IffTileRect& rect) {
    return iffRead16(file, rect.x1) && iffRead16(file, rect.y1) && iffRead16(file, rect.x2) &&
           iffRead16(file, rect.y2);
}

bool iffWrite16(FILE* file, uint16_t value) { return writeBigEndian(file, 2, value); }

bool iffWrite32(FILE* file, uint32_t value) { return writeBigEndian(file, 4, value); }

bool iffSkip(FILE* file, uint64_t bytes) { return fseeko(file, off_t(bytes), SEEK_CUR) == 0; }

uint64_t iffFileSize(FILE* file) {
    struct stat status;
    if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode)) return 0;
    return uint64_t(status.st_size);
}

uint64_t iffBytesLeft(FILE* file) {
    const off_t position = ftello(file);
    const uint64_t size = iffFileSize(file);
    // The 0 covers a failed ftello, a file without a size and a position past the end, where the
    // subtraction would wrap.
    return position < 0 || uint64_t(position) >= size ? 0 : size - uint64_t(position);
}
