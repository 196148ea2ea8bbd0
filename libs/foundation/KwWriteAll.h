// Writing a whole block to a descriptor with write(2) alone, which also
// serves inside a signal handler.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>

// Short writes are continued and interrupted ones retried; false at a
// write that fails or writes nothing.
inline bool kwWriteAll(int fd, const char* data, size_t n) {
    while (n > 0) {
        ssize_t written = write(fd, data, n);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        n -= static_cast<size_t>(written);
    }
    return true;
}
