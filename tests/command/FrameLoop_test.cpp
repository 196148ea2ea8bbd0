// The real tavisk binary on real frame sequences, the movie read back by
// ffprobe/ffmpeg: what a user gets for what they give.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "MovieProbe.h"
#include "RunTavisk.h"
#include "TestSupport.h"
#include "Unprivileged.h"

using namespace testsupport;

namespace {

// An empty cwd goes into RunOptions as it is. Tests that pass dir.path() instead can use relative
// patterns and movie names, and the paths the program prints back are then relative too, as in
// "./img2.jpg".
RunResult tavisk(const std::vector<std::string>& args, const std::string& cwd = "") {
    RunOptions options;
    options.cwd = cwd;
    return runTavisk(args, options);
}

// Gives the exact text expected on stderr, one line per frame. Callers compare it with ==, so a
// wrong order, a left-out frame or an extra one shows up there before the movie is even looked at.
std::string addingLines(const std::vector<std::string>& names) {
    std::string lines;
    for (const auto& name : names) lines += "Adding " + name + "\n";
    return lines;
}

// Joins the files with nothing between them, the form in which streamBytes hands back a track.
// Frame boundaries are lost in it, which is why sizesOf is compared as well.
std::string concatenated(const TempDir& dir, const std::vector<std::string>& names) {
    std::string bytes;
    for (const auto& name : names) bytes += readFile(dir.file(name));
    return bytes;
}

// The sizes are cast to long so that the result compares directly with the vector packetSizes
// returns.
std::vector<long> sizesOf(const TempDir& dir, const std::vector<std::string>& names) {
    std::vector<long> sizes;
    for (const auto& name : names) sizes.push_back(static_cast<long>(readFile(dir.file(name)).size()));
    return sizes;
}

// The movie has one "jpeg" video track of the first frame's size whose
// samples are the frame files, byte for byte, in frame order, and, when
// every frame is a picture, ffmpeg decodes it without a complaint.
void expectVideoOf(const std::string& movie, const TempDir& dir, const std::vector<std::string>& frames,
                   int width, int height, bool everyFrameDecodes = true) {
    auto streams = probeStreams(movie);
    // ASSERT guards the streams[0] accesses below. It leaves only this helper: the calling test
    // carries on after a failure here.
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].codecType, "video");
    EXPECT_EQ(streams[0].codecName, "mjpeg");
    EXPECT_EQ(streams[0].codecTag, "jpeg");
    EXPECT_EQ(streams[0].width, width);
    EXPECT_EQ(streams[0].height, height);
    EXPECT_EQ(streams[0].frameCount, static_cast<long>(frames.size()));
    // Sizes and bytes are both needed. Frames of 10 and 20 bytes stored as two samples of 15 would
    // give the same joined bytes, and only this line would notice.
    EXPECT_EQ(packetSizes(movie, "v:0"), sizesOf(dir, frames));
    // Compared with == inside EXPECT_TRUE, because EXPECT_EQ would print the binary contents of
    // whole JPEG files on a mismatch.
    EXPECT_TRUE(streamBytes(movie, "v:0") == concatenated(dir, frames));
    if (everyFrameDecodes) {
        EXPECT_EQ(decodeErrors(movie), "");
    }
}

// One directory layout and the movie it must lead to. makeFrames fills an empty directory;
// expectedFrames then serves both as the expected log and as the list of files read back for
// comparison, so those files must still exist after the run.
struct SequenceCase {
    const char* name;
    std::function<void(const TempDir&)> makeFrames;
    std::vector<std::string> expectedFrames;  // in movie order
    // False for a sequence with a frame the decoder would complain about; the track's sizes and
    // bytes are checked all the same.
    bool everyFrameDecodes = true;
};

// The source stays in place, so a caller that wants a rename has to unlink it afterwards.
void copyAs(const TempDir& dir, const std::string& from, const std::string& to) {
    writeFile(dir.file(to), readFile(dir.file(from)));
}

}  // namespace

