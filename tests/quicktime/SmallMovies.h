// Small movies written through the library, with the media data first,
// whose tables a test replaces by hand-made ones to see where the library
// places the samples; and builders of those tables.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "MovieAtoms.h"
#include "quicktime.h"

namespace qtmovie {

// Where the first track's tables stand.
inline const std::string kTablePath = "moov/trak/mdia/minf/stbl";

// Six frames of 100 bytes, 'a' to 'f', one a chunk at 8, 108 ... 508: the
// media data ends at 608, the header follows. With a lower limit of the
// media data atom's size the frames go into several.
inline std::string sixFrames(int64_t mdatLimit = QUICKTIME_MDAT_LIMIT) {
    return writeMovie([&](quicktime_movie_file* m) {
        m->mdat_limit = mdatLimit;
        quicktime_setup_video_tracks(m, 1, 16, 16, 24, "jpeg");
        for (char c = 'a'; c <= 'f'; c++) quicktime_append_video_frame(m, std::string(100, c).data(), 100, 0);
    });
}

// A sound track alone: three chunks of 25 stereo 16-bit samples (100
// bytes), 'x' to 'z', at 8, 108 and 208; the media data ends at 308.
inline std::string threeSoundChunks() {
    return writeMovie([](quicktime_movie_file* m) {
        quicktime_setup_audio_track(m, 2, 8000, 16, "sowt");
        for (char c = 'x'; c <= 'z'; c++) quicktime_append_audio_chunk(m, std::string(100, c).data(), 25, 0);
    });
}

// The movie, its header last, with the header moved in ahead of its
// top-level atom `index`; the chunks behind it move along.
inline std::string withHeaderAhead(const std::string& movie, size_t index) {
    std::vector<Atom> top = topLevel(movie);
    const Atom& moov = top.back();
    std::string moved = movie.substr(0, moov.start);
    moved.insert(top[index].start, moov.bytes);
    shiftChunkOffsets(moved, top[index].start, static_cast<int64_t>(moov.bytes.size()));
    return moved;
}

inline std::string u32Run(const std::vector<uint64_t>& values) {
    std::string bytes;
    for (uint64_t v : values) bytes += u32Bytes(static_cast<uint32_t>(v));
    return bytes;
}

// Sample-to-chunk entries of {first chunk, samples} (description 1).
inline std::string runsTable(const std::vector<std::pair<uint32_t, uint32_t>>& runs) {
    std::string entries;
    for (const auto& run : runs) entries += u32Run({run.first, run.second, 1});
    return atom("stsc", u32Run({0, runs.size()}) + entries);
}

inline std::string sizesTable(const std::vector<uint64_t>& sizes) {
    return atom("stsz", u32Run({0, 0, sizes.size()}) + u32Run(sizes));
}

inline std::string offsetsTable(const std::vector<uint64_t>& offsets) {
    std::string entries;
    for (uint64_t offset : offsets) entries += u64Bytes(offset);
    return atom("co64", u32Run({0, offsets.size()}) + entries);
}

// The first track's sample-to-chunk, chunk offset and size tables replaced.
inline std::string withTables(std::string movie, const std::string& runs, const std::string& offsets,
                              const std::string& sizes) {
    movie = withAtomReplaced(movie, kTablePath + "/stsc", runs);
    movie = withAtomReplaced(movie, kTablePath + "/co64", offsets);
    return withAtomReplaced(movie, kTablePath + "/stsz", sizes);
}

}  // namespace qtmovie
