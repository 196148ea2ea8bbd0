// Builds RIFF/WAVE files byte by byte for the audio tests, so the reader and
// the "bext" walk are checked against files our own writer did not make.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wavetest {

inline std::string le32(uint32_t v) {
    return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

inline std::string le16(uint16_t v) { return std::string{char(v), char(v >> 8)}; }

// One chunk: id, little-endian size, body (no pad byte is added).
inline std::string chunk(const std::string& id, const std::string& body) {
    return id + le32(static_cast<uint32_t>(body.size())) + body;
}

// A chunk whose size field says something other than its body's length.
inline std::string chunkDeclaring(const std::string& id, uint32_t size, const std::string& body) {
    return id + le32(size) + body;
}

// "RIFF" + size (4 + the chunks' bytes, unless given) + "WAVE" + chunks.
inline std::string riffWave(const std::string& chunks) {
    return "RIFF" + le32(static_cast<uint32_t>(4 + chunks.size())) + "WAVE" + chunks;
}

inline std::string riffDeclaring(uint32_t size, const std::string& form, const std::string& chunks) {
    return "RIFF" + le32(size) + form + chunks;
}

// A PCM (format 1) or IEEE float (format 3) "fmt " chunk.
inline std::string fmtChunk(int channels, int rate, int bits, int formatTag = 1) {
    int blockAlign = channels * ((bits + 7) / 8);
    return chunk("fmt ", le16(uint16_t(formatTag)) + le16(uint16_t(channels)) + le32(uint32_t(rate)) +
                             le32(uint32_t(rate * blockAlign)) + le16(uint16_t(blockAlign)) +
                             le16(uint16_t(bits)));
}

// Samples as stored: little-endian, `bytes` wide (8-bit values as given, so
// pass them unsigned).
inline std::string samples(const std::vector<int64_t>& values, int bytes) {
    std::string out;
    for (int64_t v : values) {
        for (int i = 0; i < bytes; ++i) out += char((static_cast<uint64_t>(v) >> (8 * i)) & 0xff);
    }
    return out;
}

inline std::string pcmWave(int channels, int rate, int bits, const std::vector<int64_t>& values) {
    return riffWave(fmtChunk(channels, rate, bits) + chunk("data", samples(values, (bits + 7) / 8)));
}

// A "bext" body: the fixed fields at their offsets, then the coding history.
struct BextFields {
    std::string description, originator, originatorReference, originationDate, originationTime;
    uint32_t timeReferenceLow = 0, timeReferenceHigh = 0;
    uint16_t version = 0;
    std::string umid, codingHistory;
};

inline std::string padded(const std::string& text, size_t size) {
    std::string out = text.substr(0, size);
    out.resize(size, '\0');
    return out;
}

inline std::string bextBody(const BextFields& f) {
    return padded(f.description, 256) + padded(f.originator, 32) + padded(f.originatorReference, 32) +
           padded(f.originationDate, 10) + padded(f.originationTime, 8) + le32(f.timeReferenceLow) +
           le32(f.timeReferenceHigh) + le16(f.version) + padded(f.umid, 64) + std::string(190, '\0') +
           f.codingHistory;
}

}  // namespace wavetest
