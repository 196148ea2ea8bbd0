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
    // The body runs before the members are destroyed, so the descriptor is closed while its
    // directory still exists.
    ~SourceFile() { ::close(_fd); }
    int fd() const { return _fd; }

private:
    // Members are constructed in declaration order, so _dir has to stay ahead of _path, which is
    // built from it.
    testsupport::TempDir _dir;
    std::string _path;
    int _fd;
};

// Bytes that differ from place to place, so a piece copied twice, left out
// or put elsewhere shows.
std::string pattern(size_t size, int seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; i++) bytes[i] = static_cast<char>((i * 7 + seed) % 251);
    return bytes;
}

const size_t kBuffer = static_cast<size_t>(quicktime_copy_buffer_size);
const size_t kFirst = static_cast<size_t>(quicktime_copy_first_piece);

// Frames that the copy takes in one piece (up to twice its first piece,
// and exactly one buffer), in a first piece and exactly one buffer, and in
// more pieces, the last one short.
const std::vector<std::string> kFrames = {
    pattern(100, 1),        "", pattern(37, 2), pattern(2 * kFirst, 3), pattern(2 * kFirst + 1, 4), pattern(300000, 5),
    pattern(kBuffer, 6), pattern(kFirst + kBuffer, 7), pattern(kFirst + kBuffer + 1, 8),
    pattern(kBuffer * 5 / 2, 9)};
const std::string kSound(20, 's');  // 10 samples of 16-bit mono

const struct CopyWay {
    const char* name;
    int32_t way;
} kCopyWays[] = {
    {"chosen for the file system", quicktime_copy_unchosen},
    {"through the buffer", quicktime_copy_through_buffer},
    {"in the kernel", quicktime_copy_in_kernel},
};

std::string movieWith(bool fromFiles, int64_t mdatLimit = QUICKTIME_MDAT_LIMIT,
                      int32_t copyWay = quicktime_copy_unchosen) {
    return writeMovie([&](quicktime_movie_file* m) {
        m->mdat_limit = mdatLimit;
        m->io.copy_way = copyWay;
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
    // The last atom is the header, which holds the time of writing, so the loop stops before it.
    // Writing i + 1 < size() also keeps an empty list from wrapping around as size() - 1 would.
    for (size_t i = 0; i + 1 < topA.size(); ++i) EXPECT_TRUE(topA[i].bytes == topB[i].bytes) << i;
    for (const char* table : {"stsz", "stsc", "stts", "co64"}) {
        std::string path = std::string("moov/trak/mdia/minf/stbl/") + table;
        EXPECT_EQ(findAtom(a, path).bytes, findAtom(b, path).bytes) << table;
    }
}

}  // namespace

TEST(AppendFromFile, GivesTheMovieThatAppendingFromMemoryGives) {
    std::string fromMemory = movieWith(false);
    for (const CopyWay& c : kCopyWays) {
        SCOPED_TRACE(c.name);
        expectSameMedia(movieWith(true, QUICKTIME_MDAT_LIMIT, c.way), fromMemory);
    }
}

TEST(AppendFromFile, MediaDataIsSplitTheSameWay) {
    // With a limit of 250 the first atom reaches 8 + 100 + 20 + 0 + 20 + 37 + 20 = 205 bytes. The
    // frame of 300000 cannot join it, so there are at least two media data atoms and the header.
    std::string fromFiles = movieWith(true, 250), fromMemory = movieWith(false, 250);
    EXPECT_GT(topLevel(fromFiles).size(), 2u);
    expectSameMedia(fromFiles, fromMemory);
}

// A frame file that shrank or grew after its size was taken: the bytes it
// has, up to the size given.
TEST(AppendFromFile, SourceOfAnotherSizeGivesTheBytesItHasUpToTheSizeGiven) {
    struct Case {
        const char* name;
        size_t has, given, copied;
    };
    const Case cases[] = {
        {"ends early", 50, 80, 50},
        {"ends early in its second piece", kFirst + 10, 2 * kFirst + 100, kFirst + 10},
        {"ends after its first piece", kFirst, kBuffer, kFirst},
        {"ends early in its third piece", kFirst + kBuffer + 10, kBuffer * 2, kFirst + kBuffer + 10},
        {"ends after its second piece", kFirst + kBuffer, kBuffer * 2, kFirst + kBuffer},
        {"grew", 100, 80, 80},
        {"grew by more than a buffer", kBuffer * 2, kBuffer + 5, kBuffer + 5},
        {"emptied", 0, 80, 0},
    };
    for (const CopyWay& way : kCopyWays) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(way.name) + ": " + c.name);
            std::string bytes = pattern(c.has, 7), next(10, 'y');
            std::string movie = writeMovie([&](quicktime_movie_file* m) {
                m->io.copy_way = way.way;
                ASSERT_EQ(quicktime_setup_video_tracks(m, 1, 8, 8, 24, "jpeg"), 0);
                SourceFile source(bytes);
                ASSERT_EQ(quicktime_append_video_frame_from_file(m, source.fd(), c.given, 0), 0);
                ASSERT_EQ(quicktime_append_video_frame(m, next.data(), 10, 0), 0);
            });
            EXPECT_TRUE(topLevel(movie)[0].bytes.substr(8) == bytes.substr(0, c.copied) + next);
            std::string stsz = findAtom(movie, "moov/trak/mdia/minf/stbl/stsz").bytes;
            EXPECT_EQ(stsz.substr(20), testsupport::u32Bytes(static_cast<uint32_t>(c.copied)) + testsupport::u32Bytes(10));
        }
    }
}

TEST(AppendFromFile, RefusesWhatItCannotAppend) {
    testsupport::TempDir dir;
    quicktime_movie_file* movie = quicktime_open(dir.file("m.mov").c_str(), 0, 1);
    ASSERT_NE(movie, nullptr);
    ASSERT_EQ(quicktime_setup_video_tracks(movie, 1, 8, 8, 24, "jpeg"), 0);
    SourceFile source(std::string(1000, 'z'));
    EXPECT_EQ(quicktime_append_video_frame_from_file(movie, source.fd(), 1000, 1), 1);  // no such track
    EXPECT_EQ(quicktime_append_video_frame_from_file(movie, source.fd(), -1, 0), 1);
    // One more than the largest signed 32-bit value, 2147483647.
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
        for (const CopyWay& way : kCopyWays) {
            SCOPED_TRACE(std::string(c.name) + ", " + way.name);
            testsupport::TempDir dir;
            testsupport::giveToUnprivilegedUser(dir.path());
            SourceFile source(std::string(1000, 'z'));  // opened here, read in the child
            // As `nobody`, who could not replace or remove /dev/full should the
            // library ever try.
            testsupport::expectInUnprivilegedChild([&] {
                std::string path = c.moviePath ? c.moviePath : dir.file("m.mov");
                quicktime_movie_file* movie = quicktime_open(path.c_str(), 0, 1);
                ASSERT_NE(movie, nullptr);
                movie->io.copy_way = way.way;
                ASSERT_EQ(quicktime_setup_video_tracks(movie, 1, 8, 8, 24, "jpeg"), 0);
                EXPECT_EQ(quicktime_append_video_frame_from_file(movie, c.readableSource ? source.fd() : -1, 1000, 0), 1);
                std::string later(10, 'w');
                EXPECT_EQ(quicktime_append_video_frame(movie, later.data(), 10, 0), 1);  // failed for good
                EXPECT_NE(quicktime_finish_and_close(movie), 0);
            });
        }
    }
}
