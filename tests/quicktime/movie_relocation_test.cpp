// Header relocation: the header rewrite on hand-built headers; copies of
// movies of this library and ffmpeg with the header first, judged by
// ffprobe, ffmpeg and qtdemux against the input; and the inputs and outputs
// it refuses. The movies of the corpus are relocated in its own test.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "ForkedChild.h"
#include "MovieAtoms.h"
#include "MovieProbe.h"
#include "PlantedLinks.h"
#include "RelocatedCopy.h"
#include "SampleMovie.h"
#include "SmallMovies.h"
#include "TestSupport.h"
#include "TrackReads.h"
#include "Unprivileged.h"
#include "quicktime.h"

using qtmovie::atom;
using qtmovie::chunkOffsetPositions;
using qtmovie::findAtom;
using qtmovie::topLevel;
using qtmovie::u32At;
using qtmovie::u32Bytes;
using qtmovie::u64At;
using qtmovie::u64Bytes;

namespace {

struct Relocated {
    int result;
    std::string out;  // standard output
    std::string err;  // standard error: the notes on the media data, then a failure's report

    std::string lastErrorLine() const {
        size_t start = err.rfind('\n', err.size() < 2 ? 0 : err.size() - 2);
        return start == std::string::npos ? err : err.substr(start + 1);
    }
};

// Both captures end before the function returns, because gtest allows only one capture per stream
// at a time and the next call starts new ones. A result of 0 means success and 1 a refusal or
// failure.
Relocated relocate(const std::string& input, const std::string& output) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int result = quicktime_make_streamable(input.c_str(), output.c_str());
    std::string err = testing::internal::GetCapturedStderr();
    return {result, testing::internal::GetCapturedStdout(), err};
}

std::vector<std::string> topLevelTypes(const std::string& movie) {
    std::vector<std::string> types;
    for (const auto& a : topLevel(movie)) types.push_back(a.type());
    return types;
}

// Takes 64-bit values so that one list can feed both table forms. The cast drops the upper half,
// so callers pass only values below 2^32.
std::string u32s(const std::vector<uint64_t>& values) {
    std::string bytes;
    for (uint64_t v : values) bytes += u32Bytes(static_cast<uint32_t>(v));
    return bytes;
}

// The offset counts from the atom's first byte, so it includes the 8 bytes of size and type. Four
// bytes replace four, so no other atom moves.
void setU32(std::string& movie, const std::string& path, size_t offset, uint32_t value) {
    movie.replace(findAtom(movie, path).start + offset, 4, u32Bytes(value));
}

// Reads eight bytes at each position, so it suits only movies whose tables are "co64", as in those
// this library writes. On an "stco" table it would run two entries together.
std::vector<uint64_t> chunkOffsets(const std::string& movie) {
    std::vector<uint64_t> offsets;
    for (size_t at : chunkOffsetPositions(movie)) offsets.push_back(u64At(movie, at));
    return offsets;
}

std::string u64s(const std::vector<uint64_t>& values) {
    std::string bytes;
    for (uint64_t v : values) bytes += u64Bytes(v);
    return bytes;
}

// The payload is version and flags, the entry count, then four bytes an entry. Two offsets make an
// atom of 8 + 4 + 4 + 8 = 24 bytes.
std::string stco(const std::vector<uint64_t>& offsets) {
    return atom("stco", u32Bytes(0) + u32Bytes(static_cast<uint32_t>(offsets.size())) + u32s(offsets));
}

// The same layout with eight bytes an entry, so a table of n offsets is 4n bytes larger than its
// "stco" form. The header sizes expected further down rest on this difference.
std::string co64(const std::vector<uint64_t>& offsets) {
    return atom("co64", u32Bytes(0) + u32Bytes(static_cast<uint32_t>(offsets.size())) + u64s(offsets));
}

// The movie with chunk offset `index` (over all tracks) moved to `offset`.
std::string withChunkAt(std::string movie, size_t index, uint64_t offset) {
    return movie.replace(chunkOffsetPositions(movie).at(index), 8, u64Bytes(offset));
}

// Each test gets its own directory with six JPEG frames of 64 by 48, on disk for ffmpeg and in
// memory for the library. Movies are built from these frames, relocated, and compared with what
// went in.
class Relocation : public testing::Test {
protected:
    // The files are numbered from 1 and the vector from 0, so f1.jpg is jpegs[0]. The "f%d.jpg"
    // pattern given to ffmpeg picks up the same files in the same order.
    void SetUp() override {
        testsupport::makeJpegSequence(dir.path(), "f", ".jpg", 1, 6, 64, 48);
        for (int i = 1; i <= 6; i++) jpegs.push_back(testsupport::readFile(dir.file("f" + std::to_string(i) + ".jpg")));
    }

    // A movie of the JPEG frames with sound, written by the library.
    std::string ourMovie(int64_t mdatLimit = QUICKTIME_MDAT_LIMIT) {
        qtmovie::SampleSpec spec;
        spec.frameBytes = jpegs;
        spec.frames = static_cast<int>(jpegs.size());
        // A limit of 6000 bytes makes the library split the media data over several "mdat" atoms,
        // which the tests of split movies rely on. The default leaves these few frames in one.
        spec.mdatLimit = mdatLimit;
        return qtmovie::writeSample(spec).bytes;
    }

    // The name is the same for each call, so a second call in one test overwrites the first input.
    // Loops over cases depend on this and use each file before making the next.
    std::string inputFile(const std::string& bytes) {
        std::string path = dir.file("in.mov");
        testsupport::writeFile(path, bytes);
        return path;
    }

    // The copy begins with its header, ffprobe reads it, and ffmpeg finds
    // the same packets with the same timing and bytes as in the input.
    void expectSameMedia(const std::string& input, const std::string& output, bool sound = true) {
        std::string copy = testsupport::readFile(output);
        std::vector<std::string> types = topLevelTypes(copy);
        // A type that is absent gives end(), which is less than no other position, so a copy
        // without a header fails here too.
        EXPECT_LT(std::find(types.begin(), types.end(), "moov"), std::find(types.begin(), types.end(), "mdat"));
        auto streams = testsupport::probeStreams(output);
        // A failed ASSERT leaves only this helper, not the calling test, but it keeps streams[0]
        // below from being read when there is no stream.
        ASSERT_EQ(streams.size(), sound ? 2u : 1u);
        // The expected count comes from the fixture's frames, so a test that writes fewer of them
        // must shorten jpegs before calling this.
        EXPECT_EQ(streams[0].frameCount, static_cast<long>(jpegs.size()));
        EXPECT_EQ(testsupport::packetChecksums(output, "v"), testsupport::packetChecksums(input, "v"));
        if (!sound) return;
        EXPECT_EQ(testsupport::packetChecksums(output, "a"), testsupport::packetChecksums(input, "a"));
        EXPECT_EQ(testsupport::streamBytes(output, "a:0"), testsupport::streamBytes(input, "a:0"));
    }