TEST(FrameLoop, SequencesBecomeTheirFramesInNumberOrder) {
    const SequenceCase cases[] = {
        {"numbers without padding sort by value",
         [](const TempDir& d) {
             makeJpegSequence(d.path(), "img", ".jpg", 1, 2, 64, 48);
             // First number 10, count 1, so just img10.jpg. Sorted as text it would come before
             // img2.jpg; sorted by value the order is 1, 2, 10.
             makeJpegSequence(d.path(), "img", ".jpg", 10, 1, 64, 48);
         },
         {"img1.jpg", "img2.jpg", "img10.jpg"}},
        {"gaps stay gaps",
         [](const TempDir& d) {
             makeJpegSequence(d.path(), "img", ".jpg", 1, 2, 64, 48);
             // Numbers 3 and 4 are never made. The movie is expected to hold three samples, with
             // no filler and no repeated frame for the gap.
             makeJpegSequence(d.path(), "img", ".jpg", 5, 1, 64, 48);
         },
         {"img1.jpg", "img2.jpg", "img5.jpg"}},
        {"padded numbers",
         [](const TempDir& d) {
             makeJpegSequence(d.path(), "img", ".jpg", 1, 3, 64, 48);
             for (int i = 1; i <= 3; ++i) {
                 // makeJpegSequence writes unpadded numbers, so padded names are made by copying.
                 // The unlink that follows matters: with both img1.jpg and img0001.jpg present,
                 // two files would share number 1 and the expected list would be ambiguous.
                 copyAs(d, "img" + std::to_string(i) + ".jpg", "img000" + std::to_string(i) + ".jpg");
                 ::unlink(d.file("img" + std::to_string(i) + ".jpg").c_str());
             }
         },
         {"img0001.jpg", "img0002.jpg", "img0003.jpg"}},
        {"a later frame of another size is added unchanged",
         [](const TempDir& d) {
             makeJpegSequence(d.path(), "img", ".jpg", 1, 1, 64, 48);
             // The movie is still expected to be 64x48, since the track takes its size from frame
             // 1 alone.
             makeJpegSequence(d.path(), "img", ".jpg", 2, 1, 32, 16);
         },
         {"img1.jpg", "img2.jpg"}},
        {"a later frame that is no image is added unchanged",
         [](const TempDir& d) {
             makeJpegSequence(d.path(), "img", ".jpg", 1, 1, 64, 48);
             // The text is put in the second frame on purpose: a first frame that does not decode
             // ends the run, as FirstFrameThatNoReaderDecodes shows.
             writeFile(d.file("img2.jpg"), "not a picture at all\n");
         },
         {"img1.jpg", "img2.jpg"},
         false},
        {"names that do not fit the pattern are left out",
         [](const TempDir& d) {
             makeJpegSequence(d.path(), "img", ".jpg", 1, 2, 64, 48);
             // These four copies hold a proper JPEG, so only the name can keep them out: an ending
             // in another case, a letter after the digits, another prefix, and no digits at all.
             copyAs(d, "img1.jpg", "img3.JPG");
             copyAs(d, "img1.jpg", "img4a.jpg");
             copyAs(d, "img1.jpg", "xmg5.jpg");
             copyAs(d, "img1.jpg", "img.jpg");
         },
         {"img1.jpg", "img2.jpg"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new directory for each case, so that frames left by one case cannot match the pattern
        // in the next.
        TempDir dir;
        c.makeFrames(dir);
        std::string movie = dir.file("out.mov");
        std::string pattern = dir.file("img#.jpg");
        auto result = tavisk({pattern, movie});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, "");
        // The whole of stderr is compared: the pattern as given, then the frames. Any further
        // warning would fail the case.
        EXPECT_EQ(result.err, "image_path=" + pattern + "\n" + addingLines(c.expectedFrames));
        expectVideoOf(movie, dir, c.expectedFrames, 64, 48, c.everyFrameDecodes);
    }
}

TEST(FrameLoop, OneFramePerNumberWhenNamesShareIt) {
    TempDir dir;
    makeJpegSequence(dir.path(), "img", ".jpg", 1, 2, 64, 48);
    copyAs(dir, "img2.jpg", "img001.jpg");  // carries number 1 as well
    std::string movie = dir.file("out.mov");
    auto result = tavisk({dir.file("img#.jpg"), movie});
    ASSERT_EQ(result.status, 0) << result.err;
    bool tookPadded = result.err.find("Adding img001.jpg\n") != std::string::npos;
    bool tookPlain = result.err.find("Adding img1.jpg\n") != std::string::npos;
    // Unequal bools mean exactly one of the two names was taken; both or neither fails. Which one
    // wins is left open, so the test does not depend on the order in which the directory is
    // listed.
    EXPECT_NE(tookPadded, tookPlain) << result.err;
    std::string first = tookPadded ? "img001.jpg" : "img1.jpg";
    // Three files match but two samples are expected. The first is compared with the file named in
    // the log, whichever that was.
    expectVideoOf(movie, dir, {first, "img2.jpg"}, 64, 48);
}

TEST(FrameLoop, AnEmptyLaterFrameBecomesAnEmptySample) {
    TempDir dir;
    makeJpegSequence(dir.path(), "img", ".jpg", 1, 1, 64, 48);
    makeJpegSequence(dir.path(), "img", ".jpg", 3, 1, 64, 48);
    writeFile(dir.file("img2.jpg"), "");
    std::string movie = dir.file("out.mov");
    auto result = tavisk({dir.file("img#.jpg"), movie});
    ASSERT_EQ(result.status, 0) << result.err;
    // The empty file is announced like any other frame and draws no warning.
    EXPECT_EQ(result.err, "image_path=" + dir.file("img#.jpg") + "\n" +
                              addingLines({"img1.jpg", "img2.jpg", "img3.jpg"}));
    auto streams = probeStreams(movie);
    ASSERT_EQ(streams.size(), 1u);
    // The empty sample is counted, so img3.jpg remains the third sample and does not move up into
    // the second one's place.
    EXPECT_EQ(streams[0].frameCount, 3);
    // ffmpeg passes over empty packets; the other two keep their bytes.
    EXPECT_TRUE(streamBytes(movie, "v:0") == concatenated(dir, {"img1.jpg", "img3.jpg"}));
    EXPECT_EQ(decodeErrors(movie), "");
}

TEST(FrameLoop, FrameRateSetsTimingOfTheMovie) {
    struct RateCase {
        const char* fps;
        const char* frameRate;  // as ffprobe states it
        double seconds;         // of 6 frames
    };
    // The duration is 6 divided by the exact rate. For 29.97 that is 30000/1001, giving 6 * 1001 /
    // 30000 = 0.2002 s, and for 23.976 it is 6 * 1001 / 24000 = 0.25025 s. The decimal numbers on
    // the command line thus have to be turned into these fractions.
    const RateCase cases[] = {
        {"24", "24/1", 0.25},         {"25", "25/1", 0.24},
        {"29.97", "30000/1001", 0.2002}, {"23.976", "24000/1001", 0.25025},
        {"7", "7/1", 6.0 / 7},        {"0.5", "1/2", 12.0},
    };
    TempDir dir;
    makeJpegSequence(dir.path(), "f", ".jpg", 1, 6, 32, 32);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fps);
        // Each rate gets a movie name of its own, such as rate29.97.mov, while all cases share the
        // six frames.
        std::string movie = dir.file(std::string("rate") + c.fps + ".mov");
        auto result = tavisk({"-fps", c.fps, dir.file("f#.jpg"), movie});
        ASSERT_EQ(result.status, 0) << result.err;
        auto streams = probeStreams(movie);
        ASSERT_EQ(streams.size(), 1u);
        EXPECT_EQ(streams[0].frameRate, c.frameRate);
        EXPECT_EQ(streams[0].frameCount, 6);
        // At 24 and 23.976 the six frames differ by only 0.00025 s, well inside this tolerance;
        // the rate string checked above is what tells those two apart.
        EXPECT_NEAR(streams[0].duration, c.seconds, 0.002);
        EXPECT_EQ(decodeErrors(movie), "");
    }
}

