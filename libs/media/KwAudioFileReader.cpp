/*
 * Opens an audio file through libaudiofile and hands out its frames as signed integers. A path is
 * first scanned for broadcast information, while a memory buffer is copied and served through a
 * read callback; both ways end in the same format query, which fixes the sample width that callers
 * see. The record is shared with libaudiofile as the callback's closure, so it and its memory copy
 * must outlast the open file. Errors from libaudiofile are collected just around the open calls.
 */
#include "KwAudioFileReader.h"

#include "KwAudioFileErrorCollector.h"
#include "KwMemoryFileCursor.h"
#include "KwOverclaimedRiffFile.h"

#include <Kw/files>
#include <Kw/messages>

#include <audiofile.h>

#include <cstring>

struct KwAudioFileReader_LocalData {
    int bytesPerSample = 0;
    int frameCount = 0;
    int channels = 0;
    double sampleRate = 0;
    bool hasBroadcastInfo = false;
    KwBroadcastWaveInfo broadcastInfo = {};
    // Belongs to libaudiofile once opened; this pointer is cleared, not freed, when the file goes.
    AFvirtualfile* virtualFile = nullptr;
    KwByteBuffer memory = {nullptr, nullptr};
    long readPosition = 0;
    AFfilehandle file = AF_NULL_FILEHANDLE;

    ~KwAudioFileReader_LocalData();
    bool open(const char* path, KwMessageChain* chain);
    bool openFromBuffer(const KwByteBuffer& data);
    void close();
    void _scanBroadcastWave(const char* path, KwMessageChain* chain);
    bool _queryFormat(KwMessageChain* chain);
    KwMemoryFileCursor cursor() { return KwMemoryFileCursor(memory, readPosition); }
};

namespace {

// All or nothing: a read that the rest of the copy cannot satisfy gives 0.
ssize_t readMemory(AFvirtualfile* vf, void* data, size_t n) {
    auto* reader = static_cast<KwAudioFileReader_LocalData*>(vf->closure);
    KwMemoryFileCursor at = reader->cursor();
    // The negative case is tested first, because cast to size_t it would look like a huge
    // remainder. With 10 bytes left, a request for 16 returns 0 and leaves the position alone.
    if (at.remaining() < 0 || n > static_cast<size_t>(at.remaining())) return 0;
    if (n > 0) std::memcpy(data, at.here(), n);
    reader->readPosition += static_cast<long>(n);
    return static_cast<ssize_t>(n);
}

}  // namespace

KwAudioFileReader_LocalData::~KwAudioFileReader_LocalData() {
    // The file closes before its bytes are freed, since libaudiofile may still reach them through
    // the callback.
    close();
    delete[] memory.begin;
}

bool KwAudioFileReader_LocalData::open(const char* path, KwMessageChain* chain) {
    if (!KwCheckReadable(path, chain)) return false;
    _scanBroadcastWave(path, chain);
    if (chain->hasError()) return false;
    {
        // The block ends the collector straight after the open, which restores the earlier handler
        // before the format is queried.
        KwAudioFileErrorCollector collect(chain);
        AFvirtualfile* overclaimed = KwOpenOverclaimedRiffFile(path);
        file = overclaimed ? afOpenVirtualFile(overclaimed, "r", AF_NULL_FILESETUP)
                           : afOpenFile(path, "r", AF_NULL_FILESETUP);
    }
    // Errors can be reported even when a handle comes back, and those fail the open too.
    if (file == AF_NULL_FILEHANDLE || chain->hasError()) {
        KwAddError(chain, "Unable to open audio sample file.");
        return false;
    }
    return _queryFormat(chain);
}

bool KwAudioFileReader_LocalData::openFromBuffer(const KwByteBuffer& data) {
    virtualFile = KwNewMemoryVirtualFile(this);
    virtualFile->read = readMemory;

    // Frees the copy from an earlier open, so the file using it must be closed by now.
    delete[] memory.begin;
    long size = data.end - data.begin;
    memory.begin = new char[size];
    memory.end = memory.begin + size;
    if (size > 0) std::memcpy(memory.begin, data.begin, size);
    readPosition = 0;
    {
        KwAudioFileErrorCollector collect(&kwGlobalMessages);
        file = afOpenVirtualFile(virtualFile, "r", AF_NULL_FILESETUP);
    }
    // Only the handle decides here: the global chain may hold older errors that have nothing to do
    // with this file.
    if (file == AF_NULL_FILEHANDLE) {
        // libaudiofile has released the virtual file with its failed open.
        virtualFile = nullptr;
        KwAddGlobalError("Unable to setup audio data for decoding.");
        return false;
    }
    return _queryFormat(&kwGlobalMessages);
}

