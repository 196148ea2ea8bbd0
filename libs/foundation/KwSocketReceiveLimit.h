// A socket's receive time limit changed for a while and then put back.
#pragma once

#include <sys/time.h>

// Sets the limit for the life of the object, then restores the previous
// one exactly (as the system held it, not through a float).
class KwScopedReceiveLimit {
public:
    KwScopedReceiveLimit(int sock, float seconds);
    ~KwScopedReceiveLimit();
    KwScopedReceiveLimit(const KwScopedReceiveLimit&) = delete;
    KwScopedReceiveLimit& operator=(const KwScopedReceiveLimit&) = delete;

    // False when the new limit was refused (and reported); nothing changed.
    bool isSet() const { return _set; }

private:
    int _sock;
    struct timeval _previous;
    bool _set;
};