TEST(FrameLoop, PatternsInTheWorkingDirectoryAndAbsolute) {
    TempDir dir;
    makeJpegSequence(dir.path(), "img", ".jpg", 1, 2, 64, 48);
    const std::vector<std::string> frames{"img1.jpg", "img2.jpg"};
    // The three patterns name the same two files, as the run starts in dir. out.mov is written
    // anew by each pass, so the later passes also cover replacing an existing movie.
    for (const std::string& pattern : std::vector<std::string>{"img#.jpg", "./img#.jpg", dir.file("img#.jpg")}) {
        SCOPED_TRACE(pattern);
        auto result = tavisk({pattern, "out.mov"}, dir.path());
        EXPECT_EQ(result.status, 0) << result.err;
        // The pattern is echoed just as it was typed, whereas the "Adding" lines carry the bare
        // file name for all three forms.
        EXPECT_EQ(result.err, "image_path=" + pattern + "\n" + addingLines(frames));
        expectVideoOf(dir.file("out.mov"), dir, frames, 64, 48);
    }
}

TEST(FrameLoop, PatternErrorsEndTheRun) {
    TempDir dir;
    makeJpegSequence(dir.path(), "img", ".jpg", 1, 1, 64, 48);
    struct ErrorCase {
        std::string pattern;
        std::string message;
    };
    // A '#' at the very start of the name counts like any other. A directory that does not exist
    // gives the same message as one without matches, and the empty pattern is simply one that
    // lacks a '#'.
    const ErrorCase cases[] = {
        {dir.file("img.jpg"), "No '#' found in pattern.\n"},
        {dir.file("img##.jpg"), "More than one '#' found in pattern.\n"},
        {dir.file("#img#.jpg"), "More than one '#' found in pattern.\n"},
        {dir.file("pic#.jpg"), "No matching images.\n"},
        {dir.file("img#[.jpg"), "No matching images.\n"},  // does not compile
        {dir.path() + "/missing/img#.jpg", "No matching images.\n"},
        {"", "No '#' found in pattern.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        // The movie is removed before each run, so that its absence afterwards says something
        // about this case alone. On the first pass there is nothing to remove and the result of
        // unlink is ignored.
        std::string movie = dir.file("out.mov");
        ::unlink(movie.c_str());
        auto result = tavisk({c.pattern, movie});
        EXPECT_EQ(result.status, 1);
        // No "Adding" line is expected: these errors come before the first frame is taken up.
        EXPECT_EQ(result.err, "image_path=" + c.pattern + "\n" + c.message);
        EXPECT_FALSE(fileExists(movie));
    }
}

TEST(FrameLoop, MoviePathsThatCannotBeWritten) {
    TempDir dir;
    makeJpegSequence(dir.path(), "img", ".jpg", 1, 1, 64, 48);
    ::mkdir(dir.file("sub").c_str(), 0755);
    // The first path has parents that do not exist; the second is a directory that does.
    const std::string cases[] = {dir.file("no/such/dir/out.mov"), dir.file("sub")};
    for (const auto& movie : cases) {
        SCOPED_TRACE(movie);
        auto result = tavisk({dir.file("img#.jpg"), movie});
        EXPECT_EQ(result.status, 1);
        // Only the start of the error is compared, because the wording differs between the two
        // paths. The directory's own text is checked after the loop.
        EXPECT_NE(result.err.find("\n\nERROR: "), std::string::npos) << result.err;
    }
    // The run must not create the missing parent directories in its attempt to write the movie.
    EXPECT_FALSE(fileExists(dir.file("no")));
    auto directory = tavisk({dir.file("img#.jpg"), dir.file("sub")});
    EXPECT_NE(directory.err.find("File is a directory."), std::string::npos) << directory.err;
}

TEST(FrameLoop, UnwritableMovieDirectory) {
    TempDir dir;
    makeJpegSequence(dir.path(), "img", ".jpg", 1, 1, 64, 48);
    ::mkdir(dir.file("locked").c_str(), 0555);
    // The copy is made before the directory is handed over, so that it belongs to what the
    // unprivileged user is given. The run has to happen as that user, since root may write into a
    // directory of mode 0555.
    std::string binary = copyTaviskInto(dir.path());
    giveToUnprivilegedUser(dir.path());
    expectInUnprivilegedChild([&] {
        auto result = runTaviskBinary(binary, {dir.file("img#.jpg"), dir.file("locked/out.mov")});
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find("\n\nERROR: "), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("Insufficient access to create file in"), std::string::npos)
            << result.err;
        EXPECT_FALSE(fileExists(dir.file("locked/out.mov")));
    });
}

