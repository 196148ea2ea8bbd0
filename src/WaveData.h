// Finding the sample data inside a WAVE file held in memory.
#pragma once

#include <Kw/bytebuffer>

// The start of the "data" chunk's bytes and, in *length, how many of them
// the buffer really holds; null when the buffer is no RIFF/WAVE file or has
// no "data" chunk.
const char* KwWaveDataStart(const KwByteBuffer& wave, long* length);