    // Without sound the movie has a single track, so a path such as
    // "moov/trak/mdia/minf/stbl/stsc" can mean only the video track's table.
    std::string videoMovie() {
        qtmovie::SampleSpec spec;
        spec.frameBytes = jpegs;
        spec.frames = static_cast<int>(jpegs.size());
        spec.channels = 0;
        return qtmovie::writeSample(spec).bytes;
    }

    // With these flags ffmpeg writes an initial header that describes no samples and puts the
    // sample tables into fragments through the file. Moving that one header would not be enough to
    // relocate such a movie.
    std::string fragmentedMovie() {
        std::string path = dir.file("fragments.mov");
        testsupport::run({"ffmpeg", "-nostdin", "-v", "error", "-framerate", "25", "-i", dir.file("f%d.jpg"), "-c",
                          "copy", "-movflags", "frag_keyframe+empty_moov", path});
        return testsupport::readFile(path);
    }

    testsupport::TempDir dir;
    // The bytes the video track should hold, in order; the length is also the frame count that
    // expectSameMedia checks.
    std::vector<std::string> jpegs;
};

TEST_F(Relocation, MovieOfThisLibrary) {
    std::string movie = ourMovie();
    std::string input = inputFile(movie), output = dir.file("out.mov");
    Relocated done = relocate(input, output);
    ASSERT_EQ(done.result, 0) << done.out << done.err;
    size_t mdatSize = topLevel(movie)[0].bytes.size();
    EXPECT_EQ(done.err.substr(0, done.err.find('\n') + 1), "mdatsize " + std::to_string(mdatSize) + " mdatstart 0\n");
    expectSameMedia(input, output);

    std::string copy = testsupport::readFile(output);
    EXPECT_EQ(topLevelTypes(copy), (std::vector<std::string>{"moov", "mdat"}));
    EXPECT_EQ(copy.size(), movie.size());
    uint64_t header = topLevel(copy)[0].bytes.size();
    std::vector<uint64_t> before = chunkOffsets(movie), after = chunkOffsets(copy);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); i++) EXPECT_EQ(after[i], before[i] + header) << i;

    qtmovie::ReadMovie read(copy);
    ASSERT_NE(read.get(), nullptr);
    for (const std::string& jpeg : jpegs) {
        std::string frame(jpeg.size(), '\0');
        EXPECT_EQ(quicktime_fetch_frame(read.get(), &frame[0], 0), static_cast<int64_t>(jpeg.size()));
        EXPECT_EQ(frame, jpeg);
    }
}

// The copy of a movie of this library, byte for byte: its header with
// every chunk offset larger by the header's size, then its media data.
// The notes on the media data go to standard error, none to the output.
TEST_F(Relocation, MovieOfThisLibraryExactly) {
    for (int64_t mdatLimit : {int64_t{QUICKTIME_MDAT_LIMIT}, int64_t{6000}}) {
        std::string movie = ourMovie(mdatLimit);
        qtmovie::Atom moov = findAtom(movie, "moov");
        std::string expected = movie.substr(moov.start) + movie.substr(0, moov.start);
        qtmovie::shiftChunkOffsets(expected, 0, static_cast<int64_t>(moov.bytes.size()));
        std::string printed;
        for (const auto& a : topLevel(movie)) {
            if (a.type() == "mdat")
                printed += "mdatsize " + std::to_string(a.bytes.size()) + " mdatstart " + std::to_string(a.start) + "\n";
        }
        printed += "ICH BIN DADA\nICH WRITE DA\n";  // one piece of the copy
        std::string input = inputFile(movie), output = dir.file("out.mov");
        Relocated done = relocate(input, output);
        ASSERT_EQ(done.result, 0) << mdatLimit;
        EXPECT_EQ(done.out, "");
        EXPECT_EQ(done.err, printed);
        EXPECT_TRUE(testsupport::readFile(output) == expected) << mdatLimit;
    }
}

// A header that is already first counts as success, yet no output is written. A result of 0 alone
// therefore does not mean that the output file exists.
TEST_F(Relocation, ItsOwnOutputHasTheHeaderFirstAlready) {
    std::string once = dir.file("once.mov"), twice = dir.file("twice.mov");
    ASSERT_EQ(relocate(inputFile(ourMovie()), once).result, 0);
    Relocated again = relocate(once, twice);
    EXPECT_EQ(again.result, 0);
    EXPECT_NE(again.out.find("quicktime_make_streamable: header already at 0 offset\n"), std::string::npos);
    EXPECT_FALSE(testsupport::fileExists(twice));
}

// Behind "ftyp", or behind anything else that is not media data, the
// header comes first already.
TEST_F(Relocation, HeaderAheadOfTheMediaBehindOtherAtoms) {
    std::string movie = ourMovie();
    qtmovie::Atom moov = findAtom(movie, "moov");
    // The header stands at byte 20 here, behind 12 bytes of "ftyp" and 8 of "free", and the
    // message still speaks of offset 0. The order of the atoms decides, not the position. The
    // chunk offsets can stay as they were, since no copy is made.
    std::string ahead = atom("ftyp", "qt  ") + atom("free", "") + moov.bytes + movie.substr(0, moov.start);
    std::string output = dir.file("out.mov");
    Relocated done = relocate(inputFile(ahead), output);
    EXPECT_EQ(done.result, 0);
    EXPECT_NE(done.out.find("quicktime_make_streamable: header already at 0 offset\n"), std::string::npos);
    EXPECT_FALSE(testsupport::fileExists(output));
}

TEST_F(Relocation, SeveralMediaDataAtoms) {
    std::string movie = ourMovie(6000);
    // At least four atoms means three or more of media data besides the header, so the limit
    // really did split the movie.
    ASSERT_GE(topLevel(movie).size(), 4u);
    std::string input = inputFile(movie), output = dir.file("out.mov");
    ASSERT_EQ(relocate(input, output).result, 0);
    expectSameMedia(input, output);
    std::vector<std::string> types = topLevelTypes(testsupport::readFile(output));
    EXPECT_EQ(types.front(), "moov");
    EXPECT_EQ(std::count(types.begin(), types.end(), "moov"), 1);
    // The header has moved but nothing was added or merged: the copy has as many top-level atoms
    // as the input.
    EXPECT_EQ(types.size(), topLevel(movie).size());
}