// The failure is known before the movie is created: an older movie of
// that name stays as it was, and without one no file is made.
TEST(FrameLoop, FirstFrameThatNoReaderDecodes) {
    // nullptr stands for the run without an older movie; the name given to SCOPED_TRACE and the
    // check at the end both branch on it.
    const char* const olderMovies[] = {nullptr, "last night's movie"};
    for (const char* older : olderMovies) {
        SCOPED_TRACE(older ? older : "no older movie");
        TempDir dir;
        writeFile(dir.file("img1.jpg"), "this is not a JPEG file\n");
        makeJpegSequence(dir.path(), "img", ".jpg", 2, 1, 64, 48);
        std::string movie = dir.file("out.mov");
        if (older) writeFile(movie, older);
        auto result = tavisk({dir.file("img#.jpg"), movie});
        EXPECT_EQ(result.status, 1);
        // The frame is announced before it is decoded, so "Adding img1.jpg" comes ahead of the
        // error. img2.jpg is a proper JPEG but is never announced: the run does not skip ahead to
        // a usable first frame.
        EXPECT_EQ(result.err, "image_path=" + dir.file("img#.jpg") + "\nAdding img1.jpg\n\n\nERROR: Unable to open \"" +
                                  dir.file("img1.jpg") + "\".\n\n");
        if (older)
            EXPECT_EQ(readFile(movie), older);
        else
            EXPECT_FALSE(fileExists(movie));
    }
}

