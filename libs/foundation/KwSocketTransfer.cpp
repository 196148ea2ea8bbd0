#include <Kw/socket>

#include "KwSocketReceiveLimit.h"

#include <sys/socket.h>
#include <sys/uio.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

bool nothingThereYet(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

// A recv result as the unframed receives give it: the count; -1 for a
// closed peer or an error (with a line); 0 when interrupted; `whenNothing`
// when nothing was there or the time ran out.
long receiveResult(long n, long whenNothing) {
    if (n > 0) return n;
    if (n == 0) return -1;
    if (errno == EINTR) return 0;
    if (nothingThereYet(errno)) return whenNothing;
    std::fprintf(stderr, "recv: %s\n", std::strerror(errno));
    return -1;
}

// The time carried by the first control message when it is the kernel's
// receive timestamp, else -1.
double receiveTimestamp(struct msghdr* message) {
    const struct cmsghdr* first = CMSG_FIRSTHDR(message);
    if (!first) return -1.0;
    if (first->cmsg_level != SOL_SOCKET) {
        std::fputs("Unknown level\n", stderr);
        return -1.0;
    }
    if (first->cmsg_type != SCM_TIMESTAMP) {
        std::fputs("Unknown type\n", stderr);
        return -1.0;
    }
    const size_t expected = CMSG_LEN(sizeof(struct timeval));
    if (first->cmsg_len != expected) {
        std::fprintf(stderr, "Unknown size: %lu, %lu\n", static_cast<unsigned long>(first->cmsg_len),
                     static_cast<unsigned long>(expected));
        std::fprintf(stderr, "sizeof time: %lu\n", static_cast<unsigned long>(sizeof(struct timeval)));
        return -1.0;
    }
    struct timeval time;
    std::memcpy(&time, CMSG_DATA(first), sizeof time);
    return time.tv_sec + time.tv_usec / 1000000.0;
}

}  // namespace

long KwSocketReceive(int sock, void* buf, int size) { return recv(sock, buf, size, 0); }

long KwSocketSendSome(int sock, const void* data, size_t len) {
    long n = send(sock, data, len, MSG_NOSIGNAL);
    if (n >= 0) return n;
    if (errno == EINTR || nothingThereYet(errno)) return 0;
    std::fprintf(stderr, "send: %s\n", std::strerror(errno));
    return -1;
}

long KwSocketReceiveSome(int sock, void* buf, size_t size) {
    return receiveResult(recv(sock, buf, size, 0), 0);
}

int KwSocketReceiveWithTimeout(int sock, void* buf, size_t size, float seconds) {
    KwScopedReceiveLimit limit(sock, seconds);
    if (!limit.isSet()) return -1;
    // The count must fit the int result.
    if (size > INT_MAX) size = INT_MAX;
    return static_cast<int>(receiveResult(recv(sock, buf, size, 0), -1));
}

int KwSocketReceiveWithTimestamp(int sock, void* buf, int len, double* timestamp) {
    struct iovec piece = {buf, static_cast<size_t>(len > 0 ? len : 0)};
    // Room for one control message carrying a struct timeval.
    alignas(struct cmsghdr) char control[CMSG_SPACE(sizeof(struct timeval))];
    struct msghdr message;
    std::memset(&message, 0, sizeof message);
    message.msg_iov = &piece;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    long n = recvmsg(sock, &message, 0);
    if (timestamp) *timestamp = n < 0 ? -1.0 : receiveTimestamp(&message);
    return static_cast<int>(n);
}
