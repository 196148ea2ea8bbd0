// The top-level scan of a movie opened for reading: which atoms it reads,
// where it stops, and the maps it starts on the tracks.
#include <gtest/gtest.h>

#include <string>

#include "MovieAtoms.h"
#include "QtTestFile.h"
#include "SampleMovie.h"
#include "TestSupport.h"
#include "TrackReads.h"
#include "quicktime.h"

using qtmovie::atom;
using qtmovie::ReadMovie;
using qtmovie::u32Bytes;
using qttest::hex;

namespace {

// Video tracks are set up before the sound track, so they take places 0 and 1 in the header's
// track table and the sound track comes third.
TEST(Scan, MapsOnTheTracksInTableOrder) {
    std::string frame(50, 'v'), sound(40, 's');
    std::string movie = qtmovie::writeMovie([&](quicktime_movie_file* m) {
        quicktime_setup_video_tracks(m, 2, 16, 16, 24, "jpeg");
        quicktime_setup_audio_track(m, 1, 8000, 8, "raw ");
        // Frames go to the two video tracks in turn, so each ends with 3 samples in tables of its
        // own.
        for (int i = 0; i < 3; i++) {
            quicktime_append_video_frame(m, frame.data(), 50, 0);
            quicktime_append_video_frame(m, frame.data(), 50, 1);
        }
        quicktime_append_audio_chunk(m, sound.data(), 40, 0);
    });
    ReadMovie read(movie);
    ASSERT_NE(read.get(), nullptr);
    ASSERT_EQ(read->video_track_count, 2);
    ASSERT_EQ(read->audio_track_count, 1);
    // Pointers are compared here: a map refers to the track inside the movie header and is no copy
    // of it.
    EXPECT_EQ(read->video_maps[0].track, read->moov.tracks[0]);
    EXPECT_EQ(read->video_maps[1].track, read->moov.tracks[1]);
    // Track ids start at 1 and run on across the kinds, so the only sound track, behind two video
    // tracks, has id 3.
    EXPECT_EQ(read->audio_maps[0].track->tkhd.track_id, 3);
    EXPECT_EQ(read->audio_maps[0].channels, 1);
    EXPECT_EQ(quicktime_trak_sample_count(read.get(), read->video_maps[1].track), 3);
    EXPECT_EQ(read->is_avi, 0);
    // Opening reads through the whole header, yet leaves the position at the start of the file.
    EXPECT_EQ(quicktime_tell(read.get()), 0);
}

// Media data split over several atoms: it begins in the first and ends
// with the last.
TEST(Scan, MediaDataFromTheFirstToTheLastAtom) {
    qtmovie::SampleSpec spec;
    spec.mdatLimit = 3000;
    std::string movie = qtmovie::writeSample(spec).bytes;
    auto top = qtmovie::topLevel(movie);
    // At least three atoms must precede the header, or the split would not be put to the test.
    ASSERT_GE(top.size(), 4u);
    ASSERT_EQ(top.back().type(), "moov");
    ReadMovie read(movie);
    ASSERT_NE(read.get(), nullptr);
    EXPECT_EQ(read->mdat.start, 0);
    // Only the first atom counts for the size, its header included, while the end below is that of
    // the last one. The end equals the start of "moov" because nothing lies between them, hence
    // the check that "moov" comes last.
    EXPECT_EQ(read->mdat.size, static_cast<int64_t>(top[0].bytes.size()));
    EXPECT_EQ(read->mdat.end, static_cast<int64_t>(top.back().start));
}

// The scan reads the file as atoms from offset 0 whatever the form is; a
// RIFF form of type "AVI " is noted.
TEST(Scan, RiffFormsAreNoted) {
    const struct {
        const char* form;
        int isAvi;
    } cases[] = {{"AVI ", 1}, {"WAVE", 0}};
    for (const auto& c : cases) {
        // Taken as an atom, "RIFF" is the size field 0x52494646, far beyond these 32 bytes, and
        // the form's length stands where a type would be.
        qttest::QtTestFile bytes(std::string("RIFF") + hex("00 00 01 00") + c.form + std::string(20, '\0'));
        // The record is built by hand because the parse fails in both cases, and its is_avi flag
        // must still be there to look at afterwards.
        quicktime_movie_file* movie = quicktime_new_record(bytes.io().stream);
        ASSERT_NE(movie, nullptr);
        movie->io.known_length = bytes.io().known_length;
        EXPECT_EQ(quicktime_parse_file(movie), 1) << c.form;  // no movie header
        EXPECT_EQ(movie->is_avi, c.isAvi) << c.form;
        // A failed parse puts the position back to 0 as well.
        EXPECT_EQ(quicktime_tell(movie), 0) << c.form;
        quicktime_free_record(movie);
    }
}

TEST(Scan, FirstAtomThatIsNotFourLettersEndsTheScan) {
    // A complete header follows the odd atom, so a null movie can only come from the scan stopping
    // before it.
    std::string moov = qtmovie::findAtom(qtmovie::writeSample(qtmovie::SampleSpec{}).bytes, "moov").bytes;
    // One type holds digits, the other begins with a byte outside ASCII.
    for (const char* type : {"co64", "\xA9nam"}) {
        testing::internal::CaptureStderr();
        // The movie opens in the constructor, so this has to stand between the start and the end
        // of the capture.
        ReadMovie read(atom(type, "1234") + moov);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(read.get(), nullptr) << type;
        EXPECT_EQ(err, "quicktime_open: error in header\n") << type;
    }
}

TEST(Scan, AtomsBeforeTheMovieHeaderArePassedOver) {
    qtmovie::SampleMovie sample = qtmovie::writeSample(qtmovie::SampleSpec{});
    std::string moov = qtmovie::findAtom(sample.bytes, "moov").bytes;
    // The "wide" atom is a bare header of 8 bytes without a payload. No media data is put into
    // this file, so the test may ask for counts from the tables but not for frames.
    ReadMovie read(atom("ftyp", "qt  ") + hex("00 00 00 08") + "wide" + atom("free", std::string(30, '\0')) + moov);
    ASSERT_NE(read.get(), nullptr);
    ASSERT_EQ(read->video_track_count, 1);
    EXPECT_EQ(quicktime_trak_sample_count(read.get(), read->video_maps[0].track), 5);
}

// Writers may end a list of children with fewer bytes than a header.
TEST(Scan, ListsOfChildrenEndAtAShortRemainder) {
    qtmovie::SampleMovie sample = qtmovie::writeSample(qtmovie::SampleSpec{});
    // Four bytes are fewer than the eight of an atom header, so they cannot be taken for another
    // child.
    const std::string padding(4, '\0');
    std::string trak = qtmovie::findAtom(sample.bytes, "moov/trak").bytes;
    // The track's own size grows by 4, which puts the padding inside it; otherwise the bytes would
    // be read as the start of the next child of "moov".
    trak.replace(0, 4, u32Bytes(static_cast<uint32_t>(trak.size() + 4)));
    std::string paddedTrack = qtmovie::withAtomReplaced(sample.bytes, "moov/trak", trak + padding);
    // Taken from the unpadded sample again, so that each movie has padding in one place only.
    std::string moov = qtmovie::findAtom(sample.bytes, "moov").bytes;
    moov.replace(0, 4, u32Bytes(static_cast<uint32_t>(moov.size() + 4)));
    std::string paddedHeader = qtmovie::withAtomReplaced(sample.bytes, "moov", moov + padding);
    for (const std::string& movie : {paddedTrack, paddedHeader}) {
        ReadMovie read(movie);
        ASSERT_NE(read.get(), nullptr);
        EXPECT_EQ(read->moov.track_count, 2);
        EXPECT_EQ(quicktime_video_frame_count(read.get(), 0), 5);
    }
}

// A size field of 0 takes the last atom to the end of the file, as other
// writers leave it; only at the top level.
TEST(Scan, LastAtomOfSizeZeroReachesTheEndOfTheFile) {
    qtmovie::SampleMovie sample = qtmovie::writeSample(qtmovie::SampleSpec{});
    qtmovie::Atom moov = qtmovie::findAtom(sample.bytes, "moov");
    std::string movie = sample.bytes;
    // Overwriting the four size bytes in place moves nothing, so the chunk offsets stay right and
    // the frames can still be fetched below.
    movie.replace(moov.start, 4, u32Bytes(0));
    ReadMovie read(movie);
    ASSERT_NE(read.get(), nullptr);
    EXPECT_EQ(qtmovie::fetchFrames(read.get()), sample.frames);

    testsupport::TempDir dir;
    std::string path = dir.file("in.mov");
    testsupport::writeFile(path, movie);
    // The signature check works from a path, hence the copy on disk; it has to accept the zero
    // size too.
    EXPECT_EQ(quicktime_check_sig(path.c_str()), 1);

    qttest::QtTestFile file(hex("00 00 00 00") + "free" + std::string(20, 'x'));
    quicktime_atom_header atom{};
    EXPECT_EQ(quicktime_atom_read_top_level(file.file(), &atom), 0);
    // The end is worked out from the file's length: 8 bytes of header and 20 of payload make 28.
    EXPECT_EQ(atom.end, 28);
}

// The samples of a fragmented movie lie in fragments that the header's
// tables do not hold: such a movie is refused, not opened empty.
TEST(Scan, FragmentedMoviesAreRefused) {
    std::string movie = qtmovie::writeSample(qtmovie::SampleSpec{}).bytes;
    std::string mvhd = qtmovie::findAtom(movie, "moov/mvhd").bytes;
    std::string trex = atom("trex", std::string(24, '\0'));
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"fragments announced in the header", qtmovie::withAtomReplaced(movie, "moov/mvhd", mvhd + atom("mvex", trex))},
        {"a movie fragment", movie + atom("moof", atom("mfhd", std::string(8, '\0')))},
    };
    // Opening and rewriting as streamable are both tried, since each has to turn the movie down.
    for (const auto& c : cases) {
        testsupport::TempDir dir;
        std::string path = dir.file("in.mov");
        testsupport::writeFile(path, c.bytes);
        testing::internal::CaptureStderr();
        EXPECT_EQ(quicktime_open(path.c_str(), 1, 0), nullptr) << c.name;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "quicktime_open: fragmented movies are not read\n") << c.name;
        // What the rewriting prints is caught but not compared. Both captures must end within the
        // round, because googletest allows one capture per stream at a time.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(quicktime_make_streamable(path.c_str(), dir.file("out.mov").c_str()), 1) << c.name;
        testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
    }
}

}  // namespace