TEST(FrameLoop, FrameThatCannotBeOpened) {
    TempDir dir;
    makeJpegSequence(dir.path(), "img", ".jpg", 1, 1, 64, 48);
    // Listed like any name, gone when the loop opens it.
    ASSERT_EQ(::symlink("nowhere.jpg", dir.file("img2.jpg").c_str()), 0);
    auto result = tavisk({"img#.jpg", "out.mov"}, dir.path());
    EXPECT_EQ(result.status, 1);
    // img1.jpg has already been added when the run fails. The message shows "./img2.jpg" though
    // the pattern had no directory, and it comes without the "ERROR:" lead that other failures
    // have.
    EXPECT_EQ(result.err, "image_path=img#.jpg\n" + addingLines({"img1.jpg", "img2.jpg"}) +
                              "Couldn't open ./img2.jpg\n");
}

// As `nobody`, who could not replace or remove the device should the run
// ever try.
TEST(FrameLoop, WriteFailureIsAnError) {
    TempDir dir;
    makeJpegSequence(dir.path(), "img", ".jpg", 1, 3, 64, 48);
    std::string binary = copyTaviskInto(dir.path());
    giveToUnprivilegedUser(dir.path());
    expectInUnprivilegedChild([&] {
        // /dev/full can be opened, but writes to it fail for lack of space. Small frames may sit
        // in a buffer for a while, so the error may arise at a frame or only at the end; the
        // checks below therefore ask for the path and not for one exact wording.
        auto result = runTaviskBinary(binary, {dir.file("img#.jpg"), "/dev/full"});
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find("\n\nERROR: "), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("/dev/full"), std::string::npos) << result.err;
    });
}

