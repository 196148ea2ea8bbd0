// Test helpers for whole movies: writing small movies through the library
// and reading them back, beside the atom readers of MovieAtomBytes.h.
#pragma once

#include <stdexcept>
#include <string>

#include "MovieAtomBytes.h"
#include "TestSupport.h"
#include "quicktime.h"

namespace qtmovie {

using testsupport::Atom;
using testsupport::atom;
using testsupport::atomsIn;
using testsupport::childTypes;
using testsupport::findAtom;
using testsupport::topLevel;
using testsupport::trackAtom;
using testsupport::u32At;
using testsupport::u32Bytes;
using testsupport::u64At;

// Writes a movie through the library and returns its bytes.
template <typename Fill>
std::string writeMovie(Fill fill) {
    testsupport::TempDir dir;
    std::string path = dir.file("movie.mov");
    quicktime_movie_file* movie = quicktime_open(path.c_str(), 0, 1);
    if (!movie) throw std::runtime_error("cannot open " + path);
    fill(movie);
    if (quicktime_finish_and_close(movie) != 0) throw std::runtime_error("close failed");
    return testsupport::readFile(path);
}

// Opens movie bytes for reading as quicktime_open does with a file; null
// when the library refuses them.
class ReadMovie {
public:
    explicit ReadMovie(const std::string& bytes) : _path(_dir.file("in.mov")) {
        testsupport::writeFile(_path, bytes);
        _movie = quicktime_open(_path.c_str(), 1, 0);
    }
    ~ReadMovie() {
        if (_movie) quicktime_finish_and_close(_movie);
    }
    ReadMovie(const ReadMovie&) = delete;
    ReadMovie& operator=(const ReadMovie&) = delete;
    quicktime_movie_file* get() const { return _movie; }
    quicktime_movie_file* operator->() const { return _movie; }

private:
    testsupport::TempDir _dir;
    std::string _path;
    quicktime_movie_file* _movie = nullptr;
};

}  // namespace qtmovie
