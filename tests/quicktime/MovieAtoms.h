// Test helpers for whole movies: writing small movies through the library
// and reading them back, beside the atom readers of MovieAtomBytes.h.
#pragma once

#include <zlib.h>

#include <stdexcept>
#include <string>
#include <vector>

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

inline std::string u64Bytes(uint64_t value) {
    return u32Bytes(static_cast<uint32_t>(value >> 32)) + u32Bytes(static_cast<uint32_t>(value));
}

// The movie with `replacement` in place of the atom at `path`; every atom
// that holds it grows or shrinks along. Only atoms behind all media data
// may change size, or the chunk offsets would point elsewhere.
inline std::string withAtomReplaced(std::string movie, const std::string& path, const std::string& replacement) {
    Atom old = findAtom(movie, path);
    int64_t delta = static_cast<int64_t>(replacement.size()) - static_cast<int64_t>(old.bytes.size());
    std::vector<Atom> holders;
    for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
        holders.push_back(findAtom(movie, path.substr(0, slash)));
    for (const Atom& holder : holders)
        movie.replace(holder.start, 4, u32Bytes(static_cast<uint32_t>(static_cast<int64_t>(holder.bytes.size()) + delta)));
    return movie.replace(old.start, old.bytes.size(), replacement);
}

// Where every chunk offset ("co64" entry) of every track stands in the
// movie, track by track.
inline std::vector<size_t> chunkOffsetPositions(const std::string& movie) {
    int tracks = 0;
    for (const std::string& type : childTypes(findAtom(movie, "moov"))) tracks += type == "trak";
    std::vector<size_t> positions;
    for (int t = 0; t < tracks; t++) {
        Atom co64 = trackAtom(movie, t, "mdia/minf/stbl/co64");
        for (uint32_t i = 0; i < u32At(co64.bytes, 12); i++) positions.push_back(co64.start + 16 + 8 * i);
    }
    return positions;
}

// Adds `delta` to every chunk offset of every track that is at or past
// `from`.
inline void shiftChunkOffsets(std::string& movie, uint64_t from, int64_t delta) {
    for (size_t at : chunkOffsetPositions(movie)) {
        uint64_t offset = u64At(movie, at);
        if (offset >= from) movie.replace(at, 8, u64Bytes(offset + delta));
    }
}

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

// A "moov" atom holding `inflated` (a whole "moov" atom) compressed with
// zlib under the compressor code given; `corrupt` spoils the zlib data.
inline std::string compressedHeader(const std::string& inflated, const char* compressor = "zlib",
                                    bool corrupt = false) {
    uLongf size = compressBound(inflated.size());
    std::string packed(size, '\0');
    compress(reinterpret_cast<Bytef*>(&packed[0]), &size, reinterpret_cast<const Bytef*>(inflated.data()),
             inflated.size());
    packed.resize(size);
    if (corrupt) packed[2] = static_cast<char>(0xFF), packed[3] = static_cast<char>(0xFF);
    std::string cmov = atom("dcom", compressor) + atom("cmvd", u32Bytes(inflated.size()) + packed);
    return atom("moov", atom("cmov", cmov));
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
