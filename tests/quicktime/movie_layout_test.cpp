// The dump of a movie opened for reading.
#include <gtest/gtest.h>

#include <string>

#include "MovieAtoms.h"
#include "SampleMovie.h"
#include "quicktime.h"

namespace {

// Pins the start of the dump as exact text: the media data's lines come first, then the movie with
// its header, while for the track only the presence of its line is checked.
TEST(MovieLayout, MediaDataThenTheMovieHeader) {
    qtmovie::SampleMovie sample = qtmovie::writeSample(qtmovie::SampleSpec{});
    qtmovie::ReadMovie read(sample.bytes);
    ASSERT_NE(read.get(), nullptr);
    testing::internal::CaptureStdout();
    EXPECT_EQ(quicktime_print_layout(read.get()), 0);
    std::string out = testing::internal::GetCapturedStdout();

    size_t mdatSize = qtmovie::topLevel(sample.bytes)[0].bytes.size();
    std::string head = "movie data\n size " + std::to_string(mdatSize) + "\n start 0\nmovie\n movie header\n";
    EXPECT_EQ(out.substr(0, head.size()), head);
    EXPECT_NE(out.find(" track\n"), std::string::npos);
}

// Behind a file type atom the media data starts where its atom does.
TEST(MovieLayout, MediaDataBehindAFileTypeAtom) {
    std::string movie = qtmovie::writeSample(qtmovie::SampleSpec{}).bytes;
    size_t mdatSize = qtmovie::topLevel(movie)[0].bytes.size();
    // The payload is 4 + 4 + 4 = 12 bytes, so with its 8-byte header the atom moves the media data
    // to byte 20.
    std::string ftyp = qtmovie::atom("ftyp", "qt  " + std::string(4, '\0') + "qt  ");
    // Chunk offsets count from the start of the file, so they must grow by the length of the atom
    // put in front.
    qtmovie::shiftChunkOffsets(movie, 0, static_cast<int64_t>(ftyp.size()));
    qtmovie::ReadMovie read(ftyp + movie);
    ASSERT_NE(read.get(), nullptr);
    testing::internal::CaptureStdout();
    quicktime_print_layout(read.get());
    std::string out = testing::internal::GetCapturedStdout();
    // "movie data" has no line end after "movie", so the search stops at the movie atom's own
    // line.
    EXPECT_EQ(out.substr(0, out.find("movie\n")),
              "movie data\n size " + std::to_string(mdatSize) + "\n start " + std::to_string(ftyp.size()) + "\n");
}

}  // namespace
