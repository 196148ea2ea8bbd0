/*
 * Reads and changes descriptor flags, socket options and the receive time limit. A failing fcntl
 * aborts the process, while a failing option call is left to the caller or reported on standard
 * error. Time limits pass through toTimeval and setReceiveLimit, and KwScopedReceiveLimit uses the
 * same helpers to change a limit and put it back.
 */
#include <Kw/socket>

#include "KwSocketReceiveLimit.h"

#include <fcntl.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

int statusFlags(int fd) {
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0) {
        std::perror("fcntl F_GETFL");
        std::abort();
    }
    return flags;
}

int setStatusFlags(int fd, int flags, const char* failureText) {
    int result = fcntl(fd, F_SETFL, flags);
    if (result < 0) {
        std::perror(failureText);
        std::abort();
    }
    return result;
}

int setIntOption(int sock, int level, int option, int value) {
    return setsockopt(sock, level, option, &value, sizeof value);
}

// Seconds as the system holds a time limit: false for a time that is
// negative, not a number, or beyond what a time_t holds.
bool toTimeval(float seconds, struct timeval* limit) {
    // As a float, the maximum of a 64-bit time_t rounds up to 2^63, one more than it holds. The
    // comparison must therefore be "less than" for the cast below to stay in range.
    const float tooLong = static_cast<float>(std::numeric_limits<time_t>::max());
    // Written as a negated range check because every comparison with a NaN is false, which makes
    // it fail here too.
    if (!(seconds >= 0 && seconds < tooLong)) return false;
    limit->tv_sec = static_cast<time_t>(std::floor(seconds));
    // 2.5 seconds become 2 and 500000 microseconds.
    limit->tv_usec = static_cast<suseconds_t>(std::fmod(static_cast<double>(seconds), 1.0) * 1000000);
    // Cut to {0, 0}, a positive time would mean no limit at all.
    if (seconds > 0 && limit->tv_sec == 0 && limit->tv_usec == 0) limit->tv_usec = 1;
    return true;
}

// Prints errno, so it must run before another call can change it.
void reportRefusedLimit() {
    std::fprintf(stderr, "SetSocketTimeout: setsockopt: %s\n", std::strerror(errno));
}

bool setReceiveLimit(int sock, const struct timeval& limit) {
    if (setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) == 0) return true;
    reportRefusedLimit();
    return false;
}

// No limit ({0, 0}) when it cannot be read.
struct timeval receiveLimit(int sock) {
    struct timeval limit = {0, 0};
    socklen_t size = sizeof limit;
    if (getsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &limit, &size) != 0) limit = {0, 0};
    return limit;
}

}  // namespace

bool KwSocketIsNonBlocking(int fd) { return (statusFlags(fd) & O_NONBLOCK) != 0; }

int KwSocketSetNonBlocking(int fd) {
    // The flags are read first and written back with one bit changed, so the others keep their
    // values.
    return setStatusFlags(fd, statusFlags(fd) | O_NONBLOCK, "fcntl F_SETFL");
}

int KwSocketSetBlocking(int fd) {
    return setStatusFlags(fd, statusFlags(fd) & ~O_NONBLOCK, "fcntl F_SETFL");
}

int KwSocketSetSync(int fd) { return setStatusFlags(fd, O_SYNC, "fcntl F_SETFL,FSYNC"); }

int KwSocketSetNoDelay(int sock, int on) { return setIntOption(sock, IPPROTO_TCP, TCP_NODELAY, on); }

int KwSocketSetReuseAddress(int sock, int on) { return setIntOption(sock, SOL_SOCKET, SO_REUSEADDR, on); }

void KwSocketSetTimestamps(int sock, int on) {
    if (setIntOption(sock, SOL_SOCKET, SO_TIMESTAMP, on) != 0) std::perror("setsockopt");
}

// 0 seconds means no limit: a blocking receive then waits as long as it takes.
bool SetSocketTimeout(int sock, float seconds) {
    struct timeval limit;
    if (!toTimeval(seconds, &limit)) {
        // The system itself would take a negative time as "no limit".
        errno = EDOM;
        reportRefusedLimit();
        return false;
    }
    return setReceiveLimit(sock, limit);
}

float GetSocketTimeout(int sock) {
    struct timeval limit = receiveLimit(sock);
    // 0 stands for "no limit" and also for a limit that could not be read.
    return static_cast<float>(limit.tv_sec + limit.tv_usec / 1000000.0);
}

void KwSocketSetTimeout(int sock, float seconds) { SetSocketTimeout(sock, seconds); }

float KwSocketGetTimeout(int sock) { return GetSocketTimeout(sock); }

// Members are initialized in the order the class declares them, so the old limit is read before
// the new one is set.
KwScopedReceiveLimit::KwScopedReceiveLimit(int sock, float seconds)
    : _sock(sock), _previous(receiveLimit(sock)), _set(SetSocketTimeout(sock, seconds)) {}

KwScopedReceiveLimit::~KwScopedReceiveLimit() {
    // A refused limit changed nothing, so there is nothing to put back.
    if (_set) setReceiveLimit(_sock, _previous);
}

// Reading SO_ERROR also clears it, so a second call returns 0 unless a new error has come up. If
// the query itself fails, its errno is returned instead.
int KwSocketPendingError(int sock) {
    int error = 0;
    socklen_t size = sizeof error;
    if (getsockopt(sock, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return errno;
    return error;
}

bool KwSocketConnectionWasRefused(int sock) {
    // This uses up the pending error; afterwards the code is found only in the line printed below.
    int error = KwSocketPendingError(sock);
    std::fprintf(stderr, "KwSocketConnectionWasRefused: socket_error=%d\n", error);
    return error == ECONNREFUSED;
}
