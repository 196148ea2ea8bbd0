// Test helpers for the movie file library's atom kinds: a movie-file record
// whose stream is a file in a temporary directory, and hex literals.
#pragma once

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "qt_io.h"

namespace qttest {

// Bytes from pairs of hex digits; spaces between them are ignored.
inline std::string hex(const char* digits)
{
    std::string bytes;
    for (const char* p = digits; *p;) {
        if (isspace(static_cast<unsigned char>(*p))) {
            p++;
            continue;
        }
        bytes.push_back(static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16)));
        p += 2;
    }
    return bytes;
}

// A movie-file record over a temporary file that starts with `bytes`; the
// known length is the file's length, as when a movie is opened for reading.
class QtTestFile {
public:
    explicit QtTestFile(const std::string& bytes = std::string(), const char* mode = "rb+")
        : _path(_dir.file("movie.mov"))
    {
        testsupport::writeFile(_path, bytes);
        FILE* stream = fopen(_path.c_str(), mode);
        if (!stream) throw std::runtime_error("cannot open " + _path);
        _record = static_cast<quicktime_io_state*>(calloc(1, sizeof(quicktime_io_state)));
        quicktime_io_start(file(), stream);
        _record->known_length = static_cast<int64_t>(bytes.size());
    }
    ~QtTestFile()
    {
        fclose(_record->stream);
        quicktime_io_release(file());
        free(_record);
    }
    QtTestFile(const QtTestFile&) = delete;
    QtTestFile& operator=(const QtTestFile&) = delete;

    quicktime_movie_file* file() { return reinterpret_cast<quicktime_movie_file*>(_record); }
    quicktime_io_state& io() { return *_record; }

    // Everything in the file now.
    std::string bytes()
    {
        fflush(_record->stream);
        return testsupport::readFile(_path);
    }

    // Back to the start, for reading what was written.
    void rewind() { quicktime_seek_to(file(), 0); }

    // The header of the atom at the current position, as a parent would
    // read it (type digits allowed); a broken header fails the test.
    quicktime_atom_header readAtom()
    {
        quicktime_atom_header header{};
        quicktime_atom_header whole{};
        whole.end = INT64_MAX;
        if (quicktime_atom_read_child(file(), &header, &whole)) ADD_FAILURE() << "broken atom header";
        return header;
    }

private:
    testsupport::TempDir _dir;
    std::string _path;
    quicktime_io_state* _record = nullptr;
};

// A record released when the test ends, so that the leak checker sees
// only what the library itself loses.
template <typename Record, auto Release>
struct Owned {
    Record record{};
    Owned() = default;
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() { Release(&record); }
    Record* get() { return &record; }
    Record* operator->() { return &record; }
};

// The bytes an emitter writes into an empty file; the emitter must report
// no failed write.
template <typename Emit>
std::string emitted(Emit emit)
{
    QtTestFile movie;
    EXPECT_EQ(emit(movie.file()), 0);
    return movie.bytes();
}

// Parses the one atom in `bytes` with `parse`; a parse that succeeds must
// leave the position at the atom's end.
template <typename Record, typename Parse>
int parsed(const std::string& bytes, Record* record, Parse parse)
{
    QtTestFile movie(bytes);
    quicktime_atom_header header = movie.readAtom();
    int result = parse(movie.file(), record, &header);
    if (result == 0) {
        EXPECT_EQ(quicktime_tell(movie.file()), header.end);
    }
    return result;
}

}  // namespace qttest
