#include <Kw/socket>

#include <Kw/cstring>

#include "KwSocketErrorState.h"
#include "KwSocketNumberText.h"
#include "KwSocketWaitLimit.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

// A send that stopped short of what it was given: a signal's doing when it
// was interrupted (EINTR, n < 0 here) or sent part on a blocking socket
// before the socket's send time limit ran out. Then the socket is given
// what is left of the limit for the send of the rest.
bool cutShortBySignal(int sock, long n, KwSocketWaitLimit& wait) {
    if (n == 0 || (n > 0 && KwSocketIsNonBlocking(sock))) return false;
    return wait.narrowToWhatIsLeft();
}

// All of data, over as many sends as signals cut it into. Anything else
// that ends a send early ends it all: the count sent, -1 on an error.
long sendThroughSignals(int sock, const char* data, size_t len) {
    KwSocketWaitLimit wait(sock, SO_SNDTIMEO);
    size_t sent = 0;
    for (;;) {
        long n = send(sock, data + sent, len - sent, MSG_NOSIGNAL);
        if (n < 0 && errno != EINTR) {
            // A full buffer or a send time limit that ran out: nothing more.
            bool wouldBlock = errno == EAGAIN || errno == EWOULDBLOCK;
            return wouldBlock ? static_cast<long>(sent) : -1;
        }
        if (n > 0) sent += static_cast<size_t>(n);
        if (sent == len || !cutShortBySignal(sock, n, wait)) return static_cast<long>(sent);
    }
}

}  // namespace

long KwSocketWrite(int sock, const void* data, unsigned len) {
    long n = sendThroughSignals(sock, static_cast<const char*>(data), len);
    kwSocketClearErrorFlag();
    if (n == static_cast<long>(len)) return n;
    kwSocketReportFailure();
    return n;
}

long KwSocketWriteUInt16(int sock, int value) {
    // High byte first: 258 goes out as 1, 2. Bits above the low 16 are dropped.
    const unsigned char bytes[2] = {static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
    return KwSocketWrite(sock, bytes, sizeof bytes);
}

void KwSocketWriteInt32(int sock, int value) {
    uint32_t bits = static_cast<uint32_t>(value);
    const unsigned char bytes[4] = {static_cast<unsigned char>(bits >> 24), static_cast<unsigned char>(bits >> 16),
                                    static_cast<unsigned char>(bits >> 8), static_cast<unsigned char>(bits)};
    KwSocketWrite(sock, bytes, sizeof bytes);
}

long KwSocketWriteByte(int sock, int value) {
    const unsigned char byte = static_cast<unsigned char>(value);
    return KwSocketWrite(sock, &byte, 1);
}

// Two sends: after a failed first one the second is not tried, so that its
// success cannot clear the error flag that the first one set.
long KwSocketWriteString(int sock, const char* text) {
    const size_t fullLength = std::strlen(text);
    if (fullLength > std::numeric_limits<unsigned>::max()) {
        // A write's count would drop the length's high bits.
        kwSocketClearErrorFlag();
        kwSocketReportFailure();
        return -1;
    }
    const unsigned length = static_cast<unsigned>(fullLength);
    long sent = KwSocketWrite(sock, text, length);
    if (sent != static_cast<long>(length)) return sent;
    long terminator = KwSocketWrite(sock, "", 1);
    // The count includes the terminator, so "abc" gives 4.
    return terminator < 0 ? -1 : sent + terminator;
}

void KwSocketWriteFloatText(int sock, float value) {
    char text[kwNumberTextSize];
    int length = KwFormatString(text, sizeof text, "%g", value);
    // Without its complete length in front, the text would be misread as the next item.
    if (KwSocketWriteUInt16(sock, length) != 2) return;
    KwSocketWrite(sock, text, static_cast<unsigned>(length));
}
