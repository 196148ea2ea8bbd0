/*
 * Finds the "bext" chunk of a WAVE file, decodes it into a record and computes timecodes from its
 * time reference. KwScanBroadcastWave walks the chunks in file order, draining the bodies it
 * doesn't need, and hands the first complete "bext" body to setFromChunkBody. That fills the
 * record which timecodeAt and advanceTimeReference then work on. Each read goes through readUpTo,
 * whose byte count is how the walk notices the end of the file.
 */
#include "KwBroadcastWaveInfo.h"

#include <Kw/messages>
#include <Kw/str>
#include <Kw/timecode>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// The sum of the fields before the coding history: 256 + 32 + 32 + 10 + 8 + 4 + 4 + 2 + 64 + 190 =
// 602. The offsets in setFromChunkBody follow the same order.
const long kFixedFieldBytes = 602;
const long kCodingHistoryBytes = 2048;
const long kDiscardPiece = 65536;

uint32_t littleEndian32(const unsigned char* b) {
    // Each byte is widened to unsigned before its shift; as a signed int, a top byte of 128 or
    // more would be shifted into the sign.
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

uint16_t littleEndian16(const unsigned char* b) { return uint16_t(b[0] | b[1] << 8); }

long readUpTo(std::ifstream& in, void* buffer, long count) {
    in.read(static_cast<char*>(buffer), count);
    // After a short read the stream is in a failed state, so later calls give 0.
    return static_cast<long>(in.gcount());
}

// Reads count bytes, keeping the first min(count, keepSize) in keep and
// dropping the rest in pieces, so a declared size never decides an
// allocation. The result is the number of bytes the file really had.
long long readBody(std::ifstream& in, long long count, unsigned char* keep, long keepSize) {
    long kept = readUpTo(in, keep, static_cast<long>(std::min<long long>(count, keepSize)));
    long long total = kept;
    // Fewer bytes than asked for means that the file has ended, so the discard loop is not
    // entered.
    if (kept < std::min<long long>(count, keepSize)) return total;
    char scratch[kDiscardPiece];
    while (total < count) {
        long got = readUpTo(in, scratch, static_cast<long>(std::min<long long>(count - total, kDiscardPiece)));
        // Without this exit a file shorter than its declared size would keep the loop running
        // forever.
        if (got == 0) break;
        total += got;
    }
    return total;
}

// id is four raw bytes with no terminating NUL, so it is compared and copied by length.
void warnIncomplete(KwMessageChain* chain, const char* path, const char* id) {
    std::string text = std::string("File ") + path;
    if (std::memcmp(id, "bext", 4) == 0) {
        text += " contains an incomplete 'bext' section.  Timecode will not be available.";
    } else if (std::isprint(static_cast<unsigned char>(id[0]))) {
        text += " contains an incomplete '" + std::string(id, 4) + "' chunk, ignoring.";
    } else {
        text += " contains an incomplete chunk, ignoring.";
    }
    KwAddWarningStr(chain, KwStr(text.c_str()));
}

void readError(KwMessageChain* chain) { KwAddError(chain, "Error reading file."); }

}  // namespace

void KwBroadcastWaveInfo::setFromChunkBody(const unsigned char* body, long size) {
    std::memset(this, 0, sizeof *this);
    // Copying into a zeroed block of full size lets the fields below be read at their offsets
    // without testing size for each one.
    unsigned char fixed[kFixedFieldBytes] = {};
    std::memcpy(fixed, body, std::min(size, kFixedFieldBytes));
    std::memcpy(description, fixed + 0, sizeof description);
    std::memcpy(originator, fixed + 256, sizeof originator);
    std::memcpy(originatorReference, fixed + 288, sizeof originatorReference);
    std::memcpy(originationDate, fixed + 320, sizeof originationDate);
    std::memcpy(originationTime, fixed + 330, sizeof originationTime);
    timeReferenceLow = littleEndian32(fixed + 338);
    timeReferenceHigh = littleEndian32(fixed + 342);
    version = littleEndian16(fixed + 346);
    std::memcpy(umid, fixed + 348, sizeof umid);
    std::memcpy(reserved, fixed + 412, sizeof reserved);

    // Only the first line survives: the copy ends at an LF right after a CR,
    // which is stored but not counted.
    long available = std::min(std::max(size - kFixedFieldBytes, 0L), kCodingHistoryBytes);
    const unsigned char* history = body + kFixedFieldBytes;
    codingHistoryLength = static_cast<int32_t>(available);
    for (long i = 0; i < available; ++i) {
        codingHistory[i] = static_cast<char>(history[i]);
        // For "A=PCM" followed by CR LF, the LF is at index 6: seven bytes are stored and the
        // length becomes 6. An LF without a CR before it does not end the line.
        if (history[i] == '\n' && i > 0 && history[i - 1] == '\r') {
            codingHistoryLength = static_cast<int32_t>(i);
            break;
        }
    }
}

