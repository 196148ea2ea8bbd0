// KwAudioFileReader: reads an audio file through libaudiofile, from a path
// or from a copy of a file held in memory, and delivers its frames as signed
// interleaved samples of 1, 2 or 4 bytes in host byte order (8-bit files read
// signed, 24-bit files as 4 bytes). A WAVE file's Broadcast Wave "bext" chunk
// is kept. The handle owns its record, the libaudiofile file and the memory
// copy; one open per reader, or close before opening again.
#pragma once

#include "KwBroadcastWaveInfo.h"

#include <Kw/bytebuffer>

class KwMessageChain;
struct KwAudioFileReader_LocalData;

class KwAudioFileReader {
public:
    KwAudioFileReader();
    ~KwAudioFileReader();
    KwAudioFileReader(const KwAudioFileReader&) = delete;
    KwAudioFileReader& operator=(const KwAudioFileReader&) = delete;

    // Messages go onto chain; a chain that already holds an error makes the
    // open fail. After an unsupported sample width the file stays open.
    bool open(const char* path, KwMessageChain* chain);
    // Copies data first (the caller keeps its buffer); messages go onto
    // kwGlobalMessages. Leaves the broadcast information of the last path.
    bool openFromBuffer(const KwByteBuffer& data);
    bool isOpen() const;
    void close();

    bool hasBroadcastInfo() const;
    // Copies the whole record, also when there is no broadcast information.
    void getBroadcastInfo(KwBroadcastWaveInfo* out) const;
    int frameCount() const;
    int bytesPerSample() const;  // 1, 2 or 4
    int channels() const;
    int sampleRate() const;      // truncated toward zero

    // Reads on from where the last read ended; buffer holds count * channels
    // * bytesPerSample bytes. Fewer frames than count at the end of the file,
    // 0 after it or when no file is open.
    long readFrames(void* buffer, unsigned count);

private:
    KwAudioFileReader_LocalData* _data;
};
