// A socket's time limit for one direction (SO_RCVTIMEO or SO_SNDTIMEO)
// counted down over the calls of one wait: after a signal cut a call short,
// the next one waits only what is left, so that signals that come more often
// than the limit cannot keep the wait going for ever.
#pragma once

#include <sys/time.h>

class KwSocketWaitLimit {
public:
    // The wait starts now, under the limit the socket holds for option.
    KwSocketWaitLimit(int sock, int option);
    // Puts back the socket's own limit when a call was given less.
    ~KwSocketWaitLimit();
    KwSocketWaitLimit(const KwSocketWaitLimit&) = delete;
    KwSocketWaitLimit& operator=(const KwSocketWaitLimit&) = delete;

    // A new wait of the whole limit starts now.
    void restart();
    // Before the call after an interrupted one: gives the socket what is
    // left of the wait as its limit; false when nothing is left. A socket
    // without a limit never runs out.
    bool narrowToWhatIsLeft();

private:
    bool readLimit();
    bool setLimit(const struct timeval& limit);

    int _sock;
    int _option;
    double _startedAt;
    struct timeval _limit;  // the socket's own, read at the first interruption
    bool _limitRead = false;
    bool _narrowed = false;
};