// ffmpeg puts "ftyp" and a "wide" placeholder before the media data and
// writes 32-bit chunk offsets ("stco"); a "free" atom stands before the
// header as other versions leave it. Every atom but the header stays where
// it was around the media data; the placeholder, which wraps the media
// data atom for readers, stays with it.
TEST_F(Relocation, MovieOfFfmpeg) {
    std::string input = dir.file("ffmpeg.mov");
    ASSERT_EQ(testsupport::run({"ffmpeg", "-nostdin", "-v", "error", "-framerate", "25", "-i", dir.file("f%d.jpg"),
                                "-c", "copy", input})
                  .status,
              0);
    std::string movie = testsupport::readFile(input);
    qtmovie::Atom moov = findAtom(movie, "moov");
    movie.insert(moov.start, atom("free", std::string(100, '\0')));
    testsupport::writeFile(input, movie);
    EXPECT_EQ(topLevelTypes(movie), (std::vector<std::string>{"ftyp", "wide", "mdat", "free", "moov"}));
    EXPECT_NO_THROW(findAtom(movie, "moov/trak/mdia/minf/stbl/stco"));

    std::string output = dir.file("out.mov");
    Relocated done = relocate(input, output);
    ASSERT_EQ(done.result, 0) << done.out << done.err;
    expectSameMedia(input, output, false);
    testsupport::expectRelocatedCopy(input, output);
    EXPECT_EQ(topLevelTypes(testsupport::readFile(output)),
              (std::vector<std::string>{"ftyp", "moov", "wide", "mdat", "free"}));
}

// Atoms between the media data atoms go along; an old header among them
// becomes free space, so that the copy has one header.
TEST_F(Relocation, AtomsAmongTheMediaData) {
    std::string frame = jpegs[0];
    std::string movie = qtmovie::writeMovie([&](quicktime_movie_file* m) {
        quicktime_setup_video_tracks(m, 1, 64, 48, 24, "jpeg");
        for (size_t i = 0; i < jpegs.size(); i++) {
            quicktime_append_video_frame(m, jpegs[i].data(), static_cast<int64_t>(jpegs[i].size()), 0);
            // After the third frame the open "mdat" atom is closed, a "free" atom of 58 bytes is
            // written straight to the file, and a new "mdat" atom is begun. Frames 0 to 2 thus lie
            // in the first atom and 3 to 5 in the second.
            if (i != 2) continue;
            quicktime_atom_end(m, &m->mdat);
            std::string space = atom("free", std::string(50, '\0'));
            quicktime_io(m)->write_fn(m, space.data(), static_cast<int32_t>(space.size()));
            quicktime_atom_begin(m, &m->mdat, "mdat");
        }
    });
    // With media data behind it, the old header lies inside the range that is copied, which is the
    // case this test is about.
    movie += atom("mdat", "behind the header");
    ASSERT_EQ(topLevelTypes(movie), (std::vector<std::string>{"mdat", "free", "mdat", "moov", "mdat"}));
    std::string input = inputFile(movie), output = dir.file("out.mov");
    ASSERT_EQ(relocate(input, output).result, 0);
    expectSameMedia(input, output, false);
    // The first "free" is the one written between the frames and the second stands where the old
    // header was. Keeping that space lets everything from the first "mdat" on move by one and the
    // same distance.
    EXPECT_EQ(topLevelTypes(testsupport::readFile(output)),
              (std::vector<std::string>{"moov", "mdat", "free", "mdat", "free", "mdat"}));
}

// Nothing behind the header is lost: it follows the media data.
TEST_F(Relocation, AtomsBehindTheHeaderFollowTheMediaData) {
    std::string behind = atom("uuid", "behind the header") + atom("free", std::string(20, '\0'));
    std::string input = inputFile(ourMovie() + behind), output = dir.file("out.mov");
    ASSERT_EQ(relocate(input, output).result, 0);
    testsupport::expectRelocatedCopy(input, output);
    std::string copy = testsupport::readFile(output);
    // No media data follows the old header here, so no "free" atom takes its place, unlike in the
    // test before.
    EXPECT_EQ(topLevelTypes(copy), (std::vector<std::string>{"moov", "mdat", "uuid", "free"}));
    EXPECT_EQ(copy.substr(copy.size() - behind.size()), behind);
}

TEST_F(Relocation, SixtyFourBitMediaDataHeader) {
    std::string movie = ourMovie();
    size_t mdatSize = topLevel(movie)[0].bytes.size();
    // The longer atom header pushes the media data back by 8 bytes, so the chunk offsets must grow
    // by 8 for the input to be a valid movie.
    qtmovie::shiftChunkOffsets(movie, 0, 8);
    // A 32-bit size of 1 says that the real size follows the type as 64 bits. The atom header
    // grows from 8 to 16 bytes, hence mdatSize + 8.
    movie.replace(0, 8, u32Bytes(1) + "mdat" + u64Bytes(mdatSize + 8));
    std::string input = inputFile(movie), output = dir.file("out.mov");
    ASSERT_EQ(relocate(input, output).result, 0);
    expectSameMedia(input, output);
}

// Frames of two durations: the header is written back with the timing it
// was read with.
TEST_F(Relocation, FramesOfSeveralDurationsKeepTheirTiming) {
    qtmovie::SampleSpec spec;
    spec.frameBytes = jpegs;
    spec.frames = 5;
    spec.frameBytes.resize(5);
    spec.channels = 0;
    std::string movie = qtmovie::writeSample(spec).bytes;  // 24 fps: 25 units of 600 a frame
    const std::string sttsPath = "moov/trak/mdia/minf/stbl/stts";
    // Two runs: 2 frames of 25 units and 3 frames of 50, together 50 + 150 = 200 units. The movie
    // as written lasts 5 * 25 = 125.
    std::string stts = atom("stts", u32Bytes(0) + u32Bytes(2) + u32Bytes(2) + u32Bytes(25) + u32Bytes(3) + u32Bytes(50));
    movie = qtmovie::withAtomReplaced(movie, sttsPath, stts);
    // The new total of 200 goes into each duration field, so that the header agrees with its time
    // table. The offsets include the atom header: in "mvhd" and "mdhd" 24 skips size, type,
    // version, two dates and the time scale, in "tkhd" 28 skips the track number and a reserved
    // field as well, and in "elst" 16 is the first entry's duration.
    setU32(movie, "moov/mvhd", 24, 200);
    setU32(movie, "moov/trak/tkhd", 28, 200);
    setU32(movie, "moov/trak/edts/elst", 16, 200);
    setU32(movie, "moov/trak/mdia/mdhd", 24, 200);
    // expectSameMedia takes its frame count from here, and this movie has five.
    jpegs.resize(5);

    std::string input = inputFile(movie), output = dir.file("out.mov");
    ASSERT_EQ(relocate(input, output).result, 0);
    expectSameMedia(input, output, false);
    EXPECT_EQ(findAtom(testsupport::readFile(output), sttsPath).bytes, stts);
}

