// KwAudioFileWriter: writes interleaved signed frames of 1, 2 or 4 bytes
// through libaudiofile, either to a file on disk (WAVE or AIFF by the
// extension) or as a WAVE file into a caller's KwByteBuffer. 8-bit frames are
// given signed and stored unsigned, as both formats require. The handle owns
// its record and the libaudiofile file, never the target buffer.
#pragma once

#include <Kw/bytebuffer>

#include <audiofile.h>

struct KwAudioFileWriter_LocalData;

class KwAudioFileWriter {
public:
    KwAudioFileWriter();
    // Closes an open file, which may push "Error closing file.".
    ~KwAudioFileWriter();
    KwAudioFileWriter(const KwAudioFileWriter&) = delete;
    KwAudioFileWriter& operator=(const KwAudioFileWriter&) = delete;

    // ".wav" or ".aiff" in any case; failures go onto kwGlobalMessages.
    bool create(const char* path, int sampleRate, int bytesPerSample, int channels);
    // Writing starts at target's first byte; target holds the finished file
    // only after close or destruction. Its sample data begins at byte 44 (the
    // RIFF, "fmt " and "data" headers) for every width and channel count.
    bool createInMemory(KwByteBuffer* target, int sampleRate, int bytesPerSample, int channels);
    bool isOpen() const;

    long writeFrames(const void* frames, unsigned count);
    // Brings the file's header up to date; libaudiofile's result.
    int sync();
    // False, with "Error closing file." on kwGlobalMessages, when the close
    // fails or no file was open.
    bool close();

private:
    KwAudioFileWriter_LocalData* _data;
};

// A libaudiofile set-up for one track of that format, rate, width and channel
// count (8-bit stored unsigned); free it with afFreeFileSetup after the open.
AFfilesetup KwMakeAudioFileSetup(int fileFormat, int sampleRate, int bytesPerSample, int channels);
