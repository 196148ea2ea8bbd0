// Reading a movie's bytes without the movie library: big-endian fields and
// the atoms found by their path, for tests that judge what was written.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace testsupport {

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

// The atoms directly inside bytes[from, to), in order.
inline std::vector<Atom> atomsIn(const std::string& bytes, size_t from, size_t to) {
    std::vector<Atom> atoms;
    while (from + 8 <= to) {
        size_t size = u32At(bytes, from);
        if (size == 1 && from + 16 <= to) size = static_cast<size_t>(u64At(bytes, from + 8));  // the 64-bit form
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

// The atom at `path` inside track `track` (from 0), e.g.
// trackAtom(movie, 1, "mdia/minf/stbl/stsc").
inline Atom trackAtom(const std::string& movie, int track, const std::string& path) {
    Atom trak = findAtom(movie, "moov/trak", track);
    Atom found = findAtom(trak.bytes.substr(8), path);
    found.start += trak.start + 8;
    return found;
}

inline std::vector<Atom> topLevel(const std::string& movie) { return atomsIn(movie, 0, movie.size()); }

}  // namespace testsupport
