// The movie header atoms: "moov", "mvhd", "udta", the compressed header
// "cmov" and how damaged headers are read.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <string>
#include <utility>

#include "MovieAtoms.h"
#include "QtTestFile.h"
#include "TestSupport.h"
#include "quicktime.h"

using qtmovie::atom;
using qtmovie::findAtom;
using qtmovie::ReadMovie;
using qtmovie::u32At;
using qtmovie::u32Bytes;
using qtmovie::writeMovie;
using qttest::hex;

namespace {

// Checks the movie header in both directions: movies written through the library are searched for
// the expected atoms, and headers pieced together by hand are opened to see what is accepted,
// skipped or refused. Most inputs start from a written movie, such as the one this helper makes
// with the given number of 10-byte frames, whose atoms are then cut out, changed or wrapped again.
// The tests of the compressed header share a fixture that changes the working directory of the
// whole process, and so must restore it. Messages on stderr are captured around the open, because
// that is when they are printed.
std::string videoMovie(int frames) {
    std::string frame(10, 'v');
    return writeMovie([&](quicktime_movie_file* m) {
        quicktime_setup_video_tracks(m, 1, 16, 16, 24, "jpeg");
        for (int i = 0; i < frames; i++) quicktime_append_video_frame(m, frame.data(), 10, 0);
    });
}

TEST(Moov, MovieDurationIsTheLongestTrackInMovieUnits) {
    std::string movie = videoMovie(10);
    std::string mvhd = findAtom(movie, "moov/mvhd").bytes;
    // Offsets into an atom count its 8 bytes of size and type. Ten frames at 24 a second last
    // 10/24 s, which is 250 units at 600 a second.
    EXPECT_EQ(u32At(mvhd, 24), 250u);  // duration
    EXPECT_EQ(u32At(mvhd, 96), 250u);  // selection duration

    // One byte a sample at 44100 a second makes this 10 s of sound, or 6000 units. That outlasts
    // the 250 of the video, so the sound track has to set the movie's duration.
    std::string sound(441000, 's');
    std::string frame(10, 'v');
    movie = writeMovie([&](quicktime_movie_file* m) {
        quicktime_setup_video_tracks(m, 1, 16, 16, 24, "jpeg");
        quicktime_setup_audio_track(m, 1, 44100, 8, "raw ");
        for (int i = 0; i < 10; i++) quicktime_append_video_frame(m, frame.data(), 10, 0);
        quicktime_append_audio_chunk(m, sound.data(), 441000, 0);
    });
    EXPECT_EQ(u32At(findAtom(movie, "moov/mvhd").bytes, 24), 6000u);
    // The 8 skips the header of the "trak" atom, which works because "tkhd" is its first child; 28
    // is the duration's place within "tkhd".
    EXPECT_EQ(u32At(findAtom(movie, "moov/trak", 1).bytes, 8 + 28), 6000u);  // its "tkhd" duration
}

TEST(Moov, UserDataTextsInOrder) {
    std::string movie = writeMovie([](quicktime_movie_file* m) {
        quicktime_store_name(m, "abc");
        quicktime_store_copyright(m, "c");
    });
    EXPECT_EQ(findAtom(movie, "moov/udta").bytes,
              hex("00 00 00 4D") + "udta" +
                  hex("00 00 00 0D  A9") + "cpy" + hex("00 01  00 00") + "c" +
                  hex("00 00 00 0F  A9") + "nam" + hex("00 03  00 00") + "abc" +
                  hex("00 00 00 29  A9") + "inf" + hex("00 1D  00 00") + "Made with tavisk movie writer");
}

TEST(Moov, EmitReturnsToTheEndOfTheMediaData) {
    testsupport::TempDir dir;
    quicktime_movie_file* movie = quicktime_open(dir.file("m.mov").c_str(), 0, 1);
    ASSERT_NE(movie, nullptr);
    quicktime_setup_video_tracks(movie, 1, 16, 16, 24, "jpeg");
    std::string frame(10, 'v');
    quicktime_append_video_frame(movie, frame.data(), 10, 0);
    EXPECT_EQ(quicktime_moov_emit(movie, &movie->moov), 0);
    // The media data is 8 bytes of header and one frame of 10. Emitting moves the position past
    // the header atoms, so it has to come back to 18, or the next frame would land behind them.
    EXPECT_EQ(quicktime_tell(movie), 18);
    EXPECT_EQ(movie->mdat.end, 18);
    EXPECT_EQ(quicktime_finish_and_close(movie), 0);
}

TEST(Moov, ShiftMovesEveryChunkOfEveryTrack) {
    // The checks run inside the callback because the movie record is gone once writeMovie has
    // closed it. No media bytes are written; the chunks are only entered in the tables.
    writeMovie([](quicktime_movie_file* m) {
        quicktime_setup_video_tracks(m, 2, 16, 16, 24, "jpeg");
        for (int t = 0; t < 2; t++) {
            quicktime_record_chunk(m, m->video_maps[t].track, 8, 1, 0, 1, 10);
            quicktime_record_chunk(m, m->video_maps[t].track, 5008, 2, 1, 1, 10);
        }
        quicktime_moov_shift_offsets(&m->moov, 1000);
        for (int t = 0; t < 2; t++) {
            const quicktime_stco_table& stco = m->video_maps[t].track->mdia.minf.stbl.stco;
            EXPECT_EQ(stco.entries[0], 1008);
            EXPECT_EQ(stco.entries[1], 6008);
        }
        // Takes the shift back, so that the close works with the offsets that were recorded.
        quicktime_moov_shift_offsets(&m->moov, -1000);
    });
}

TEST(Moov, WrittenMovieReadsBack) {
    std::string frame(10, 'v'), sound(400, 's');
    std::string movie = writeMovie([&](quicktime_movie_file* m) {
        quicktime_setup_video_tracks(m, 1, 320, 240, 29.97f, "jpeg");
        quicktime_setup_audio_track(m, 2, 44100, 16, "sowt");
        quicktime_store_name(m, "read back");
        for (int i = 0; i < 3; i++) {
            quicktime_append_video_frame(m, frame.data(), 10, 0);
            quicktime_append_audio_chunk(m, sound.data(), 100, 0);
        }
    });
    // Each round wrote 10 bytes of video and 400 of sound (100 samples of 4 bytes), so the third
    // video chunk stands at 8 + 2 * 410 = 828 and the media data atom has 8 + 3 * 410 = 1238
    // bytes.
    ReadMovie read(movie);
    ASSERT_NE(read.get(), nullptr);
    EXPECT_EQ(read->moov.track_count, 2);
    EXPECT_EQ(read->moov.mvhd.time_scale, 30000);
    EXPECT_EQ(read->moov.mvhd.next_track_id, 3);
    EXPECT_STREQ(quicktime_name_text(read.get()), "read back");
    EXPECT_STREQ(quicktime_info_text(read.get()), "Made with tavisk movie writer");
    EXPECT_EQ(read->mdat.start, 0);
    EXPECT_EQ(read->mdat.size, 8 + 3 * (10 + 400));
    ASSERT_EQ(read->video_track_count, 1);
    ASSERT_EQ(read->audio_track_count, 1);
    EXPECT_EQ(read->audio_maps[0].channels, 2);
    const quicktime_track_record* video = read->video_maps[0].track;
    EXPECT_EQ(video->tkhd.track_id, 1);
    EXPECT_EQ(video->mdia.minf.stbl.stco.entry_count, 3);
    EXPECT_EQ(video->mdia.minf.stbl.stco.entries[2], 8 + 2 * 410);
    EXPECT_EQ(quicktime_trak_sample_count(read.get(), read->audio_maps[0].track), 300);
}

TEST(Moov, EmptyUserDataKeepsTheDefaultsAndTheNextChildIsRead) {
    std::string mvhd = findAtom(videoMovie(0), "moov/mvhd").bytes;
    // Bytes 20 to 23 hold the time scale. An unusual value there proves that "mvhd" was read after
    // the empty "udta" and is not just a default.
    mvhd.replace(20, 4, u32Bytes(1234));
    ReadMovie read(atom("moov", atom("udta", "") + mvhd));
    ASSERT_NE(read.get(), nullptr);
    EXPECT_EQ(read->moov.mvhd.time_scale, 1234);
    EXPECT_STREQ(quicktime_info_text(read.get()), "Made with tavisk movie writer");
}

TEST(Moov, TracksBeyondTheTableAreSkipped) {
    std::string tracks;
    // One track more than the table holds: the last must be passed over without failing the open
    // or being counted.
    for (int i = 0; i < 1025; i++) tracks += atom("trak", "");
    ReadMovie read(atom("moov", tracks));
    ASSERT_NE(read.get(), nullptr);
    EXPECT_EQ(read->moov.track_count, 1024);
}

// Headers that a careless or hostile writer made: each ends in a refusal.
TEST(Moov, DamagedHeadersAreRefused) {
    std::string mvhd = findAtom(videoMovie(0), "moov/mvhd").bytes;
    std::string farChunk = videoMovie(1);
    // The first entry follows 8 bytes of atom header, 4 of version and flags and 4 of entry count.
    // With the top bit set, the 64-bit offset is negative when taken as a signed file position.
    farChunk[findAtom(farChunk, "moov/trak/mdia/minf/stbl/co64").start + 16] = '\x80';  // offset's top byte
    // Sizes written with u32Bytes are false on purpose, while atom() computes true ones. The
    // "mvhd" atom really has 108 bytes, so 200 runs past its parent and 4 cannot even cover the 8
    // bytes of size and type. The text case declares 0x40 = 64 bytes where only 2 follow.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"child past its parent", atom("moov", u32Bytes(200) + "mvhd" + mvhd.substr(8))},
        {"child smaller than its header", atom("moov", u32Bytes(4) + "mvhd" + mvhd.substr(8))},
        {"header cut short by the end of the file", atom("moov", mvhd).substr(0, 60)},
        {"track child past the track", atom("moov", atom("trak", u32Bytes(50) + "tkhd"))},
        {"text longer than its child",
         atom("moov", atom("udta", atom("\xA9nam", hex("00 40  00 00") + "ab")))},
        {"compressed data shorter than its header",
         atom("moov", atom("cmov", atom("dcom", "zlib") + atom("cmvd", "")))},
        {"compressed data past its parent", atom("moov", atom("cmov", u32Bytes(64) + "cmvd" + "1234"))},
        {"chunk offset beyond any file position", farChunk},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        ReadMovie read(c.bytes);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(read.get(), nullptr) << c.name;
        // The message is checked as well as the null result, so that a failure to open the file
        // for some other reason does not pass as a refusal.
        EXPECT_NE(err.find("quicktime_open: error in header"), std::string::npos) << c.name;
    }
}