// A sample-to-chunk table whose runs are out of order still gives every
// chunk its bytes: one frame each here.
TEST_F(Relocation, RunsOfChunksOutOfOrder) {
    // After version and count come two runs of three values: first chunk 3 with 1 frame, then
    // first chunk 1 with 1 frame. Ascending order would put the run for chunk 1 first.
    std::string movie = qtmovie::withAtomReplaced(videoMovie(), "moov/trak/mdia/minf/stbl/stsc",
                                    atom("stsc", u32s({0, 2, 3, 1, 1, 1, 1, 1})));
    std::string input = inputFile(movie), output = dir.file("out.mov");
    Relocated done = relocate(input, output);
    ASSERT_EQ(done.result, 0) << done.out;
    EXPECT_EQ(testsupport::packetChecksums(output, "v"), testsupport::packetChecksums(input, "v"));
}

TEST_F(Relocation, AnOutputThatNamesTheInputIsRefused) {
    const std::string movie = ourMovie();
    std::string input = inputFile(movie);
    std::string hardLink = dir.file("hard.mov"), symbolicLink = dir.file("symbolic.mov");
    ASSERT_EQ(link(input.c_str(), hardLink.c_str()), 0);
    ASSERT_EQ(symlink(input.c_str(), symbolicLink.c_str()), 0);
    // The same name, a second name for the same file and a link to it must all be recognised, so
    // comparing the path strings would not be enough.
    for (const std::string& output : {input, hardLink, symbolicLink}) {
        Relocated done = relocate(input, output);
        EXPECT_EQ(done.result, 1) << output;
        EXPECT_NE(done.out.find("quicktime_make_streamable: the output is the input file\n"), std::string::npos);
        // Opening the output for writing would empty the input, so the refusal has to come before
        // that. The unchanged bytes show that it does.
        EXPECT_EQ(testsupport::readFile(input), movie) << output;
    }
}

TEST_F(Relocation, OutputsThatCannotBeWritten) {
    std::string input = inputFile(ourMovie());
    Relocated missing = relocate(input, dir.file("no/such/dir/out.mov"));
    EXPECT_EQ(missing.result, 1);
    EXPECT_EQ(missing.lastErrorLine(), "quicktime_make_streamable: No such file or directory\n");

    // As `nobody`, who could not replace or remove the device should the
    // relocation ever try.
    testsupport::giveToUnprivilegedUser(dir.path());
    testsupport::expectInUnprivilegedChild([&] { EXPECT_EQ(relocate(input, "/dev/full").result, 1); });
    struct stat status;
    ASSERT_EQ(stat("/dev/full", &status), 0);
    EXPECT_TRUE(S_ISCHR(status.st_mode));  // a device is never removed
}

// Under a file size limit the copy fails part way: nothing is left of it.
void relocateUnderSizeLimit(const std::string& input, const std::string& output) {
    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error that the library can handle.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit;
    // No file may grow beyond 3000 bytes. Lowering the hard limit as well cannot be undone by an
    // ordinary process, so this function must run in a process of its own.
    limit.rlim_cur = limit.rlim_max = 3000;
    setrlimit(RLIMIT_FSIZE, &limit);
    int result = quicktime_make_streamable(input.c_str(), output.c_str());
    // Ends the child at once, without the exit handlers and buffers it inherited from the test
    // program. The code is 0 only if the call failed and the output is gone.
    _exit(result == 1 && !testsupport::fileExists(output) ? 0 : 1);
}

