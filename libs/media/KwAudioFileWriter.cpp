/*
 * Creates WAVE or AIFF files on disk, or a WAVE file inside a caller's byte buffer, through
 * libaudiofile. Both ways build a setup, open a handle, free the setup and finish in one shared
 * step that records the handle or reports the failure. For memory files libaudiofile calls back
 * into the record, which tracks the write position and grows the buffer. Frames can be written
 * once a create call succeeds, and closing completes the file, so its result matters as much as
 * that of the writes.
 */
#include "KwAudioFileWriter.h"

#include "KwMemoryFileCursor.h"

#include <Kw/files>
#include <Kw/messages>
#include <Kw/str>

#include <cstring>

struct KwAudioFileWriter_LocalData {
    AFfilehandle file = AF_NULL_FILEHANDLE;
    AFvirtualfile* virtualFile = nullptr;
    // Owned by the caller; it must live until close(), because libaudiofile may still write to it
    // while closing.
    KwByteBuffer* target = nullptr;
    long writePosition = 0;
    int bytesPerSample = 0;
    int channels = 0;

    bool create(const char* path, int sampleRate, int bytesPerSample, int channels);
    bool createInMemory(KwByteBuffer* target, int sampleRate, int bytesPerSample, int channels);
    bool close();
    bool _opened(AFfilehandle handle, int bytesPerSample, int channels);
    KwMemoryFileCursor cursor() { return KwMemoryFileCursor(*target, writePosition); }
};

namespace {

// In-memory files stay below 2^31 bytes.
const long kMaxFileBytes = 0x7fffffffL;

// Grows the target to exactly what the write needs, keeping its contents;
// a write before the end overwrites in place.
ssize_t writeMemory(AFvirtualfile* vf, const void* data, size_t n) {
    auto* w = static_cast<KwAudioFileWriter_LocalData*>(vf->closure);
    if (n == 0) return 0;
    // Subtracting from the limit avoids the overflow that adding n to the position could cause. A
    // refused write changes nothing.
    if (n > static_cast<size_t>(kMaxFileBytes - w->writePosition)) return -1;
    long needed = w->writePosition + static_cast<long>(n);
    long size = w->target->end - w->target->begin;
    // With 44 bytes held, 100 more at position 44 need 144, so the buffer grows by 100. Rewriting
    // 4 bytes at position 4 needs only 8 and grows nothing.
    if (needed > size) {
        char* end = w->target->end;
        w->target->grow(&end, static_cast<unsigned>(needed - size));
    }
    // The start of the buffer is read after any growth, so no address taken before it is used.
    std::memcpy(w->target->begin + w->writePosition, data, n);
    w->writePosition = needed;
    return static_cast<ssize_t>(n);
}

// "wav" or "aiff" compared whole and ignoring case; 0 for anything else.
int fileFormatForExtension(const KwStr& ext) {
    if (ext.isNull()) return 0;
    if (ext.compareNoCase("wav") == 0) return AF_FILE_WAVE;
    if (ext.compareNoCase("aiff") == 0) return AF_FILE_AIFF;
    return 0;
}

}  // namespace

// The caller owns the returned setup and frees it with afFreeFileSetup once the file is open.
AFfilesetup KwMakeAudioFileSetup(int fileFormat, int sampleRate, int bytesPerSample, int channels) {
    AFfilesetup setup = afNewFileSetup();
    afInitRate(setup, AF_DEFAULT_TRACK, static_cast<double>(sampleRate));
    afInitFileFormat(setup, fileFormat);
    // WAVE stores 8-bit samples unsigned; AIFF stores every width signed,
    // and libaudiofile refuses unsigned AIFF.
    bool storedUnsigned = bytesPerSample == 1 && fileFormat != AF_FILE_AIFF;
    afInitSampleFormat(setup, AF_DEFAULT_TRACK, storedUnsigned ? AF_SAMPFMT_UNSIGNED : AF_SAMPFMT_TWOSCOMP,
                       bytesPerSample * 8);
    afInitChannels(setup, AF_DEFAULT_TRACK, channels);
    return setup;
}

