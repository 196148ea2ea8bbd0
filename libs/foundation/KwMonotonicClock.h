// Seconds on a clock that no change of the system time moves.
#pragma once

#include <time.h>

// From an arbitrary fixed point; only differences mean anything.
inline double kwMonotonicSeconds() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}
