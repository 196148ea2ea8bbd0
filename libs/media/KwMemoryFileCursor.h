// KwMemoryFileCursor: the position arithmetic of the audio reader's and
// writer's in-memory files, over a buffer and a byte offset that the reader
// or writer record owns, and the libaudiofile virtual file built on it.
// In-memory files stay below 2^31 bytes.
#pragma once

#include <Kw/bytebuffer>

#include <af_vfs.h>

class KwMemoryFileCursor {
public:
    KwMemoryFileCursor(const KwByteBuffer& buffer, long& position)
        : _buffer(buffer), _position(position) {}

    long length() const { return _buffer.end - _buffer.begin; }
    long position() const { return _position; }
    long remaining() const { return length() - _position; }
    char* here() const { return _buffer.begin + _position; }

    // Moves to offset from the cursor (relative) or from the start; a target
    // outside 0 ... length() gives -1 and leaves the cursor.
    long seek(long offset, bool relative) {
        long target = relative ? _position + offset : offset;
        if (target < 0 || target > length()) return -1;
        _position = target;
        return target;
    }

private:
    const KwByteBuffer& _buffer;
    long& _position;
};

// A new libaudiofile virtual file with record as its closure, whose length,
// seek and tell go to record->cursor(); the caller adds the read or write
// callback. libaudiofile frees it when the file opened on it is closed, and
// also when that open fails.
template <class Record>
AFvirtualfile* KwNewMemoryVirtualFile(Record* record) {
    AFvirtualfile* file = af_virtual_file_new();
    file->closure = record;
    file->length = [](AFvirtualfile* f) -> AFfileoffset {
        return static_cast<Record*>(f->closure)->cursor().length();
    };
    file->seek = [](AFvirtualfile* f, AFfileoffset offset, int relative) -> AFfileoffset {
        return static_cast<Record*>(f->closure)->cursor().seek(offset, relative != 0);
    };
    file->tell = [](AFvirtualfile* f) -> AFfileoffset {
        return static_cast<Record*>(f->closure)->cursor().position();
    };
    file->destroy = [](AFvirtualfile*) {};
    return file;
}
