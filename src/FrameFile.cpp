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

void FrameFile::close() {
    if (_fd >= 0) ::close(_fd);
    _fd = -1;
    _size = 0;
}
