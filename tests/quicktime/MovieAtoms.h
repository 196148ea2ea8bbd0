// Test helpers for whole movies: finding atoms in a movie's bytes by path,
// reading big-endian fields, and writing small movies through the library.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "quicktime.h"

namespace qtmovie {

inline uint32_t u32At(const std::string& bytes, size_t offset) {
    if (offset + 4 > bytes.size()) throw std::out_of_range("u32 past the end");
    uint32_t value = 0;
    for (size_t i = 0; i < 4; i++) value = value << 8 | static_cast<unsigned char>(bytes[offset + i]);
    return value;
}

inline uint64_t u64At(const std::string& bytes, size_t offset) {
    return static_cast<uint64_t>(u32At(bytes, offset)) << 32 | u32At(bytes, offset + 4);
}

inline std::string u32Bytes(uint32_t value) {
    return std::string{static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                       static_cast<char>(value >> 8), static_cast<char>(value)};
}

// An atom with a 32-bit header around `payload`.
inline std::string atom(const std::string& type, const std::string& payload) {
    return u32Bytes(static_cast<uint32_t>(8 + payload.size())) + type + payload;
}

struct Atom {
    size_t start = 0;  // offset of the header in the whole movie
    std::string bytes; // the whole atom, header included
    std::string type() const { return bytes.substr(4, 4); }
};

// The atoms directly inside bytes[from, to), in order (32-bit headers).
inline std::vector<Atom> atomsIn(const std::string& bytes, size_t from, size_t to) {
    std::vector<Atom> atoms;
    while (from + 8 <= to) {
        size_t size = u32At(bytes, from);
        if (size < 8 || from + size > to) throw std::runtime_error("bad atom at " + std::to_string(from));
        atoms.push_back({from, bytes.substr(from, size)});
        from += size;
    }
    return atoms;
}

// The types of the atoms directly inside `parent` (its header skipped).
inline std::vector<std::string> childTypes(const Atom& parent, size_t header = 8) {
    std::vector<std::string> types;
    for (const Atom& a : atomsIn(parent.bytes, header, parent.bytes.size())) types.push_back(a.type());
    return types;
}

// The atom at a path like "moov/trak/mdia/mdhd"; `index` picks among the
// atoms of the last step's type (the second "trak" is index 1).
inline Atom findAtom(const std::string& movie, const std::string& path, int index = 0) {
    size_t from = 0, to = movie.size(), base = 0;
    std::string rest = path;
    Atom found;
    while (!rest.empty()) {
        size_t slash = rest.find('/');
        std::string step = rest.substr(0, slash);
        rest = slash == std::string::npos ? "" : rest.substr(slash + 1);
        int wanted = rest.empty() ? index : 0;
        bool ok = false;
        for (const Atom& a : atomsIn(movie, from, to)) {
            if (a.type() == step && wanted-- == 0) {
                found = a;
                ok = true;
                break;
            }
        }
        if (!ok) throw std::runtime_error("no atom " + path);
        // "stsd" holds a version, flags and a count before its entries.
        base = found.start + (step == "stsd" ? 16 : 8);
        from = base;
        to = found.start + found.bytes.size();
    }
    return found;
}

inline std::vector<Atom> topLevel(const std::string& movie) { return atomsIn(movie, 0, movie.size()); }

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
