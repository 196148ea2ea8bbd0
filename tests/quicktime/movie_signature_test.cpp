// Whether a file holds a movie: a top-level movie header atom.
#include <gtest/gtest.h>

#include <string>

#include "MovieAtoms.h"
#include "MovieProbe.h"
#include "SampleMovie.h"
#include "TestSupport.h"
#include "quicktime.h"

using qtmovie::atom;

namespace {

// Each case is a whole file image written over the same path. The header counts wherever it stands
// among the top-level atoms, but only if the scan can step to it: a "free" atom claiming 1000
// bytes runs past the end, and "co64" has digits in its type, so the complete moov behind either
// one gives 0.
TEST(MovieSignature, MovieHeaderAmongTheTopLevelAtoms) {
    testsupport::TempDir dir;
    // A header cut from a written sample, so the accepted and the blocked cases hold the same
    // valid atom and differ only in what stands before it.
    std::string moov = qtmovie::findAtom(qtmovie::writeSample(qtmovie::SampleSpec{}).bytes, "moov").bytes;
    testsupport::makeJpegSequence(dir.path(), "f", ".jpg", 1, 1, 16, 16);
    const struct {
        const char* name;
        std::string bytes;
        int hasHeader;
    } cases[] = {
        {"third atom", atom("ftyp", "qt  ") + atom("mdat", "media") + moov, 1},
        {"first atom", moov + atom("mdat", ""), 1},
        {"a JPEG file", testsupport::readFile(dir.file("f1.jpg")), 0},
        {"media data only", atom("mdat", "media"), 0},
        {"empty file", "", 0},
        {"header behind an atom past the end", atom("free", "").replace(0, 4, qtmovie::u32Bytes(1000)) + moov, 0},
        {"header behind a type with a digit", atom("co64", "") + moov, 0},
    };
    for (const auto& c : cases) {
        std::string path = dir.file("movie.mov");
        testsupport::writeFile(path, c.bytes);
        EXPECT_EQ(quicktime_check_sig(path.c_str()), c.hasHeader) << c.name;
    }
}

TEST(MovieSignature, MissingFileIsNoMovie) {
    // The capture must begin before the call, since the report is compared whole, with its
    // newline.
    testing::internal::CaptureStderr();
    EXPECT_EQ(quicktime_check_sig("/no/such/movie.mov"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "quicktime_check_sig: No such file or directory\n");
}

}  // namespace
