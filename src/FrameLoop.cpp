#include "FrameLoop.h"

#include <cstdio>

int runFrameLoop(const RunSettings&) {
    std::fputs("Writing movies is not built yet.\n", stderr);
    return 1;
}