// The output is emptied and written; after a failure the file it names or
// leads to is gone, and a link to it stays a link.
TEST_F(Relocation, FailedCopyLeavesNoOutput) {
    std::string input = inputFile(ourMovie());
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
    const struct {
        const char* what;
        const char* output;  // what is given
        const char* link;    // what it holds when it is a link
        const char* file;    // the older file it names or leads to
    } cases[] = {
        {"an older file", "out.mov", nullptr, "out.mov"},
        {"a link to an older file beside it", "out.lnk", "real.mov", "real.mov"},
        {"a link into another directory", "sub/out.lnk", "../real.mov", "real.mov"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::writeFile(dir.file(c.file), "an older file");
        if (c.link) {
            ASSERT_EQ(symlink(c.link, dir.file(c.output).c_str()), 0);
        }
        EXPECT_EXIT(relocateUnderSizeLimit(input, dir.file(c.output)), testing::ExitedWithCode(0), "");
        EXPECT_FALSE(testsupport::fileExists(dir.file(c.file)));
        if (c.link) {
            EXPECT_TRUE(testsupport::isLinkTo(dir.file(c.output), c.link));
            ASSERT_EQ(unlink(dir.file(c.output).c_str()), 0);
        }
    }
}

// Where the copy cannot be removed, since its directory may not be written,
// a failure leaves it empty: no partial movie.
TEST_F(Relocation, FailedCopyThatCannotBeRemovedIsEmptied) {
    std::string input = inputFile(ourMovie());
    const std::string file = dir.file("locked/out.mov");
    ASSERT_EQ(mkdir(dir.file("locked").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.file("mine").c_str(), 0755), 0);
    ASSERT_EQ(symlink("../locked/out.mov", dir.file("mine/out.lnk").c_str()), 0);
    testsupport::writeFile(file, "");
    testsupport::giveToUnprivilegedUser(dir.path());
    ASSERT_EQ(chmod(dir.file("locked").c_str(), 0555), 0);
    for (const char* output : {"locked/out.mov", "mine/out.lnk"}) {
        SCOPED_TRACE(output);
        testsupport::writeFile(file, "an older file");
        testsupport::expectInUnprivilegedChild([&] {
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit = {3000, 3000};
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
            EXPECT_EQ(quicktime_make_streamable(input.c_str(), dir.file(output).c_str()), 1);
        });
        struct stat status;
        ASSERT_EQ(stat(file.c_str(), &status), 0);
        EXPECT_EQ(status.st_size, 0);
    }
}

// A pipe swapped for a link right after its check: the output is not
// opened through the link.
TEST_F(Relocation, PipeSwappedForALinkAfterItsCheck) {
    std::string input = inputFile(ourMovie());
    const std::string pipe = dir.file("out.pipe"), file = dir.file("file");
    testsupport::writeFile(file, "an older file");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    testsupport::expectInChild([&] {
        testsupport::changeAfterItsCheck(pipe, testsupport::Found::Pipe, [&] { testsupport::swapPipeForLink(pipe, file); });
        EXPECT_EQ(relocate(input, pipe).result, 1);
    });
    EXPECT_EQ(testsupport::readFile(file), "an older file");
    EXPECT_TRUE(testsupport::isLinkTo(pipe, file));
}

// A file made right after the check found no output there is someone
// else's: it is not opened.
TEST(RelocationOutput, FileMadeAfterItsCheckIsNotOpened) {
    testsupport::TempDir dir;
    const std::string output = dir.file("out.mov");
    testsupport::expectInChild([&] {
        testsupport::changeAfterItsCheck(output, testsupport::Found::Nothing,
                                         [&] { testsupport::writeFile(output, "planted"); });
        EXPECT_EQ(quicktime_open_output(output.c_str()), -1);
        EXPECT_EQ(errno, EEXIST);
    });
    EXPECT_EQ(testsupport::readFile(output), "planted");
}

TEST_F(Relocation, OlderOutputIsReplacedWhole) {
    std::string input = inputFile(ourMovie()), output = dir.file("out.mov");
    // Any of these bytes left beyond the end of the copy would show in the size comparison below,
    // so the old file has to be cut and not just written over.
    testsupport::writeFile(output, std::string(500000, 'z'));
    ASSERT_EQ(relocate(input, output).result, 0);
    expectSameMedia(input, output);
    EXPECT_EQ(testsupport::readFile(output).size(), testsupport::readFile(input).size());
}

// As the kernel's protected_symlinks would have it, whatever this
// machine's setting: through a refused link nothing is written.
TEST_F(Relocation, LinksPlantedInSharedDirectoriesAreNotFollowed) {
    if (geteuid() != 0) GTEST_SKIP() << "links and directories of other users are made as root";
    std::string input = inputFile(ourMovie()), expected = dir.file("expected.mov");
    ASSERT_EQ(relocate(input, expected).result, 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);  // the input is read as `nobody` too
    for (const testsupport::LinkCase& c : testsupport::linkCases()) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir root;
        testsupport::PlantedLink planted = testsupport::plantLink(root.path(), c, "an older file");
        testsupport::expectAsFollower(c.follower, [&] {
            Relocated done = relocate(input, planted.path);
            EXPECT_EQ(done.result, c.followed ? 0 : 1);
            if (!c.followed) {
                EXPECT_EQ(done.lastErrorLine(), "quicktime_make_streamable: Permission denied\n");
            }
        });
        EXPECT_TRUE(testsupport::readFile(planted.target) ==
                    (c.followed ? testsupport::readFile(expected) : "an older file"));
        EXPECT_TRUE(testsupport::isLinkTo(planted.link, planted.target));
    }
}

// As the kernel's protected_regular and protected_fifos would have it,
// whatever this machine's setting: a refused name keeps its bytes, and a
// pipe without a reader does not hold the relocation up. (A pipe that may
// be opened gets no copy all the same: the copy is written with seeks.)
TEST_F(Relocation, NamesOthersPlantedInSharedDirectoriesAreNotWritten) {
    if (geteuid() != 0) GTEST_SKIP() << "directories and names of other users are made as root";
    std::string input = inputFile(ourMovie()), expected = dir.file("expected.mov");
    ASSERT_EQ(relocate(input, expected).result, 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);  // the input is read as `nobody` too
    for (const testsupport::NameCase& c : testsupport::nameCases()) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir root;
        testsupport::PlantedName planted = testsupport::plantName(root.path(), c, "an older file");
        testsupport::expectAsFollower(c.writer, [&] {
            Relocated done = relocate(input, planted.path);
            EXPECT_EQ(done.lastErrorLine() == "quicktime_make_streamable: Permission denied\n", !c.written);
            if (c.kind == testsupport::NameKind::File || !c.written) {
                EXPECT_EQ(done.result, c.written ? 0 : 1);
            }
        });
        std::string held = testsupport::heldBy(planted);
        if (c.kind == testsupport::NameKind::File) {
            EXPECT_TRUE(held == (c.written ? testsupport::readFile(expected) : "an older file"));
        }
    }
}

// As far along links as the kernel's own lookup goes, and no further.
TEST_F(Relocation, LinksAreFollowedAsFarAsTheKernelFollowsThem) {
    std::string input = inputFile(ourMovie()), expected = dir.file("expected.mov");
    ASSERT_EQ(relocate(input, expected).result, 0);
    for (const testsupport::LinkWalkCase& c : testsupport::linkWalkCases()) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir root;
        testsupport::PlantedLink planted = c.plant(root.path(), "an older file");
        Relocated done = relocate(input, planted.path);
        EXPECT_EQ(done.result, c.followed ? 0 : 1);
        if (!c.followed) {
            EXPECT_EQ(done.lastErrorLine(), std::string("quicktime_make_streamable: ") + strerror(c.error) + "\n");
        }
        EXPECT_TRUE(testsupport::readFile(planted.target) ==
                    (c.followed ? testsupport::readFile(expected) : "an older file"));
        struct stat status;
        EXPECT_TRUE(lstat(planted.path.c_str(), &status) == 0 && S_ISLNK(status.st_mode));
    }
}