// A sound track whose description is `entryBytes` long, its extension
// zeros up to there: the file's first bytes, and its whole length.
std::pair<std::string, int64_t> soundDescriptionMovie(uint32_t entryBytes) {
    // The fixed fields of the entry take 52 bytes, counting its own size field, so the extension
    // is entryBytes - 52 long. Only those 52 bytes are built here; the sizes declare the rest.
    std::string entry = u32Bytes(entryBytes) + "sowt" + std::string(6, '\0') + hex("00 01") +  // data reference
                        hex("00 01 00 00") + "lnux" +                    // version 1, revision, vendor
                        hex("00 02 00 10 00 00 00 00 AC 44 00 00") +     // channels, bits, id, packet, rate
                        hex("00 00 00 01 00 00 00 02 00 00 00 04 00 00 00 02");  // the packet counts
    std::string tables = std::string("stsd") + hex("00 00 00 00 00 00 00 01") + entry;
    // The count runs on the declared length, not on tables.size(), and is 64 bits wide. The 16 are
    // size, type, version with flags, and entry count.
    int64_t size = int64_t{entryBytes} + 16;
    tables = u32Bytes(static_cast<uint32_t>(size)) + tables;
    tables = u32Bytes(static_cast<uint32_t>(size += 8)) + "stbl" + tables;
    std::string smhd = atom("smhd", std::string(8, '\0'));
    tables = u32Bytes(static_cast<uint32_t>(size += 8 + smhd.size())) + "minf" + smhd + tables;
    // Works from the inside out, since each holder's size includes everything within it. For an
    // entry of 4052 bytes, "stsd" has 4068, "stbl" 4076, "minf" 4100, and the three holders here
    // 4108, 4116 and 4124.
    for (const char* holder : {"mdia", "trak", "moov"})
        tables = u32Bytes(static_cast<uint32_t>(size += 8)) + holder + tables;
    return {tables, size};
}

