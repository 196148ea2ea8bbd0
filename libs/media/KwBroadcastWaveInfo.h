// KwBroadcastWaveInfo: the Broadcast Wave "bext" chunk of a WAVE file as kept
// in memory, and the walk over a file's RIFF chunks that finds it. Text
// fields hold the file's bytes as stored: a text that fills its field has no
// terminating NUL. The record is plain and copied byte for byte.
#pragma once

#include <cstdint>

class KwMessageChain;

struct KwBroadcastWaveInfo {
    char description[256];
    char originator[32];
    char originatorReference[32];
    char originationDate[10];
    char originationTime[8];
    uint32_t timeReferenceLow;   // the time reference is the 64-bit sample count
    uint32_t timeReferenceHigh;  // high * 2^32 + low
    uint16_t version;
    unsigned char umid[64];
    unsigned char reserved[190];
    int32_t codingHistoryLength;  // bytes of the first coding-history line, CR included
    char codingHistory[2048];

    // Replaces the whole record by a chunk body of `size` bytes; a body
    // shorter than the fixed fields reads as if padded with zero bytes.
    void setFromChunkBody(const unsigned char* body, long size);

    // The packed timecode (at fps rounded to an integer) of the time
    // reference plus `seconds`, the reference counted at sampleRate; false for
    // negative seconds, a rate below 1 or a time beyond the frame count range.
    bool timecodeAt(int* packedOut, int sampleRate, bool dropFrame, float seconds, float fps) const;
    // Moves the time reference by a signed number of samples.
    void advanceTimeReference(int samples);
};

// Walks the RIFF chunks of the file at path up to the first complete "bext"
// chunk, which then fills *info; true only then. Files that are not RIFF pass
// silently; a broken RIFF/WAVE header pushes an error, a chunk cut short a
// warning, onto chain. The file is read front to back and never seeked.
bool KwScanBroadcastWave(const char* path, KwMessageChain* chain, KwBroadcastWaveInfo* info);