// Harmless to repeat. The memory copy and the format values stay until the next open or the
// destructor.
void KwAudioFileReader_LocalData::close() {
    if (file == AF_NULL_FILEHANDLE) return;
    afCloseFile(file);
    file = AF_NULL_FILEHANDLE;
    // Closing a file opened on a virtual file releases that too.
    virtualFile = nullptr;
}

void KwAudioFileReader_LocalData::_scanBroadcastWave(const char* path, KwMessageChain* chain) {
    hasBroadcastInfo = false;
    // Scanned into a local, so a scan that finds nothing leaves the stored record as it was; the
    // flag alone tells whether it belongs to this file.
    KwBroadcastWaveInfo found;
    if (KwScanBroadcastWave(path, chain, &found)) {
        broadcastInfo = found;
        hasBroadcastInfo = true;
    }
}

bool KwAudioFileReader_LocalData::_queryFormat(KwMessageChain* chain) {
    sampleRate = afGetRate(file, AF_DEFAULT_TRACK);
    channels = afGetChannels(file, AF_DEFAULT_TRACK);
    int format = 0, width = 0;
    afGetSampleFormat(file, AF_DEFAULT_TRACK, &format, &width);
    // 24-bit samples are delivered in 32 bits, so such a file reports 4 bytes per sample. A 12-bit
    // file is refused, and the message names 12.
    bool widened = width == 24;
    if (widened) width = 32;
    bool supported = width == 8 || width == 16 || width == 32;
    // 24-bit, unsigned and floating-point data are all delivered as signed
    // integers of the (widened) width; other widths are refused untouched.
    if (supported && (widened || format != AF_SAMPFMT_TWOSCOMP)) {
        afSetVirtualSampleFormat(file, AF_DEFAULT_TRACK, AF_SAMPFMT_TWOSCOMP, width);
    }
    // Rate, channels and frame count are set even when the width is refused; bytesPerSample then
    // keeps its earlier value.
    frameCount = static_cast<int>(afGetFrameCount(file, AF_DEFAULT_TRACK));
    if (!supported) {
        KwAddError(chain, "Unsupported sample width (%d bits).", width);
        KwAddError(chain, "Unable to read audio sample file.");
        return false;
    }
    bytesPerSample = width / 8;
    return true;
}

KwAudioFileReader::KwAudioFileReader() : _data(new KwAudioFileReader_LocalData) {}

KwAudioFileReader::~KwAudioFileReader() { delete _data; }

bool KwAudioFileReader::open(const char* path, KwMessageChain* chain) { return _data->open(path, chain); }

bool KwAudioFileReader::openFromBuffer(const KwByteBuffer& data) { return _data->openFromBuffer(data); }

bool KwAudioFileReader::isOpen() const { return _data->file != AF_NULL_FILEHANDLE; }

void KwAudioFileReader::close() { _data->close(); }

bool KwAudioFileReader::hasBroadcastInfo() const { return _data->hasBroadcastInfo; }

void KwAudioFileReader::getBroadcastInfo(KwBroadcastWaveInfo* out) const { *out = _data->broadcastInfo; }

int KwAudioFileReader::frameCount() const { return _data->frameCount; }

int KwAudioFileReader::bytesPerSample() const { return _data->bytesPerSample; }

int KwAudioFileReader::channels() const { return _data->channels; }

int KwAudioFileReader::sampleRate() const { return static_cast<int>(_data->sampleRate); }

long KwAudioFileReader::readFrames(void* buffer, unsigned count) {
    if (!isOpen() || count == 0) return 0;
    // afReadFrames takes an int, so a larger count is capped instead of turning negative.
    int frames = count > 0x7fffffffu ? 0x7fffffff : static_cast<int>(count);
    return afReadFrames(_data->file, AF_DEFAULT_TRACK, buffer, frames);
}