// An extension that cannot be kept, more than 2 GiB (in a sparse file),
// fails the open, as any part of the header that cannot be read does.
TEST(Moov, SoundExtensionThatCannotBeKeptFailsTheOpen) {
    const struct {
        const char* name;
        uint32_t entryBytes;
        bool opens;
    } cases[] = {
        {"an extension of 4000 bytes", 4052, true},
        {"an extension of more than 2 GiB", 0x80000100u, false},
    };
    for (const auto& c : cases) {
        testsupport::TempDir dir;
        std::string path = dir.file("sound.mov");
        std::pair<std::string, int64_t> movie = soundDescriptionMovie(c.entryBytes);
        testsupport::writeFile(path, movie.first);
        // Lengthens the file to the declared size with zeros that are not written out, which is
        // why this test opens the path itself instead of using ReadMovie.
        ASSERT_EQ(truncate(path.c_str(), movie.second), 0);
        testing::internal::CaptureStderr();
        quicktime_movie_file* read = quicktime_open(path.c_str(), 1, 0);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(read != nullptr, c.opens) << c.name << ": " << err;
        if (!read) continue;
        EXPECT_EQ(read->audio_maps[0].track->mdia.minf.stbl.stsd.entries[0].extension_size, 4000) << c.name;
        quicktime_finish_and_close(read);
    }
}

