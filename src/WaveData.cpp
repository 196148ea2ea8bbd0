/*
 * Walks the chunks of an in-memory WAVE file until it meets "data".
 */
#include "WaveData.h"

#include <cstdint>
#include <cstring>

namespace {

uint32_t littleEndian32(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    // Unsigned bytes avoid sign extension; the top one is widened first because shifting it as int
    // could overflow.
    return b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
}

}  // namespace

const char* KwWaveDataStart(const KwByteBuffer& wave, long* length) {
    const long kChunkHeader = 8;
    long size = wave.begin ? wave.size() : 0;
    if (size < 12 || std::memcmp(wave.begin, "RIFF", 4) != 0 || std::memcmp(wave.begin + 8, "WAVE", 4) != 0)
        return nullptr;
    for (long at = 12; at + kChunkHeader <= size;) {
        long body = at + kChunkHeader;
        long declared = littleEndian32(wave.begin + at + 4);
        if (std::memcmp(wave.begin + at, "data", 4) == 0) {
            *length = declared < size - body ? declared : size - body;
            return wave.begin + body;
        }
        // A "fmt " chunk at 12 with 16 bytes has its body at 20, so the next chunk starts at 36.
        at = body + declared + (declared & 1);  // chunks are padded to even sizes
    }
    return nullptr;
}
