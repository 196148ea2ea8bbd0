#include <Kw/socket>

#include <Kw/env>

#include "KwSocketErrorState.h"
#include "KwSocketNumberText.h"
#include "KwSocketReceiveLimit.h"
#include "KwSocketWaitLimit.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

namespace {

const int kSkipPiece = 1024;

bool nothingThereYet(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

// A signal of the caller's own (a receive time limit keeps the system from
// restarting recv after any handler) must not lose the bytes read so far;
// only the read's own alarm ends it.
bool interruptedByOtherSignal(int error) { return error == EINTR && !kwSocketAlarmFired(); }

// One recv under the read's time limit. A signal does not start its wait
// anew: the recv is retried with what is left of the limit, and when
// nothing is left it ends as the limit's own time-out does (EAGAIN).
long receiveWithin(int sock, char* buf, size_t size, KwSocketWaitLimit& wait) {
    for (;;) {
        long n = recv(sock, buf, size, 0);
        if (n >= 0 || !interruptedByOtherSignal(errno)) return n;
        if (!wait.narrowToWhatIsLeft()) {
            errno = EAGAIN;
            return -1;
        }
    }
}

int failedRead() {
    kwSocketReportFailure();
    return -1;
}

// Exactly len bytes, or false with the error flag set: a closed peer that
// leaves the bytes short counts as a failure here.
bool readAll(int sock, void* buf, int len) {
    int count = KwSocketReadExact(sock, buf, len);
    if (count == len) return true;
    if (count >= 0) KwSocketSetErrorFlag();
    return false;
}

}  // namespace

int KwSocketReadFully(int sock, void* buf, int len) {
    kwSocketClearErrorFlag();
    if (len <= 0) return 0;
    char* bytes = static_cast<char*>(buf);
    int count = 0;
    while (count < len) {
        long n = recv(sock, bytes + count, static_cast<size_t>(len - count), 0);
        if (n == 0) return count;
        if (n < 0) {
            if (interruptedByOtherSignal(errno)) continue;
            // A receive time limit that ran out, or a non-blocking socket
            // with nothing yet: wait a tick and go on.
            if (!nothingThereYet(errno)) return failedRead();
            KwSleepTicks(1);
            n = 0;
        }
        if (kwSocketAlarmFired()) return failedRead();
        count += static_cast<int>(n);
    }
    return count;
}

int KwSocketReadExact(int sock, void* buf, int len) {
    if (KwSocketReadAlarm(nullptr) != 0) return KwSocketReadFullyWithAlarm(sock, buf, len);
    return KwSocketReadFully(sock, buf, len);
}

int KwSocketReadFullyWithTimeout(int sock, void* buf, int len, int* timedOut, float seconds) {
    if (timedOut) *timedOut = 0;
    KwScopedReceiveLimit limit(sock, seconds);
    kwSocketClearErrorFlag();
    if (!limit.isSet()) return failedRead();
    KwSocketWaitLimit wait(sock, SO_RCVTIMEO);
    char* bytes = static_cast<char*>(buf);
    int count = 0;
    bool receiveFailed = false;
    while (count < len) {
        long n = receiveWithin(sock, bytes + count, static_cast<size_t>(len - count), wait);
        if (n > 0) {
            count += static_cast<int>(n);
            wait.restart();  // the limit holds for each wait for more bytes
            continue;
        }
        if (n < 0) {
            receiveFailed = true;
            if (nothingThereYet(errno)) {
                if (timedOut) *timedOut = 1;
            } else {
                kwSocketReportFailure();
            }
        }
        break;
    }
    return receiveFailed && count == 0 ? -1 : count;
}

void KwSocketSkip(int sock, int n) {
    char piece[kSkipPiece];
    while (n > 0) {
        int size = n < kSkipPiece ? n : kSkipPiece;
        if (!readAll(sock, piece, size)) return;
        n -= size;
    }
}

int KwSocketReadUInt16(int sock) {
    unsigned char bytes[2];
    if (!readAll(sock, bytes, sizeof bytes)) return -1;
    return bytes[0] << 8 | bytes[1];
}

int KwSocketReadInt32(int sock) {
    unsigned char bytes[4];
    if (!readAll(sock, bytes, sizeof bytes)) return -1;
    uint32_t value = static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
                     static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
    return static_cast<int32_t>(value);
}

int KwSocketReadByte(int sock) {
    unsigned char byte;
    if (!readAll(sock, &byte, 1)) return -1;
    return byte;
}

char* KwSocketReadString(int sock, char* buf, int maxLen) {
    for (int i = 0; i < maxLen; ++i) {
        if (!readAll(sock, buf + i, 1)) return nullptr;
        if (buf[i] == '\0') break;
    }
    return buf;
}

float KwSocketReadFloatText(int sock) {
    int length = KwSocketReadUInt16(sock);
    if (length < 0) return -1;
    char text[kwNumberTextSize];
    int kept = length < kwNumberTextSize ? length : kwNumberTextSize - 1;
    if (!readAll(sock, text, kept)) return -1;
    text[kept] = '\0';
    if (kept < length) {
        // No writer sends more; drop the rest so the next item reads right.
        KwSocketSkip(sock, length - kept);
        KwSocketSetErrorFlag();
        return -1;
    }
    float value;
    if (std::sscanf(text, "%f", &value) != 1) {
        KwSocketSetErrorFlag();
        return -1;
    }
    return value;
}