TEST(Moov, LeafLongerThanItsFieldsIsSkippedToItsEnd) {
    std::string mvhd = findAtom(videoMovie(0), "moov/mvhd").bytes;
    // If reading went on right after the known fields, the 12 zeros would be taken for the next
    // atom and the name behind them would be missed.
    std::string longer = atom("mvhd", mvhd.substr(8) + std::string(12, '\0'));
    ReadMovie read(atom("moov", longer + atom("udta", atom("\xA9nam", hex("00 01  00 00") + "n"))));
    ASSERT_NE(read.get(), nullptr);
    EXPECT_STREQ(quicktime_name_text(read.get()), "n");
}

// ---------------------------------------------------------------- compressed header

// Runs in a fresh working directory, where "Out.bin" lands.
class CompressedHeader : public testing::Test {
protected:
    void SetUp() override {
        // The old directory has to be noted before the change, as TearDown returns to it. From
        // here on, relative names such as "Out.bin" refer to the temporary directory.
        ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        std::string movie = writeMovie([](quicktime_movie_file* m) {
            quicktime_setup_video_tracks(m, 1, 16, 16, 24, "jpeg");
            quicktime_setup_audio_track(m, 1, 8000, 8, "raw ");
            quicktime_store_name(m, "packed");
            std::string frame(10, 'v');
            quicktime_append_video_frame(m, frame.data(), 10, 0);
        });
        // The whole atom is kept, with its size and type, because that is what the compressed data
        // has to inflate to.
        inflated = findAtom(movie, "moov").bytes;
    }
    // Runs before the fixture's members are destroyed, so the process has left the temporary
    // directory by the time dir goes.
    void TearDown() override { ASSERT_EQ(chdir(previous), 0); }

    // A movie whose header is `inflated`, compressed with the code given.
    std::string packedMovie(const char* compressor = "zlib", bool corrupt = false) {
        // The chunk offsets inside the header still belong to the movie it was taken from, so
        // tests using this can look at the header but not fetch frames.
        return atom("mdat", "") + qtmovie::compressedHeader(inflated, compressor, corrupt);
    }

    // The movie with `declared` as the inflated size and `padding` bytes
    // behind the compressed stream (zlib stops at the stream's end), so
    // that the compressed data counts that many bytes more.
    std::string declaring(uint32_t declared, size_t padding = 0) {
        std::string movie = packedMovie();
        std::string cmvd = findAtom(movie, "moov/cmov/cmvd").bytes;
        // Skips 12 bytes of the old atom, 8 of header and 4 of inflated size, and keeps the zlib
        // stream unchanged.
        std::string payload = u32Bytes(declared) + cmvd.substr(12) + std::string(padding, '\0');
        return qtmovie::withAtomReplaced(movie, "moov/cmov/cmvd", atom("cmvd", payload));
    }

    testsupport::TempDir dir;
    char previous[4096];
    std::string inflated;
};

TEST_F(CompressedHeader, InflatedHeaderIsReadAndKeptInTheSideFile) {
    ReadMovie read(packedMovie());
    ASSERT_NE(read.get(), nullptr);
    EXPECT_EQ(read->moov.track_count, 2);
    EXPECT_EQ(read->video_track_count, 1);
    EXPECT_EQ(read->audio_track_count, 1);
    EXPECT_STREQ(quicktime_name_text(read.get()), "packed");
    EXPECT_EQ(read->io.memory_source, nullptr);

    std::string side = testsupport::readFile("Out.bin");
    // The side file holds the inflated atom followed by 16 zero bytes, so its size is not that of
    // the header alone.
    EXPECT_EQ(side.size(), inflated.size() + 16);
    EXPECT_EQ(side.substr(0, inflated.size()), inflated);
    EXPECT_EQ(side.substr(inflated.size()), std::string(16, '\0'));
}

