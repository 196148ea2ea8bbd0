#include <Kw/fileops>

#include <Kw/writeall>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace {

const size_t kBlockSize = 65536;
const mode_t kCopyMode = 0644;

void report(KwMessageChain* chain, const char* what, const char* path, const char* end)
{
    if (chain)
        chain->addError(KwStr(what) + path + end);
}

int openRetrying(const char* path, int flags, mode_t mode)
{
    int fd;
    do {
        fd = open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

ssize_t readRetrying(int fd, char* buffer, size_t n)
{
    ssize_t got;
    do {
        got = read(fd, buffer, n);
    } while (got < 0 && errno == EINTR);
    return got;
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// dst opened for writing and emptied, but only once it is known not to be
// the source: truncating first would lose the data about to be copied. A
// new dst gives nobody a right to it that the source does not give.
int createDestination(const char* dst, const struct stat& source)
{
    int fd = openRetrying(dst, O_WRONLY | O_CREAT, kCopyMode & source.st_mode);
    if (fd < 0)
        return -1;
    struct stat info;
    bool usable = fstat(fd, &info) == 0 && !sameFile(info, source) &&
                  (!S_ISREG(info.st_mode) || ftruncate(fd, 0) == 0);
    if (usable)
        return fd;
    close(fd);
    return -1;
}

// A failing write abandons its block and the copy goes on; a failing read
// ends it.
bool copyBlocks(int in, int out, const char* src, const char* dst, KwMessageChain* chain)
{
    std::vector<char> buffer(kBlockSize);
    bool copied = true;
    for (;;) {
        ssize_t n = readRetrying(in, buffer.data(), buffer.size());
        if (n == 0)
            return copied;
        if (n < 0) {
            report(chain, "Error reading from ", src, ".");
            return false;
        }
        if (!kwWriteAll(out, buffer.data(), static_cast<size_t>(n))) {
            report(chain, "Error writing to ", dst, ".");
            copied = false;
        }
    }
}

// src opened for reading, or -1: a directory opens, but cannot be read, and
// must be refused before dst is touched.
int openSource(const char* src, struct stat* source)
{
    int fd = openRetrying(src, O_RDONLY, 0);
    if (fd < 0)
        return -1;
    if (fstat(fd, source) == 0 && !S_ISDIR(source->st_mode))
        return fd;
    close(fd);
    return -1;
}

}  // namespace

bool KwCopyFile(const char* src, const char* dst, KwMessageChain* chain)
{
    struct stat source;
    int in = openSource(src, &source);
    if (in < 0) {
        report(chain, "Couldn't open ", src, "");
        return false;
    }
    int out = createDestination(dst, source);
    if (out < 0) {
        report(chain, "Couldn't create ", dst, "");
        close(in);
        return false;
    }
    bool copied = copyBlocks(in, out, src, dst, chain);
    // Not retried: Linux releases the descriptor even when close is
    // interrupted, and the data may be lost all the same.
    if (close(out) != 0) {
        report(chain, "Error writing to ", dst, ".");
        copied = false;
    }
    close(in);
    return copied;
}
