#include "KwPixelAllocator.h"

uint32_t* KwNewPixelBuffer(int count, void*) {
    // A negative count makes the new-expression throw, as exhaustion would.
    return new uint32_t[count];
}