bool KwAudioFileWriter_LocalData::create(const char* path, int sampleRate, int width, int count) {
    KwStr ext;
    KwSplitPath(path, nullptr, nullptr, &ext);
    int format = fileFormatForExtension(ext);
    // Refused before anything is opened, so an existing file at that path is left untouched.
    if (format == 0) {
        KwAddGlobalErrorStr(ext.isNull() ? KwStr("Unknown file format: .")
                                         : KwStr("Unknown file format: .") + ext);
        return false;
    }
    AFfilesetup setup = KwMakeAudioFileSetup(format, sampleRate, width, count);
    AFfilehandle handle = afOpenFile(path, "w", setup);
    // The setup is needed only for the open, so it is freed whether or not that worked.
    afFreeFileSetup(setup);
    return _opened(handle, width, count);
}

bool KwAudioFileWriter_LocalData::createInMemory(KwByteBuffer* buffer, int sampleRate, int width,
                                                 int count) {
    virtualFile = KwNewMemoryVirtualFile(this);
    // The callback, target and position must be in place before the open, since libaudiofile may
    // write the header during it.
    virtualFile->write = writeMemory;
    target = buffer;
    writePosition = 0;

    AFfilesetup setup = KwMakeAudioFileSetup(AF_FILE_WAVE, sampleRate, width, count);
    AFfilehandle handle = afOpenVirtualFile(virtualFile, "w", setup);
    afFreeFileSetup(setup);
    // A failed open has released the virtual file already.
    if (handle == AF_NULL_FILEHANDLE) virtualFile = nullptr;
    return _opened(handle, width, count);
}

bool KwAudioFileWriter_LocalData::_opened(AFfilehandle handle, int width, int count) {
    if (handle == AF_NULL_FILEHANDLE) {
        KwAddGlobalError("Couldn't create file.");
        return false;
    }
    file = handle;
    bytesPerSample = width;
    channels = count;
    // Callers hand over signed 8-bit samples in either format. In a WAVE file libaudiofile
    // converts them to unsigned, so 0 is stored as 128.
    if (width == 1) afSetVirtualSampleFormat(file, AF_DEFAULT_TRACK, AF_SAMPFMT_TWOSCOMP, 8);
    return true;
}

bool KwAudioFileWriter_LocalData::close() {
    // Closing without an open file counts as a failure and adds the error message as well.
    int result = file == AF_NULL_FILEHANDLE ? -1 : afCloseFile(file);
    // Cleared even when closing failed, so the same handle is not closed twice.
    file = AF_NULL_FILEHANDLE;
    // Closing releases a virtual file together with the file.
    virtualFile = nullptr;
    if (result != 0) {
        KwAddGlobalError("Error closing file.");
        return false;
    }
    return true;
}

KwAudioFileWriter::KwAudioFileWriter() : _data(new KwAudioFileWriter_LocalData) {}

KwAudioFileWriter::~KwAudioFileWriter() {
    // Tested first, so destroying an unopened or already closed writer adds no error.
    if (isOpen()) _data->close();
    delete _data;
}

bool KwAudioFileWriter::create(const char* path, int sampleRate, int bytesPerSample, int channels) {
    return _data->create(path, sampleRate, bytesPerSample, channels);
}

bool KwAudioFileWriter::createInMemory(KwByteBuffer* target, int sampleRate, int bytesPerSample,
                                       int channels) {
    return _data->createInMemory(target, sampleRate, bytesPerSample, channels);
}

bool KwAudioFileWriter::isOpen() const { return _data->file != AF_NULL_FILEHANDLE; }

long KwAudioFileWriter::writeFrames(const void* frames, unsigned count) {
    if (!isOpen() || count == 0) return 0;
    // afWriteFrames takes an int count. Frames beyond the cap are not written, so the caller must
    // go by the returned number.
    int n = count > 0x7fffffffu ? 0x7fffffff : static_cast<int>(count);
    return afWriteFrames(_data->file, AF_DEFAULT_TRACK, frames, n);
}

// -1 without an open file, the value libaudiofile itself uses for failure.
int KwAudioFileWriter::sync() { return isOpen() ? afSyncFile(_data->file) : -1; }

bool KwAudioFileWriter::close() { return _data->close(); }
