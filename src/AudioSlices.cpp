/*
 * Rounds rate × k / fps up by negating, flooring and negating again.
 */
#include "AudioSlices.h"

#include <cmath>

int audioSliceStart(int rate, float fps, long long k) {
    float samples = static_cast<float>(static_cast<long long>(rate) * k);
    float q = samples / fps;
    return static_cast<int>(-std::floor(-static_cast<double>(q)));
}
