// Small movies written by other programs (GStreamer's qtmux, ffmpeg) and one
// by tavisk, made at test time in a temporary directory, for tests that read
// what people actually have. Each movie is made the first time it is asked
// for, so that a test process makes only the movies its cases use.
#pragma once

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace testsupport {

struct CorpusMovie {
    std::string name;       // the file name, which says what it holds
    bool fragmented = false;  // media in movie fragments, the header empty
    int pcmBits = 0;        // the width of its PCM sound samples; 0: no PCM sound
    bool compressedSound = false;  // sound not of a fixed size a sample (AAC)
};

// gtest names a case's movie by this.
inline void PrintTo(const CorpusMovie& movie, std::ostream* out) { *out << movie.name; }

// Every movie of the corpus, in a fixed order.
const std::vector<CorpusMovie>& corpusMovies();

class MovieCorpus {
public:
    // taviskBinary: the built command, which writes the comparison movie.
    explicit MovieCorpus(std::string taviskBinary);

    // The movie's path, made now when it is not made yet; throws when its
    // maker fails.
    std::string path(const CorpusMovie& movie);

private:
    std::string _tavisk;
    TempDir _dir;
    std::map<std::string, std::string> _made;
};

}  // namespace testsupport
