#include <Kw/socket>

#include <sys/select.h>

#include <cerrno>
#include <cstdio>

namespace {

// A select set holds descriptors 0 .. FD_SETSIZE-1 only; any other would be
// written outside it.
bool fitsSelectSet(int fd) { return fd >= 0 && fd < FD_SETSIZE; }

bool allFitSelectSet(const int* fds, int count) {
    for (int i = 0; i < count; ++i)
        if (!fitsSelectSet(fds[i])) return false;
    return true;
}

// Fills set with the descriptors; the highest of them, -1 for none.
int fillSet(fd_set* set, const int* fds, int count) {
    FD_ZERO(set);
    int highest = -1;
    for (int i = 0; i < count; ++i) {
        FD_SET(fds[i], set);
        if (fds[i] > highest) highest = fds[i];
    }
    return highest;
}

void markReady(const int* fds, int* ready, int count, const fd_set* set) {
    for (int i = 0; i < count; ++i) ready[i] = set && FD_ISSET(fds[i], set) ? 1 : 0;
}

enum class Condition { writable, exceptional };

// One select for that condition on fd alone, not repeated.
int selectOnce(int fd, Condition condition, int seconds, int microseconds) {
    if (!fitsSelectSet(fd)) {
        errno = EINVAL;
        return -1;
    }
    fd_set set;
    fillSet(&set, &fd, 1);
    struct timeval limit = {seconds, microseconds};
    fd_set* writable = condition == Condition::writable ? &set : nullptr;
    fd_set* exceptional = condition == Condition::exceptional ? &set : nullptr;
    return select(fd + 1, nullptr, writable, exceptional, &limit);
}

}  // namespace

int KwSocketSelectRead(const int* fds, int* ready, int count, int seconds, int microseconds) {
    if (count < 0 || !allFitSelectSet(fds, count)) {
        if (ready) markReady(fds, ready, count, nullptr);
        errno = EINVAL;
        return -1;
    }
    // select counts the limit down as it waits, so a retry waits only for
    // what is left of it.
    struct timeval limit = {seconds, microseconds};
    struct timeval* limitOrNone = seconds >= 0 ? &limit : nullptr;
    fd_set set;
    int result;
    for (;;) {
        int highest = fillSet(&set, fds, count);
        result = select(highest + 1, &set, nullptr, nullptr, limitOrNone);
        if (result >= 0 || errno != EINTR) break;
    }
    if (result < 0 && errno != EBADF) std::perror("select");
    if (ready) markReady(fds, ready, count, result >= 0 ? &set : nullptr);
    return result;
}

int KwSocketSelectRead(const int* fds, int count, int seconds, int microseconds) {
    return KwSocketSelectRead(fds, nullptr, count, seconds, microseconds);
}

int KwSocketWaitReadable(int fd, int seconds, int microseconds) {
    return KwSocketSelectRead(&fd, 1, seconds, microseconds);
}

int KwSocketIsReadable(int fd) { return KwSocketWaitReadable(fd, 0, 0); }

int KwSocketWaitWritable(int fd, int seconds, int microseconds) {
    return selectOnce(fd, Condition::writable, seconds, microseconds);
}

int KwSocketIsWritable(int fd) { return KwSocketWaitWritable(fd, 0, 0); }

int KwSocketHasException(int fd) { return selectOnce(fd, Condition::exceptional, 0, 0); }