TEST_F(Relocation, InputsThatCannotBeRelocated) {
    std::string movie = ourMovie();
    std::string header = findAtom(movie, "moov").bytes;
    std::string outside = movie;
    qtmovie::shiftChunkOffsets(outside, 0, static_cast<int64_t>(movie.size()) - 100);  // into the header
    const char* outsideMessage = "quicktime_make_streamable: chunk offsets outside the media data\n";
    std::string video = videoMovie(), split = ourMovie(6000);
    std::string unordered = qtmovie::withAtomReplaced(video, "moov/trak/mdia/minf/stbl/stsc",
                                        atom("stsc", u32s({0, 2, 3, 1, 1, 1, 1, 1})));
    qtmovie::Atom stbl = findAtom(video, "moov/trak/mdia/minf/stbl");
    std::string twoTables = qtmovie::withAtomReplaced(video, "moov/trak/mdia/minf/stbl", atom("stbl", stbl.bytes.substr(8) + stco({8})));
    std::string wideMedia = movie;  // the media data atom with the 64-bit header
    qtmovie::shiftChunkOffsets(wideMedia, 0, 8);
    wideMedia.replace(0, 8, u32Bytes(1) + "mdat" + u64Bytes(topLevel(movie)[0].bytes.size() + 8));
    auto pastTheMedia = [](const std::string& m) {  // the last frame ends in the header
        size_t last = chunkOffsetPositions(m).size() - 1;
        return withChunkAt(m, last, chunkOffsets(m).back() + 5);
    };
    const struct {
        const char* name;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"no header", atom("mdat", "media"), "quicktime_make_streamable: no moov atom\n"},
        {"no media data", atom("free", "") + header, "quicktime_make_streamable: no mdat atom\n"},
        {"chunks outside the media data", outside, outsideMessage},
        {"media data cut short", movie + atom("mdat", "media").replace(0, 4, u32Bytes(100000)),
         "quicktime_make_streamable: media data cut short\n"},
        {"a frame running past the media data", pastTheMedia(video), outsideMessage},
        {"the same with runs of chunks out of order", pastTheMedia(unordered), outsideMessage},
        {"a frame running into the next media data atom", withChunkAt(split, 0, topLevel(split)[0].bytes.size() - 2),
         outsideMessage},
        {"a chunk inside a 64-bit media data header", withChunkAt(wideMedia, 0, 8), outsideMessage},
        {"fragments", fragmentedMovie(), "quicktime_make_streamable: fragmented movie\n"},
        {"two chunk offset tables in a track", twoTables, "quicktime_make_streamable: chunk offset tables out of place\n"},
    };
    for (const auto& c : cases) {
        std::string output = dir.file("out.mov");
        Relocated done = relocate(inputFile(c.bytes), output);
        EXPECT_EQ(done.result, 1) << c.name;
        EXPECT_NE(done.out.find(c.message), std::string::npos) << c.name << ": " << done.out << done.err;
        EXPECT_FALSE(testsupport::fileExists(output)) << c.name;
    }

    Relocated missing = relocate(dir.file("missing.mov"), dir.file("out.mov"));
    EXPECT_EQ(missing.result, 1);
    EXPECT_EQ(missing.lastErrorLine(), "quicktime_make_streamable: No such file or directory\n");
}

// ---------------------------------------------------------------- damaged and unusual movies
//
// Small movies with the media data first and the header behind it, their
// tables or atoms hand-made: relocation either refuses one, leaving no
// copy, or writes a copy that the library reads as it reads the input,
// frame for frame and sample for sample.

// `inner` behind a "wide" placeholder whose size field says how far it reaches.
std::string wrapped(const std::string& inner) { return u32Bytes(static_cast<uint32_t>(8 + inner.size())) + "wide" + inner; }

// The movie with its header, the last atom, behind a placeholder that
// carries its size, and the header's own size field set to `ownSize`.
std::string headerWrapped(const std::string& movie, uint32_t ownSize) {
    qtmovie::Atom moov = findAtom(movie, "moov");
    return movie.substr(0, moov.start) + wrapped(moov.bytes.replace(0, 4, u32Bytes(ownSize)));
}

// The movie with its media data, the first atom, behind a placeholder
// that carries its size.
std::string mediaWrapped(std::string movie) {
    qtmovie::shiftChunkOffsets(movie, 0, 8);
    size_t mdatSize = topLevel(movie)[0].bytes.size();
    return wrapped(movie.substr(0, mdatSize)) + movie.substr(mdatSize);
}

// The sample table with its chunk offset table behind a "wide" placeholder
// that carries its size, and `decoy` (or nothing) ahead of it.
std::string offsetsWrapped(const std::string& movie, const std::string& decoy) {
    std::string table = findAtom(movie, qtmovie::kTablePath + "/co64").bytes;
    std::string children = findAtom(movie, qtmovie::kTablePath).bytes.substr(8);
    children.replace(children.find(table), table.size(), decoy + wrapped(table));
    return qtmovie::withAtomReplaced(movie, qtmovie::kTablePath, atom("stbl", children));
}

// The movie with the size field of its header, the last atom, set to 0.
std::string headerOfSizeZero(const std::string& movie) {
    qtmovie::Atom moov = findAtom(movie, "moov");
    return movie.substr(0, moov.start) + moov.bytes.replace(0, 4, u32Bytes(0));
}

// ftyp, the first media data atom, the header, then the second media data
// atom, its size field 0: "up to the end of the file".
std::string lastMediaOfSizeZero() {
    std::string movie = qtmovie::sixFrames(350);  // frames 'a' to 'c' in one media data atom, 'd' to 'f' in the next
    std::vector<qtmovie::Atom> top = topLevel(movie);
    EXPECT_EQ(top.size(), 3u);
    std::string ftyp = atom("ftyp", "qt  ");
    qtmovie::shiftChunkOffsets(movie, top[1].start, static_cast<int64_t>(top[2].bytes.size()));
    qtmovie::shiftChunkOffsets(movie, 0, static_cast<int64_t>(ftyp.size()));
    return ftyp + top[0].bytes + findAtom(movie, "moov").bytes + top[1].bytes.replace(0, 4, u32Bytes(0));
}

// What the library reads of a movie: the frames of its first video track
// and the sound of its first sound track, or why there are none.
std::vector<std::string> libraryReads(const std::string& bytes) {
    testing::internal::CaptureStderr();
    qtmovie::ReadMovie read(bytes);
    testing::internal::GetCapturedStderr();
    if (!read.get()) return {"the movie does not open"};
    std::vector<std::string> reads = qtmovie::fetchFrames(read.get());
    if (quicktime_audio_present(read.get())) reads.push_back(qtmovie::fetchSound(read.get(), {7, 30}));
    return reads;
}

