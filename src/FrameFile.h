// One frame file, opened to be copied whole into the movie. Its bytes go
// from file to file, so a frame costs one read and one write of them and
// the run's memory does not grow with the frames' size.
#pragma once

#include <Kw/str>

class FrameFile {
public:
    enum Result { Opened, CannotOpen, NotAFile, TooLarge };

    FrameFile() = default;
    FrameFile(const FrameFile&) = delete;
    FrameFile& operator=(const FrameFile&) = delete;
    ~FrameFile() { close(); }

    // Closes the file held before. Only regular files are taken, and none
    // of 2 GiB or more: a sample's length is a 32-bit count.
    Result open(const KwStr& path);
    void close();

    // The JPEG start-of-image marker and the marker after it lead the file.
    // Leaves the file position alone.
    bool startsAsJpeg() const;

    int descriptor() const { return _fd; }
    int size() const { return _size; }

private:
    int _fd = -1;
    int _size = 0;
};
