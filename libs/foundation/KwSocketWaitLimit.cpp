#include "KwSocketWaitLimit.h"

#include "KwMonotonicClock.h"

#include <sys/socket.h>

#include <cmath>

namespace {

double seconds(const struct timeval& time) { return time.tv_sec + time.tv_usec / 1e6; }

// A positive time as the socket holds it: {0, 0} would mean no limit.
struct timeval positiveTime(double seconds) {
    struct timeval time;
    time.tv_sec = static_cast<time_t>(std::floor(seconds));
    time.tv_usec = static_cast<suseconds_t>((seconds - std::floor(seconds)) * 1e6);
    if (time.tv_sec == 0 && time.tv_usec == 0) time.tv_usec = 1;
    return time;
}

}  // namespace

KwSocketWaitLimit::KwSocketWaitLimit(int sock, int option)
    : _sock(sock), _option(option), _startedAt(kwMonotonicSeconds()), _limit{0, 0} {}

KwSocketWaitLimit::~KwSocketWaitLimit() {
    if (_narrowed) setLimit(_limit);
}

void KwSocketWaitLimit::restart() {
    if (_narrowed && setLimit(_limit)) _narrowed = false;
    _startedAt = kwMonotonicSeconds();
}

bool KwSocketWaitLimit::narrowToWhatIsLeft() {
    if (!_limitRead && !readLimit()) return false;
    if (_limit.tv_sec == 0 && _limit.tv_usec == 0) return true;
    double left = seconds(_limit) - (kwMonotonicSeconds() - _startedAt);
    if (left <= 0) return false;
    _narrowed = true;
    // A limit that cannot be narrowed would let the wait start anew.
    return setLimit(positiveTime(left));
}

bool KwSocketWaitLimit::readLimit() {
    socklen_t size = sizeof _limit;
    _limitRead = getsockopt(_sock, SOL_SOCKET, _option, &_limit, &size) == 0;
    return _limitRead;
}

bool KwSocketWaitLimit::setLimit(const struct timeval& limit) {
    return setsockopt(_sock, SOL_SOCKET, _option, &limit, sizeof limit) == 0;
}