TEST_F(Relocation, DamagedMoviesAreRefusedOrCopiedToReadAlike) {
    using qtmovie::offsetsTable;
    using qtmovie::runsTable;
    using qtmovie::sizesTable;
    using qtmovie::withTables;
    const std::string frames = qtmovie::sixFrames(), sound = qtmovie::threeSoundChunks();
    const char* outside = "chunk offsets outside the media data";
    const struct {
        const char* name;
        std::string bytes;
        const char* refusal;  // null: copied
    } cases[] = {
        // Runs that name chunks out of order, from chunk 0 or past the
        // offset table: the reads and the check place frames alike.
        {"a run from chunk 0",
         withTables(frames, runsTable({{0, 1}}), offsetsTable({508, 8, 108}), sizesTable({100, 150, 100})), nullptr},
        {"runs out of order, the first from chunk 2",
         withTables(frames, runsTable({{2, 1}, {3, 1}, {1, 1}}), offsetsTable({508, 208, 108}),
                    sizesTable({50, 150, 50, 50, 50, 150})),
         nullptr},
        {"a run past the offset table, then one back",
         withTables(frames, runsTable({{1, 1}, {4, 1}, {1, 1}}), offsetsTable({8, 8, 508}),
                    sizesTable({150, 100, 150, 100, 50, 50})),
         outside},
        // Its chunks hold none of the samples that the other tables count.
        {"samples without chunk offsets",
         withTables(frames, runsTable({{0, 3}}), offsetsTable({}), sizesTable({100, 100, 100})), nullptr},
        // PCM takes 4 bytes a sample here, whatever the size table says.
        {"PCM sound with a size per sample",
         withTables(sound, runsTable({{1, 25}}), offsetsTable({8, 108, 283}), sizesTable(std::vector<uint64_t>(75, 1))),
         outside},
        // "wide" placeholders wrap the atom behind them.
        {"a header wrapped, its own size field 0", headerWrapped(frames, 0), nullptr},
        {"a header wrapped, its own size field too small", headerWrapped(frames, 8), nullptr},
        {"media data wrapped", mediaWrapped(frames), nullptr},
        {"an offset table wrapped", offsetsWrapped(frames, ""), nullptr},
        {"an offset table wrapped behind a decoy", offsetsWrapped(frames, offsetsTable(std::vector<uint64_t>(6, 8))),
         "chunk offset tables out of place"},
        // A size field of 0 on the last atom: up to the end of the file.
        {"a header of size 0 at the end", headerOfSizeZero(frames), nullptr},
        {"media data of size 0 behind the header", lastMediaOfSizeZero(), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string input = inputFile(c.bytes), output = dir.file("out.mov");
        std::vector<std::string> inputReads = libraryReads(c.bytes);
        EXPECT_NE(inputReads, std::vector<std::string>{"the movie does not open"});
        Relocated done = relocate(input, output);
        if (c.refusal) {
            EXPECT_EQ(done.result, 1);
            EXPECT_NE(done.out.find(std::string("quicktime_make_streamable: ") + c.refusal + "\n"), std::string::npos)
                << done.out;
            EXPECT_FALSE(testsupport::fileExists(output));
            continue;
        }
        EXPECT_EQ(done.result, 0) << done.out << done.err;
        if (done.result != 0) continue;
        EXPECT_EQ(libraryReads(testsupport::readFile(output)), inputReads);
        Relocated again = relocate(output, dir.file("again.mov"));
        EXPECT_NE(again.out.find("header already at 0 offset"), std::string::npos) << again.out;
        unlink(output.c_str());
    }
}

// ---------------------------------------------------------------- the header rewrite

// A track whose sample table holds `tables` behind a sample description.
std::string track(const std::string& tables, const std::string& beside = "") {
    // The sample description has no entries, and the "tkhd" atom beside it holds plain text. The
    // rewrite must therefore find the tables by walking the atoms, without needing valid contents
    // in the others. What is passed as beside lies in the track but outside the sample table.
    std::string stbl = atom("stbl", atom("stsd", u32Bytes(0) + u32Bytes(0)) + tables);
    return atom("trak", atom("tkhd", "track header") + beside + atom("mdia", atom("minf", stbl)));
}

std::string header(const std::string& tracks) { return atom("moov", atom("mvhd", "movie header") + tracks); }

// A copy of the library's result in C++ types, so that the tests need not release anything.
struct Shifted {
    int result;
    std::string bytes;
    int64_t offsets;
    std::string failure;
};

// The caller owns the bytes that come back and releases them with free. This is done after a
// failure as well, so the call must leave either null or an allocated block there in both cases.
Shifted shiftHeader(const std::string& in, int64_t shift) {
    quicktime_shifted_header out;
    int result = quicktime_shift_header(reinterpret_cast<const unsigned char*>(in.data()),
                                        static_cast<int64_t>(in.size()), shift, &out);
    // The failure text is null when there is none, and a std::string must not be built from null,
    // hence the empty string.
    Shifted shifted{result, "", out.offsets, out.failure ? out.failure : ""};
    if (result == 0) shifted.bytes.assign(reinterpret_cast<const char*>(out.bytes), static_cast<size_t>(out.size));
    free(out.bytes);
    return shifted;
}

TEST(HeaderShift, EveryByteButTheChunkOffsetsIsKept) {
    const uint64_t top32 = 0xFFFFFFFFu;
    std::string userData = atom("udta", atom("stco", u32s({0, 1, 8})));  // no table of chunks
    const struct {
        const char* name;
        std::string in;
        int64_t shift;
        std::string out;
        int64_t offsets;
    } cases[] = {
        {"32-bit offsets", header(track(stco({8, 100}))), 50, header(track(stco({58, 150}))), 2},
        {"64-bit offsets", header(track(co64({8, 0x100000000}))), 16, header(track(co64({24, 0x100000010}))), 2},
        {"the largest 32-bit offset", header(track(stco({8, top32 - 100}))), 100, header(track(stco({108, top32}))),
         2},
        {"32-bit offsets that no longer fit", header(track(stco({8, top32 - 100}))), 101,
         header(track(co64({109, top32 + 1}))), 2},
        {"several tracks", header(track(stco({8})) + track(co64({20, 30})) + userData), 1000,
         header(track(stco({1008})) + track(co64({1020, 1030})) + userData), 3},
        {"atoms the library does not know",
         header(track(stco({8}) + atom("xtra", "kept") + "\0\0\0\0", atom("edts", stco({8}))) + userData), 8,
         header(track(stco({16}) + atom("xtra", "kept") + "\0\0\0\0", atom("edts", stco({8}))) + userData), 1},
        {"bytes behind the entries", header(track(atom("stco", u32s({0, 1, 8}) + "tail"))), 8,
         header(track(atom("stco", u32s({0, 1, 16}) + "tail"))), 1},
        {"no tracks", header(""), 8, header(""), 0},
        {"offsets moved back", header(track(stco({1000, 2000}))), -8, header(track(stco({992, 1992}))), 2},
        // The header's own size field of 0 ("to the end of the file") is
        // read so, and gets the size: the header will not be last.
        {"a header of size 0",
         u32Bytes(0) + header(track(stco({8, 100}))).substr(4), 50, header(track(stco({58, 150}))), 2},
    };
    for (const auto& c : cases) {
        Shifted shifted = shiftHeader(c.in, c.shift);
        ASSERT_EQ(shifted.result, 0) << c.name << ": " << shifted.failure;
        EXPECT_TRUE(shifted.bytes == c.out) << c.name;
        EXPECT_EQ(shifted.offsets, c.offsets) << c.name;
    }
}

// Ahead of the media data every chunk moves by the size of the header
// written; a table turned 64-bit grows the header and moves them further,
// which can push another table past 32 bits.
TEST(HeaderShift, AheadOfTheMediaTheShiftIsTheNewHeadersSize) {
    const uint64_t limit = uint64_t{1} << 32;
    // The size with both tables in 32-bit form: 8 + 20 for "mvhd" + 2 * 88 for the tracks = 204.
    // Each table holds one offset, so each one turned 64-bit adds 4 bytes.
    const uint64_t size = header(track(stco({0})) + track(stco({0}))).size();
    // In the last case the first offset reaches 2^32 at a shift of 204, so its table grows and the
    // shift becomes 208. The second offset, 2^32 - 208, now reaches 2^32 as well, and the final
    // shift is 212. The results are 2^32 + 8 and 2^32 + 4, so the size has to be worked out again
    // until no further table changes.
    const struct {
        const char* name;
        uint64_t first, second;
        std::string out;
    } cases[] = {
        {"both fit", limit - 1 - size, 8, header(track(stco({limit - 1})) + track(stco({8 + size})))},
        {"one no longer fits", limit - size, 8, header(track(co64({limit + 4})) + track(stco({12 + size})))},
        {"so the other no longer fits either", limit - size, limit - 4 - size,
         header(track(co64({limit + 8})) + track(co64({limit + 4})))},
    };
    for (const auto& c : cases) {
        std::string in = header(track(stco({c.first})) + track(stco({c.second})));
        quicktime_shifted_header out;
        // No shift is passed in: the function derives it from the size of the header it is about
        // to write.
        ASSERT_EQ(quicktime_move_header_ahead(reinterpret_cast<const unsigned char*>(in.data()),
                                              static_cast<int64_t>(in.size()), &out),
                  0)
            << c.name;
        EXPECT_TRUE(std::string(reinterpret_cast<const char*>(out.bytes), static_cast<size_t>(out.size)) == c.out)
            << c.name;
        free(out.bytes);
    }
}

// The 64-bit size form of an atom that grows keeps that form.
TEST(HeaderShift, SixtyFourBitSizesGrowInTheirForm) {
    // Size 1, the type, then the real size in 64 bits, which counts these 16 bytes along with the
    // payload.
    auto wide = [](const std::string& type, const std::string& payload) {
        return u32Bytes(1) + type + u64Bytes(16 + payload.size()) + payload;
    };
    auto tracks = [](const std::string& table) {
        return atom("trak", atom("mdia", atom("minf", atom("stbl", table))));
    };
    // 0xFFFFFFF0 + 0x20 = 0x100000010 no longer fits 32 bits, so the table grows by 4 bytes. Each
    // atom around it must grow too, and "moov" has to do so in its 64-bit size field.
    Shifted shifted = shiftHeader(wide("moov", tracks(stco({0xFFFFFFF0u}))), 0x20);
    ASSERT_EQ(shifted.result, 0) << shifted.failure;
    EXPECT_TRUE(shifted.bytes == wide("moov", tracks(co64({0x100000010}))));
}

// A header behind a "wide" placeholder that gives its size, grown by a
// table turned 64-bit: the placeholder gets the new size, the header's own
// size field stays as it stood.
TEST(HeaderShift, APlaceholderCarriesTheSizeOfTheHeaderItWraps) {
    auto ownSize = [](std::string bytes, uint32_t size) { return bytes.replace(0, 4, u32Bytes(size)); };
    for (uint32_t own : {0u, 8u}) {
        Shifted shifted = shiftHeader(wrapped(ownSize(header(track(stco({8, 0xFFFFFFF0u}))), own)), 0x20);
        ASSERT_EQ(shifted.result, 0) << own << ": " << shifted.failure;
        EXPECT_TRUE(shifted.bytes == wrapped(ownSize(header(track(co64({0x28, 0x100000010}))), own))) << own;
    }
}

TEST(HeaderShift, HeadersThatCannotBeShifted) {
    const struct {
        const char* name;
        std::string in;
        int64_t shift;
        const char* failure;
    } cases[] = {
        {"more entries than the table holds", header(track(atom("stco", u32s({0, 3, 8})))), 8,
         "damaged chunk offset table"},
        {"a table too short for its count", header(track(atom("co64", u32s({0})))), 8, "damaged chunk offset table"},
        {"an offset beyond 63 bits", header(track(co64({0x8000000000000000u}))), 8, "chunk offsets out of range"},
        {"an offset beyond 63 bits moved back", header(track(co64({0x8000000000000000u}))), -0x7000000000000000,
         "chunk offsets out of range"},
        {"an offset moved back by the most", header(track(stco({8}))), INT64_MIN, "chunk offsets out of range"},
        {"an offset moved below 0", header(track(stco({1000, 4}))), -8, "chunk offsets out of range"},
        {"an offset moved past 63 bits", header(track(co64({0x7FFFFFFFFFFFFFF0u}))), 0x10, "chunk offsets out of range"},
        {"a compressed header", atom("moov", atom("cmov", atom("dcom", "zlib"))), 8, "compressed movie header"},
        {"two offset tables in a sample table", header(track(stco({8}) + co64({8}))), 8,
         "chunk offset tables out of place"},
    };
    for (const auto& c : cases) {
        Shifted shifted = shiftHeader(c.in, c.shift);
        EXPECT_EQ(shifted.result, 1) << c.name;
        EXPECT_EQ(shifted.failure, c.failure) << c.name;
    }
}

// The offsets of a compressed header cannot be moved where they stand:
// it is refused, not copied inflated.
TEST_F(Relocation, CompressedHeaderIsRefused) {
    std::string movie = ourMovie();
    qtmovie::Atom moov = findAtom(movie, "moov");
    // The media data stays as it was and only the header behind it is replaced by its compressed
    // form, so the refusal can come only from the header.
    std::string input = inputFile(movie.substr(0, moov.start) + qtmovie::compressedHeader(moov.bytes));
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);  // where reading it leaves "Out.bin"
    Relocated done = relocate(input, dir.file("out.mov"));
    // The working directory belongs to the whole process, so it is restored before the results are
    // checked and before another test can run.
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_EQ(done.result, 1);
    EXPECT_NE(done.out.find("quicktime_make_streamable: compressed movie header\n"), std::string::npos) << done.out;
    EXPECT_FALSE(testsupport::fileExists(dir.file("out.mov")));
}

}  // namespace