TEST_F(CompressedHeader, OtherCompressorIsNamedAndInflatedAnyway) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ReadMovie read(packedMovie("abcd"));
    // An exact comparison: the open may print this one line on stderr and nothing else. The code
    // is merely reported, and the data still goes through zlib.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Header not compressed with zlib\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_NE(read.get(), nullptr);
    EXPECT_EQ(read->moov.track_count, 2);
}

TEST_F(CompressedHeader, CorruptStreamIsRefused) {
    testing::internal::CaptureStderr();
    ReadMovie read(packedMovie("zlib", true));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(read.get(), nullptr);
    // The spoiled bytes come right after the 2-byte zlib header. 0xFF there announces a block type
    // that deflate does not define, for which zlib returns Z_DATA_ERROR, -3.
    EXPECT_NE(err.find("QT cmov inflate: ERR -3\n"), std::string::npos) << err;
    EXPECT_FALSE(testsupport::fileExists("Out.bin"));
}

// zlib gives at most 1032 bytes for one: a header that declares more than
// its compressed bytes can give is damaged, and gets no room for it.
TEST_F(CompressedHeader, DeclaredSizeBeyondWhatTheBytesGiveIsRefused) {
    // Without the 8 bytes of header and 4 of inflated size, this is the compressed length that the
    // limit is worked out from. If it were 300, a declared size of 309600 would pass and 309601
    // would not.
    const size_t packed = findAtom(packedMovie(), "moov/cmov/cmvd").bytes.size() - 12;
    const struct {
        const char* name;
        uint32_t declared;
        bool opens;
    } cases[] = {
        {"the most the bytes give", static_cast<uint32_t>(1032 * packed), true},
        {"one more", static_cast<uint32_t>(1032 * packed + 1), false},
        {"4 GiB", 0xFFFFFFF0u, false},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        // The temporary movie is closed at the end of this statement, while stderr is still
        // captured. The largest allowed size opens although the stream gives fewer bytes than
        // declared.
        bool opened = ReadMovie(declaring(c.declared)).get() != nullptr;
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(opened, c.opens) << c.name;
        if (c.opens) continue;
        EXPECT_NE(err.find("QT cmov: declared size " + std::to_string(c.declared) + " past what " +
                           std::to_string(packed) + " compressed bytes give\n"),
                  std::string::npos)
            << c.name << ": " << err;
    }
}

TEST_F(CompressedHeader, SideFileNeverReplacesAFileOrFollowsALink) {
    testsupport::writeFile("Out.bin", "keep");
    {
        // The open has to succeed even though the side file cannot be made; the inner scope closes
        // the movie before the file is looked at.
        ReadMovie read(packedMovie());
        ASSERT_NE(read.get(), nullptr);
    }
    EXPECT_EQ(testsupport::readFile("Out.bin"), "keep");

    ASSERT_EQ(unlink("Out.bin"), 0);
    // The link points to a file that does not exist, so writing through it would create
    // "target.bin".
    ASSERT_EQ(symlink("target.bin", "Out.bin"), 0);
    {
        ReadMovie read(packedMovie());
        ASSERT_NE(read.get(), nullptr);
        EXPECT_EQ(read->moov.track_count, 2);
    }
    EXPECT_FALSE(testsupport::fileExists("target.bin"));
}

#if !defined(__SANITIZE_ADDRESS__)
// A declared size the memory cannot hold ends in a refusal, not an exit.
void openUnderMemoryLimit(const std::string& movie) {
    // Lowers the hard limit too, which an ordinary process cannot raise again, so this must run in
    // a child process. The limit is 1 GiB of address space.
    struct rlimit limit;
    limit.rlim_cur = limit.rlim_max = 1024L * 1024 * 1024;
    setrlimit(RLIMIT_AS, &limit);
    bool refused;
    {
        ReadMovie read(movie);
        refused = read.get() == nullptr;
    }
    // Leaves at once with the result as exit code, without running the test program's own exit
    // handlers in the child.
    _exit(refused ? 0 : 1);
}
#endif

// The padding is 0xFFFFFFF0 / 1032 = 4161790 bytes, and 1032 times that is exactly the declared
// size. The check against the compressed length therefore passes, and it is the allocation of
// nearly 4 GiB that fails under the limit.
TEST_F(CompressedHeader, HeaderTooLargeForMemoryIsRefused) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#else
    // Compressed bytes enough for the size: the room is asked for, and refused.
    EXPECT_EXIT(openUnderMemoryLimit(declaring(0xFFFFFFF0u, 0xFFFFFFF0u / 1032)), testing::ExitedWithCode(0),
                "QT cmov: malloc err moov_sz");
#endif
}

}  // namespace