bool KwBroadcastWaveInfo::timecodeAt(int* packedOut, int sampleRate, bool dropFrame, float seconds,
                                     float fps) const {
    if (seconds < 0) return false;
    // The rounded rate only numbers the timecode, while the frames are counted with the exact fps:
    // 29.97 gives rate 30.
    int rate = static_cast<int>(std::floor(fps + 0.5));
    if (sampleRate < 1 || rate < 1) return false;
    double reference = double(timeReferenceHigh) * 4294967296.0 + double(timeReferenceLow);
    // A reference of 172800000 samples at 48000 is 3600 seconds; with seconds 1 and fps 25 this
    // gives frame 90025.
    double frames = std::floor((reference / sampleRate + seconds) * fps);
    // Written as a negated range test so that NaN is refused too, before the cast to int.
    if (!(frames >= -2147483648.0 && frames <= 2147483647.0)) return false;
    KwTimecode tc = {};
    tc.rate = rate;
    tc.setFromFrames(static_cast<int>(frames), rate, dropFrame);
    unsigned packed = 0;
    tc.pack(&packed);
    *packedOut = static_cast<int>(packed);
    return true;
}

void KwBroadcastWaveInfo::advanceTimeReference(int samples) {
    if (samples == 0) return;
    uint64_t reference = uint64_t(timeReferenceHigh) << 32 | timeReferenceLow;
    // A negative count is sign-extended, so the unsigned addition subtracts, with the borrow
    // carried between the halves: high 1, low 0 moved by -1 becomes high 0, low 4294967295.
    reference += static_cast<uint64_t>(static_cast<int64_t>(samples));
    timeReferenceLow = static_cast<uint32_t>(reference);
    timeReferenceHigh = static_cast<uint32_t>(reference >> 32);
}

// *info is written only on the path that returns true; after false it still holds what the caller
// had in it.
bool KwScanBroadcastWave(const char* path, KwMessageChain* chain, KwBroadcastWaveInfo* info) {
    std::ifstream in(path, std::ios::in | std::ios::binary);
    if (!in.is_open()) {
        KwAddErrorStr(chain, KwStr((std::string("Unable to open \"") + path + "\".").c_str()));
        return false;
    }
    unsigned char header[4];
    if (readUpTo(in, header, 4) < 4 || std::memcmp(header, "RIFF", 4) != 0) return false;
    if (readUpTo(in, header, 4) < 4) {
        readError(chain);
        return false;
    }
    // Sizes are unsigned 32-bit and summed in 64 bits: nothing wraps negative.
    long long body = static_cast<long long>(littleEndian32(header)) - 4;
    if (readUpTo(in, header, 4) < 4 || std::memcmp(header, "WAVE", 4) != 0) {
        KwAddError(chain, "File is not a valid BWF file.");
        return false;
    }
    if (body <= 3) return false;

    long long consumed = 0;
    for (;;) {
        char id[4];
        long idBytes = readUpTo(in, id, 4);
        // Ending exactly between two chunks is a silent "not found"; ending inside a chunk's id or
        // size is a read error.
        if (idBytes == 0) return false;
        if (idBytes < 4 || readUpTo(in, header, 4) < 4) {
            readError(chain);
            return false;
        }
        long long size = littleEndian32(header);
        // A "DGDA" chunk is taken to fill one byte more than its size field says; without this the
        // next id would be read one byte early.
        if (std::memcmp(id, "DGDA", 4) == 0) size += 1;
        consumed += size + 8;
        if (size > 0) {
            bool isBext = std::memcmp(id, "bext", 4) == 0;
            unsigned char kept[kFixedFieldBytes + kCodingHistoryBytes];
            long keepSize = isBext ? sizeof kept : 0;
            // A "bext" body longer than the kept part is still read to its end, so a cut beyond
            // the kept bytes is noticed as well.
            if (readBody(in, size, kept, keepSize) < size) {
                warnIncomplete(chain, path, id);
                return false;
            }
            if (isBext) {
                info->setFromChunkBody(kept, static_cast<long>(std::min<long long>(size, keepSize)));
                return true;
            }
        }
        // Stops once at most 3 bytes of the RIFF body are left, too few for another id. With body
        // 40, one chunk of size 28 makes consumed 36, and the 4 bytes left let the walk go on.
        if (body <= consumed + 3) return false;
    }
}
