// Appending video samples straight from files: the movie must come out as
// if the bytes had been appended from memory.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "MovieAtoms.h"
#include "TestSupport.h"
#include "Unprivileged.h"
#include "quicktime.h"

using qtmovie::findAtom;
using qtmovie::topLevel;
using qtmovie::writeMovie;

namespace {

// Opens a file holding `bytes` for reading; closed with the object.
class SourceFile {
public:
    explicit SourceFile(const std::string& bytes) : _path(_dir.file("frame")) {
        testsupport::writeFile(_path, bytes);
        _fd = ::open(_path.c_str(), O_RDONLY);
    }
    ~SourceFile() { ::close(_fd); }
    int fd() const { return _fd; }

private:
    testsupport::TempDir _dir;
    std::string _path;
    int _fd;
};

const std::vector<std::string> kFrames = {std::string(100, 'a'), "", std::string(37, 'b'),
                                          std::string(300000, 'c')};
const std::string kSound(20, 's');  // 10 samples of 16-bit mono

std::string movieWith(bool fromFiles, int64_t mdatLimit = QUICKTIME_MDAT_LIMIT) {
    return writeMovie([&](quicktime_movie_file* m) {
        m->mdat_limit = mdatLimit;
        ASSERT_EQ(quicktime_setup_video_tracks(m, 1, 8, 8, 24, "jpeg"), 0);
        ASSERT_EQ(quicktime_setup_audio_track(m, 1, 8000, 16, "sowt"), 1);
        for (const std::string& frame : kFrames) {
            if (fromFiles) {
                SourceFile source(frame);
                ASSERT_EQ(quicktime_append_video_frame_from_file(m, source.fd(), frame.size(), 0), 0);
            } else {
                ASSERT_EQ(quicktime_append_video_frame(m, frame.data(), frame.size(), 0), 0);
            }
            ASSERT_EQ(quicktime_append_audio_chunk(m, kSound.data(), 10, 0), 0);
        }
    });
}

// Everything but the clocks of the header: the media data and the tables.
void expectSameMedia(const std::string& a, const std::string& b) {
    auto topA = topLevel(a), topB = topLevel(b);
    ASSERT_EQ(topA.size(), topB.size());
    for (size_t i = 0; i + 1 < topA.size(); ++i) EXPECT_TRUE(topA[i].bytes == topB[i].bytes) << i;
    for (const char* table : {"stsz", "stsc", "stts", "co64"}) {
        std::string path = std::string("moov/trak/mdia/minf/stbl/") + table;
        EXPECT_EQ(findAtom(a, path).bytes, findAtom(b, path).bytes) << table;
    }
}

}  // namespace

TEST(AppendFromFile, GivesTheMovieThatAppendingFromMemoryGives) {
    expectSameMedia(movieWith(true), movieWith(false));
}

TEST(AppendFromFile, MediaDataIsSplitTheSameWay) {
    std::string fromFiles = movieWith(true, 250), fromMemory = movieWith(false, 250);
    EXPECT_GT(topLevel(fromFiles).size(), 2u);
    expectSameMedia(fromFiles, fromMemory);
}

TEST(AppendFromFile, SourceThatEndsEarlyGivesTheBytesItHas) {
    std::string movie = writeMovie([](quicktime_movie_file* m) {
        ASSERT_EQ(quicktime_setup_video_tracks(m, 1, 8, 8, 24, "jpeg"), 0);
        SourceFile shortSource(std::string(50, 'x'));
        ASSERT_EQ(quicktime_append_video_frame_from_file(m, shortSource.fd(), 80, 0), 0);
        std::string next(10, 'y');
        ASSERT_EQ(quicktime_append_video_frame(m, next.data(), 10, 0), 0);
    });
    EXPECT_EQ(topLevel(movie)[0].bytes.substr(8), std::string(50, 'x') + std::string(10, 'y'));
    std::string stsz = findAtom(movie, "moov/trak/mdia/minf/stbl/stsz").bytes;
    EXPECT_EQ(stsz.substr(20), std::string("\0\0\0\x32\0\0\0\x0a", 8));  // sizes 50 and 10
}

TEST(AppendFromFile, RefusesWhatItCannotAppend) {
    testsupport::TempDir dir;
    quicktime_movie_file* movie = quicktime_open(dir.file("m.mov").c_str(), 0, 1);
    ASSERT_NE(movie, nullptr);
    ASSERT_EQ(quicktime_setup_video_tracks(movie, 1, 8, 8, 24, "jpeg"), 0);
    SourceFile source(std::string(1000, 'z'));
    EXPECT_EQ(quicktime_append_video_frame_from_file(movie, source.fd(), 1000, 1), 1);  // no such track
    EXPECT_EQ(quicktime_append_video_frame_from_file(movie, source.fd(), -1, 0), 1);
    EXPECT_EQ(quicktime_append_video_frame_from_file(movie, source.fd(), 2147483648LL, 0), 1);
    EXPECT_EQ(quicktime_finish_and_close(movie), 0);  // refusals leave the movie whole
}

TEST(AppendFromFile, FailuresFailTheMovie) {
    struct Case {
        const char* name;
        const char* moviePath;  // null: a fresh file
        bool readableSource;
    };
    const Case cases[] = {
        {"a source that cannot be read", nullptr, false},
        {"a movie that cannot be written", "/dev/full", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        testsupport::giveToUnprivilegedUser(dir.path());
        SourceFile source(std::string(1000, 'z'));  // opened here, read in the child
        // As `nobody`, who could not replace or remove /dev/full should the
        // library ever try.
        testsupport::expectInUnprivilegedChild([&] {
            std::string path = c.moviePath ? c.moviePath : dir.file("m.mov");
            quicktime_movie_file* movie = quicktime_open(path.c_str(), 0, 1);
            ASSERT_NE(movie, nullptr);
            ASSERT_EQ(quicktime_setup_video_tracks(movie, 1, 8, 8, 24, "jpeg"), 0);
            EXPECT_EQ(quicktime_append_video_frame_from_file(movie, c.readableSource ? source.fd() : -1, 1000, 0), 1);
            std::string later(10, 'w');
            EXPECT_EQ(quicktime_append_video_frame(movie, later.data(), 10, 0), 1);  // failed for good
            EXPECT_NE(quicktime_finish_and_close(movie), 0);
        });
    }
}
