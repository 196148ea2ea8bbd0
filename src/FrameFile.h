// One frame file read whole into memory. The buffer is kept from frame to
// frame, so a run allocates only when a frame is larger than all before it,
// and every frame costs one read of its bytes.
#pragma once

#include <Kw/str>

#include <cstdio>
#include <memory>

class FrameFile {
public:
    enum Result { Read, CannotOpen, ReadFailed, TooLarge };

    // Replaces the bytes held with the whole file's. A file of 2 GiB or more
    // is refused: a sample's length is a 32-bit count.
    Result read(const KwStr& path);

    const char* data() const { return _buffer.get(); }
    int size() const { return _size; }

private:
    Result _readAll(FILE* file);
    bool _reserve(long long capacity);

    std::unique_ptr<char[]> _buffer;
    long long _capacity = 0;
    int _size = 0;
};