TEST(FrameLoop, FrameTooLargeForASampleIsRefused) {
    TempDir dir;
    makeJpegSequence(dir.path(), "img", ".jpg", 1, 1, 64, 48);
    // Sparse: 2 GiB long, nothing on disk.
    writeFile(dir.file("img2.jpg"), "");
    // 2147483648 is 2^31, one more than a signed 32-bit integer can hold and exactly the "2 GiB"
    // at which the message starts to apply.
    ASSERT_EQ(::truncate(dir.file("img2.jpg").c_str(), 2147483648LL), 0);
    auto result = tavisk({"img#.jpg", "out.mov"}, dir.path());
    EXPECT_EQ(result.status, 1);
    // The frame is announced first and refused afterwards, so both "Adding" lines are expected.
    EXPECT_EQ(result.err, "image_path=img#.jpg\n" + addingLines({"img1.jpg", "img2.jpg"}) +
                              "\n\nERROR: Frame ./img2.jpg is 2 GiB or larger; a movie sample cannot hold it.\n\n");
}

TEST(FrameLoop, MovieThatIsOneOfTheFramesIsRefused) {
    TempDir dir;
    makeJpegSequence(dir.path(), "img", ".jpg", 1, 3, 64, 48);
    // A hard link is the same file under another name, and the symbolic link made next leads to
    // img3.jpg. Neither name matches the pattern, so comparing names would miss both; the files
    // themselves have to be compared.
    ASSERT_EQ(::link(dir.file("img2.jpg").c_str(), dir.file("linked.mov").c_str()), 0);
    ASSERT_EQ(::symlink("img3.jpg", dir.file("pointing.mov").c_str()), 0);
    // Read once before any run and compared after each one. Opening the movie for writing would
    // empty the frame it coincides with, and the difference would show here.
    const std::string frames = concatenated(dir, {"img1.jpg", "img2.jpg", "img3.jpg"});
    struct Case {
        std::string movie;
        std::string frame;  // the frame's path as the loop opens it
    };
    const Case cases[] = {
        {"img1.jpg", "./img1.jpg"},
        {"img3.jpg", "./img3.jpg"},
        {"linked.mov", "./img2.jpg"},
        {"pointing.mov", "./img3.jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.movie);
        auto result = tavisk({"img#.jpg", c.movie}, dir.path());
        EXPECT_EQ(result.status, 1);
        // No "Adding" line is expected, so the refusal comes before the frames are gone through,
        // even when the clash is with the last one. The movie is named as the user gave it, the
        // frame with "./" in front.
        EXPECT_EQ(result.err, "image_path=img#.jpg\n\n\nERROR: Couldn't create " + c.movie + ": it is the frame " +
                                  c.frame + ".\n\n");
        EXPECT_TRUE(concatenated(dir, {"img1.jpg", "img2.jpg", "img3.jpg"}) == frames);
    }
}

TEST(FrameLoop, FirstFrameThatDecodesButIsNoJpeg) {
    struct Case {
        const char* format;  // what /usr/bin/convert writes
        const char* pattern;
    };
    // Three rows put other formats under a .jpg name, and the last has an ending that fits its
    // contents. All are refused alike, so it is the contents that decide and not the name.
    const Case cases[] = {{"png", "img#.jpg"}, {"tiff", "img#.jpg"}, {"gif", "img#.jpg"}, {"tiff", "img#.tif"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " as " + c.pattern);
        TempDir dir;
        // Index 3 is where '#' stands in "img#.jpg", which becomes "img1.jpg". A new pattern in
        // the table needs its '#' at the same place.
        std::string first = std::string(c.pattern).replace(3, 1, "1");
        // The "png:" style prefix makes convert write that format whatever the file's ending says.
        RunResult made = run({"/usr/bin/convert", "-size", "64x48", "pattern:checkerboard",
                              std::string(c.format) + ":" + dir.file(first)});
        ASSERT_EQ(made.status, 0) << made.err;
        auto result = tavisk({c.pattern, "out.mov"}, dir.path());
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "image_path=" + std::string(c.pattern) + "\nAdding " + first + "\n\n\nERROR: Frame ./" +
                                  first + " is not a JPEG image.\n\n");
        EXPECT_FALSE(fileExists(dir.file("out.mov")));
    }
}
