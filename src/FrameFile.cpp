/*
 * Holds one frame's descriptor and size, and replaces both on each open. After NotAFile or
 * TooLarge the descriptor stays held until the next open or close.
 */
#include "FrameFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

FrameFile::Result FrameFile::open(const KwStr& path) {
    close();
    _fd = ::open(path.cStr(), O_RDONLY | O_CLOEXEC);
    if (_fd < 0) return CannotOpen;
    struct stat facts;
    if (fstat(_fd, &facts) != 0 || !S_ISREG(facts.st_mode)) return NotAFile;
    if (facts.st_size > INT_MAX) return TooLarge;
    _size = static_cast<int>(facts.st_size);
    return Opened;
}

bool FrameFile::startsAsJpeg() const {
    unsigned char start[3];
    // pread leaves the file position at the start, where the copy into the movie begins.
    return pread(_fd, start, sizeof start, 0) == static_cast<ssize_t>(sizeof start) && start[0] == 0xFF &&
           start[1] == 0xD8 && start[2] == 0xFF;
}

void FrameFile::close() {
    if (_fd >= 0) ::close(_fd);
    _fd = -1;
    _size = 0;
}
