// The 16-bit scale on which the audio code weighs and adds samples of every
// width: a 1-byte sample counts 256 times its value, a 2-byte one as it is,
// a 4-byte one its value divided by 65536, truncated toward zero.
#pragma once

#include <cstdint>
#include <cstring>

// A signed sample of that width (1, 2 or 4 bytes, host order) on the 16-bit
// scale; any other width gives 0.
inline int KwSampleOnSixteenBits(const void* at, int bytesPerSample) {
    switch (bytesPerSample) {
    case 1: return *static_cast<const int8_t*>(at) * 256;
    case 2: {
        int16_t value;
        std::memcpy(&value, at, sizeof value);
        return value;
    }
    case 4: {
        int32_t value;
        std::memcpy(&value, at, sizeof value);
        return value / 65536;
    }
    default: return 0;
    }
}

// The reverse: a value on the 16-bit scale stored as a signed sample of
// that width (host order); values beyond the 16-bit range keep their low
// bits, any other width stores nothing.
inline void KwStoreOnSixteenBits(void* at, int bytesPerSample, int value) {
    switch (bytesPerSample) {
    case 1: *static_cast<unsigned char*>(at) = static_cast<unsigned char>(value / 256); break;
    case 2: {
        uint16_t bits = static_cast<uint16_t>(value);
        std::memcpy(at, &bits, sizeof bits);
        break;
    }
    case 4: {
        uint32_t bits = static_cast<uint32_t>(value) << 16;
        std::memcpy(at, &bits, sizeof bits);
        break;
    }
    }
}
