// Reading the media of a movie opened for reading: frames, sound samples,
// parts of chunks, the chunk nearest the file position, and frames read
// by the caller; against the bytes that went in, of movies written by the
// library and by the tavisk command.
#include <gtest/gtest.h>

#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

#include "MovieAtoms.h"
#include "MovieProbe.h"
#include "SampleMovie.h"
#include "SmallMovies.h"
#include "TestSupport.h"
#include "TrackReads.h"
#include "quicktime.h"

using qtmovie::atom;
using qtmovie::fetchFrames;
using qtmovie::fetchSound;
using qtmovie::ReadMovie;
using qtmovie::SampleSpec;
using qtmovie::writeSample;

namespace {

// Samples to ask for in successive reads, chosen not to fit the chunks. The first three reads end
// at sample 341; the fourth runs to 1342 and so crosses the end of the 700 samples in chunk 1.
const std::vector<int64_t> kOddPieces = {1, 7, 333, 1001, 4097, 2};

TEST(MovieReads, EveryFrameIsItsSourceBytes) {
    qtmovie::SampleMovie sample = writeSample(SampleSpec{});
    ReadMovie read(sample.bytes);
    ASSERT_NE(read.get(), nullptr);
    // The helper reads through the cursor, which therefore ends at 5, behind the last frame.
    EXPECT_EQ(fetchFrames(read.get()), sample.frames);
    EXPECT_EQ(quicktime_video_cursor(read.get(), 0), 5);
    // One byte is enough of a buffer, because a read past the end must return 0 and write nothing.
    char past = 'x';
    EXPECT_EQ(quicktime_fetch_frame(read.get(), &past, 0), 0);  // past the last frame
    EXPECT_EQ(past, 'x');
}

TEST(MovieReads, SoundInOddPiecesIsTheSourcePcm) {
    // The three formats have 4, 1 and 2 bytes to a sample, so an error in turning samples into
    // bytes cannot cancel out in all of them.
    const struct {
        int channels, rate, bits;
    } cases[] = {{2, 44100, 16}, {1, 22050, 8}, {2, 48000, 8}};
    for (const auto& c : cases) {
        SampleSpec spec;
        spec.channels = c.channels, spec.rate = c.rate, spec.bits = c.bits;
        qtmovie::SampleMovie sample = writeSample(spec);
        ReadMovie read(sample.bytes);
        ASSERT_NE(read.get(), nullptr);
        EXPECT_EQ(fetchSound(read.get(), kOddPieces), sample.sound) << c.channels << " x " << c.bits;
        EXPECT_EQ(quicktime_audio_cursor(read.get(), 0), quicktime_audio_sample_count(read.get(), 0));
    }
}

// Sound tables give each sample frame a constant size of 1 (version-0
// sound form) or its bytes (version-2 form); samples count frames in both.
TEST(MovieReads, SoundWhateverConstantSizeTheTableGives) {
    qtmovie::SampleMovie sample = writeSample(SampleSpec{});
    for (int64_t constantSize : {1, 4}) {
        ReadMovie read(sample.bytes);
        ASSERT_NE(read.get(), nullptr);
        // The table is changed in memory after opening, so the same file is read under both sizes.
        quicktime_track_record* sound = read->audio_maps[0].track;
        sound->mdia.minf.stbl.stsz.sample_size = constantSize;
        EXPECT_EQ(fetchSound(read.get(), kOddPieces), sample.sound) << constantSize;
        // 40 bytes into chunk 2 are 10 samples of 4 bytes, behind the 700 of chunk 1, hence 710
        // below. Dividing by a constant size of 1 would give 740 instead.
        quicktime_seek_to(read.get(), quicktime_chunk_offset_of(sound, 2) + 40);
        // Sets the cursors from the file position, so the seek has to come first.
        quicktime_sync_cursors(read.get());
        EXPECT_EQ(quicktime_audio_cursor(read.get(), 0), 700 + 10) << constantSize;
    }
}

// From 65536 Hz up the sound is written in the version-2 "lpcm" form,
// whose constant sample size is the bytes of a frame of every channel.
TEST(MovieReads, SoundAt96000HzInTheLpcmForm) {
    SampleSpec spec;
    spec.rate = 96000;  // 16-bit stereo
    qtmovie::SampleMovie sample = writeSample(spec);
    ReadMovie read(sample.bytes);
    ASSERT_NE(read.get(), nullptr);
    quicktime_track_record* sound = read->audio_maps[0].track;
    EXPECT_EQ(std::string(quicktime_audio_format(read.get(), 0), 4), "lpcm");
    // The size comes from the file here, 2 channels of 2 bytes, and is not set by the test.
    EXPECT_EQ(sound->mdia.minf.stbl.stsz.sample_size, 4);
    EXPECT_EQ(quicktime_audio_rate(read.get(), 0), 96000);
    EXPECT_EQ(quicktime_audio_sample_bits(read.get(), 0), 16);
    EXPECT_EQ(quicktime_audio_channel_count(read.get(), 0), 2);
    EXPECT_EQ(quicktime_audio_sample_count(read.get(), 0),
              std::accumulate(sample.chunkSamples.begin(), sample.chunkSamples.end(), int64_t{0}));
    EXPECT_EQ(fetchSound(read.get(), kOddPieces), sample.sound);

    // The same position as in the test above must give the same sample, now with the table as
    // written.
    quicktime_seek_to(read.get(), quicktime_chunk_offset_of(sound, 2) + 40);
    quicktime_sync_cursors(read.get());
    EXPECT_EQ(quicktime_audio_cursor(read.get(), 0), 700 + 10);
    // The read covers samples 650 to 749 and so takes 50 from chunk 1 and 50 from chunk 2. In the
    // source that is 400 bytes from byte 2600.
    quicktime_move_audio_cursor(read.get(), 650, 0);
    std::string piece(4 * 100, '\0');
    EXPECT_EQ(quicktime_fetch_audio(read.get(), &piece[0], 100, 0), 400);
    EXPECT_EQ(piece, sample.sound.substr(650 * 4, 400));
}

TEST(MovieReads, SoundFromTheMiddleOfAChunk) {
    qtmovie::SampleMovie sample = writeSample(SampleSpec{});
    ReadMovie read(sample.bytes);
    ASSERT_NE(read.get(), nullptr);
    quicktime_move_audio_cursor(read.get(), 650, 0);  // 50 samples before chunk 2
    // Room for 100 samples of 4 bytes: the call takes a length in samples and returns one in
    // bytes.
    std::string piece(4 * 100, '\0');
    EXPECT_EQ(quicktime_fetch_audio(read.get(), &piece[0], 100, 0), 400);
    EXPECT_EQ(piece, sample.sound.substr(650 * 4, 400));
    EXPECT_EQ(quicktime_audio_cursor(read.get(), 0), 750);
    // Chunks count from 1, and the read ended inside chunk 2, so the map already names the one
    // behind it.
    EXPECT_EQ(read->audio_maps[0].chunk, 3);
}

// An append of no samples between others leaves a chunk without samples
// (or none at all): reading goes on behind it.
TEST(MovieReads, SoundAcrossAnEmptyAppend) {
    // The two sounds are 100 and 200 samples of 4 bytes, filled with different values so that
    // their order shows.
    std::string frame(100, 'f'), first(400, '\x11'), second(800, '\x22');
    std::string movie = qtmovie::writeMovie([&](quicktime_movie_file* m) {
        quicktime_setup_video_tracks(m, 1, 16, 16, 24, "jpeg");
        quicktime_setup_audio_track(m, 2, 8000, 16, "sowt");
        quicktime_append_video_frame(m, frame.data(), 100, 0);
        quicktime_append_audio_chunk(m, first.data(), 100, 0);
        // No samples are to be copied, so there is no buffer to pass.
        quicktime_append_audio_chunk(m, nullptr, 0, 0);
        quicktime_append_audio_chunk(m, second.data(), 200, 0);
    });
    ReadMovie read(movie);
    ASSERT_NE(read.get(), nullptr);
    // The first read of 150 takes the 100 samples of the first append and must step over the empty
    // one to get 50 of the last.
    EXPECT_EQ(fetchSound(read.get(), {150}), first + second);
}

TEST(MovieReads, SamplesWithoutDurationEndTheRead) {
    ReadMovie read(writeSample(SampleSpec{}).bytes);
    ASSERT_NE(read.get(), nullptr);
    // With a duration of 0 the samples cover no time at all. The read has to return 0 bytes rather
    // than divide by the duration or keep looking for progress.
    read->audio_maps[0].track->mdia.minf.stbl.stts.entries[0].duration = 0;
    std::string piece(4000, '\0');
    EXPECT_EQ(quicktime_fetch_audio(read.get(), &piece[0], 1000, 0), 0);
}

TEST(MovieReads, PartOfAChunk) {
    qtmovie::SampleMovie sample = writeSample(SampleSpec{});
    ReadMovie read(sample.bytes);
    ASSERT_NE(read.get(), nullptr);
    std::string part(100, '\0');
    // Offset and length are in bytes and need not fall on a sample: chunk 2 starts at 700 * 4 =
    // 2800, so the part starts at byte 2810 of the sound.
    EXPECT_EQ(quicktime_fetch_audio_chunk(read.get(), &part[0], 0, 2, 10, 100), 0);
    EXPECT_EQ(part, sample.sound.substr(700 * 4 + 10, 100));

    const int64_t fileSize = static_cast<int64_t>(sample.bytes.size());
    // Here 1 means refused. The buffer holds only 100 bytes, so the request for a whole file's
    // length must be turned down before anything is copied. It starts at chunk 5, the last one,
    // and would therefore end behind the end of the file.
    const struct {
        const char* name;
        int track;
        int64_t chunk, offset, bytes;
    } refused[] = {
        {"track outside the maps", 1, 1, 0, 10},
        {"chunk 0", 0, 0, 0, 10},
        {"chunk past the last", 0, 6, 0, 10},
        {"negative offset", 0, 1, -1, 10},
        {"past the end of the file", 0, 5, 0, fileSize},
        {"negative length", 0, 1, 0, -1},
    };
    for (const auto& c : refused)
        EXPECT_EQ(quicktime_fetch_audio_chunk(read.get(), &part[0], c.track, c.chunk, c.offset, c.bytes), 1) << c.name;
}

TEST(MovieReads, NearestChunkAtOrBeforeThePosition) {
    qtmovie::SampleMovie sample = writeSample(SampleSpec{});
    ReadMovie read(sample.bytes);
    ASSERT_NE(read.get(), nullptr);
    const quicktime_track_record* sound = read->audio_maps[0].track;
    const quicktime_track_record* video = read->video_maps[0].track;
    // In the sample each frame has a chunk of its own and chunks count from 1, so frame 2 is video
    // chunk 3. A position inside a chunk must give the whole chunk from its start, not the rest of
    // it.
    const struct {
        const char* name;
        int64_t position;
        int isVideo;
        std::string bytes;
    } cases[] = {
        {"at frame 2", quicktime_chunk_offset_of(video, 3), 1, sample.frames[2]},
        {"inside frame 2", quicktime_chunk_offset_of(video, 3) + 5, 1, sample.frames[2]},
        {"inside sound chunk 2", quicktime_chunk_offset_of(sound, 2) + 5, 0, sample.sound.substr(700 * 4, 1011 * 4)},
    };
    // As large as the whole file, since the length of the chunk is known only after the call.
    std::vector<char> buffer(sample.bytes.size());
    for (const auto& c : cases) {
        quicktime_seek_to(read.get(), c.position);
        // Starting from -1 shows that the call stored both answers.
        int isVideo = -1, track = -1;
        // The call prints a line about the chunk it took, which is caught here and checked below.
        testing::internal::CaptureStdout();
        int64_t got = quicktime_fetch_nearest_chunk(read.get(), buffer.data(), &isVideo, &track);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(isVideo, c.isVideo) << c.name;
        EXPECT_EQ(track, 0) << c.name;
        ASSERT_EQ(got, static_cast<int64_t>(c.bytes.size())) << c.name;
        EXPECT_EQ(std::string(buffer.data(), static_cast<size_t>(got)), c.bytes) << c.name;
        EXPECT_NE(out.find(c.isVideo ? "video chunksize " : "audio chunksize "), std::string::npos) << out;
    }

    // Before every chunk there is none to take.
    quicktime_seek_to(read.get(), 0);
    // With no chunk to take the call returns 0 and leaves the kind as it was, so -1 must survive.
    int isVideo = -1, track = -1;
    testing::internal::CaptureStdout();
    EXPECT_EQ(quicktime_fetch_nearest_chunk(read.get(), buffer.data(), &isVideo, &track), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(isVideo, -1);
}

TEST(MovieReads, FrameReadByTheCallerFromTheStream) {
    qtmovie::SampleMovie sample = writeSample(SampleSpec{});
    ReadMovie read(sample.bytes);
    ASSERT_NE(read.get(), nullptr);
    // The stream calls work on the frame at the cursor, here frame 1.
    quicktime_move_video_cursor(read.get(), 1, 0);
    // Places the stream at the start of the frame; the caller then reads from the library's own
    // stream, and the end call moves the cursor on by one frame.
    EXPECT_EQ(quicktime_frame_stream_begin(read.get(), 0), 0);
    std::string frame(sample.frames[1].size(), '\0');
    ASSERT_EQ(fread(&frame[0], 1, frame.size(), read->io.stream), frame.size());
    EXPECT_EQ(quicktime_frame_stream_end(read.get(), 0), 0);
    EXPECT_EQ(frame, sample.frames[1]);
    EXPECT_EQ(quicktime_video_cursor(read.get(), 0), 2);
    // The position must be right behind the frame just read, which is chunk 2's start plus the
    // frame's length.
    EXPECT_EQ(quicktime_tell(read.get()), quicktime_chunk_offset_of(read->video_maps[0].track, 2) +
                                              static_cast<int64_t>(frame.size()));

    // The library's own reads go on from there.
    std::string next(sample.frames[2].size(), '\0');
    EXPECT_EQ(quicktime_fetch_frame(read.get(), &next[0], 0), static_cast<int64_t>(next.size()));
    EXPECT_EQ(next, sample.frames[2]);
}

TEST(MovieReads, TracksOutsideTheMapsReadNothing) {
    ReadMovie read(writeSample(SampleSpec{}).bytes);
    ASSERT_NE(read.get(), nullptr);
    char untouched[16] = "untouched";
    for (int track : {-1, 1}) {
        EXPECT_EQ(quicktime_fetch_frame(read.get(), untouched, track), 0);
        EXPECT_EQ(quicktime_fetch_audio(read.get(), untouched, 2, track), 0);
        // Both stream calls return 0 here as they do for a real track, so their result does not
        // tell whether there was a frame.
        EXPECT_EQ(quicktime_frame_stream_begin(read.get(), track), 0);
        EXPECT_EQ(quicktime_frame_stream_end(read.get(), track), 0);
    }
    EXPECT_STREQ(untouched, "untouched");
    // The calls for other tracks must not move the cursor of track 0 either.
    EXPECT_EQ(quicktime_video_cursor(read.get(), 0), 0);
}

// A size taken from the file that claims more bytes than the file has is
// never read into the caller's buffer (the sanitizers watch it).
TEST(MovieReads, ReadsStopAtTheEndOfTheFile) {
    std::string movie = writeSample(SampleSpec{}).bytes;
    qtmovie::Atom stsz = qtmovie::findAtom(movie, "moov/trak/mdia/minf/stbl/stsz");
    // The sizes start 20 bytes into the atom: 8 of header, 4 of version and flags, 4 of constant
    // size and 4 of count.
    movie.replace(stsz.start + 20, 4, qtmovie::u32Bytes(0x7FFFFFFF));  // frame 0's size
    ReadMovie read(movie);
    ASSERT_NE(read.get(), nullptr);
    // The query repeats what the table claims; it is the read that checks the claim against the
    // file.
    EXPECT_EQ(quicktime_frame_bytes(read.get(), 0, 0), 0x7FFFFFFF);
    // Far smaller than the claimed frame, so a read that copied even part of the remaining file
    // would overrun it.
    char small[8] = "small";
    EXPECT_EQ(quicktime_fetch_frame(read.get(), small, 0), 0);
    EXPECT_STREQ(small, "small");
}

// Frames that share chunks lie one behind the other in them, whether the
// size table gives each its size or one size to all (raw video).
TEST(MovieReads, FramesThatShareChunks) {
    SampleSpec spec;
    spec.channels = 0;
    spec.frameBytes.assign(6, std::string());
    // Each frame is 100 bytes of its own letter, so a read that starts at the wrong frame or
    // between two shows.
    for (int i = 0; i < 6; i++) spec.frameBytes[i] = std::string(100, static_cast<char>('a' + i));
    qtmovie::SampleMovie sample = writeSample(spec);  // frames at 8, 108, ... 508
    const std::string stbl = "moov/trak/mdia/minf/stbl/";
    // A single entry: from chunk 1 on, 3 frames to a chunk. The media data lies in front of the
    // header, so replacing atoms of other lengths does not move the frames.
    std::string shared = qtmovie::withAtomReplaced(
        sample.bytes, stbl + "stsc", atom("stsc", qtmovie::u32Bytes(0) + qtmovie::u32Bytes(1) + qtmovie::u32Bytes(1) +
                                                       qtmovie::u32Bytes(3) + qtmovie::u32Bytes(1)));
    // Two chunks are left, the second at 8 + 3 * 100 = 308.
    shared = qtmovie::withAtomReplaced(
        shared, stbl + "co64",
        atom("co64", qtmovie::u32Bytes(0) + qtmovie::u32Bytes(2) + qtmovie::u64Bytes(8) + qtmovie::u64Bytes(308)));
    // A size of 100 for every frame takes the place of the list, so nothing follows the count of
    // 6.
    std::string constant = qtmovie::withAtomReplaced(
        shared, stbl + "stsz", atom("stsz", qtmovie::u32Bytes(0) + qtmovie::u32Bytes(100) + qtmovie::u32Bytes(6)));
    for (const std::string& movie : {shared, constant}) {
        ReadMovie read(movie);
        ASSERT_NE(read.get(), nullptr);
        EXPECT_EQ(fetchFrames(read.get()), sample.frames);
        const quicktime_track_record* video = read->video_maps[0].track;
        // Chunk 2 holds frames 3, 4 and 5, so frame 4 lies one frame of 100 bytes behind its
        // start.
        EXPECT_EQ(quicktime_sample_offset(video, 4), 308 + 100);
        // The end of the range is exclusive: frames 3, 4 and 5 make 300 bytes.
        EXPECT_EQ(quicktime_range_bytes(video, 3, 6), 300);
        // Byte 458 lies within frame 4, which covers bytes 408 to 507.
        EXPECT_EQ(quicktime_sample_at_offset(video, 308 + 150), 4);
    }
}

// As variable-rate writers leave them: a duration a frame, and a run of
// the sample-to-chunk table a chunk. Reads in order go on from chunk to
// chunk; a moved cursor finds its frame again.
TEST(MovieReads, FramesInRunsAndDurationsOfTheirOwn) {
    std::string movie = qtmovie::withTables(qtmovie::sixFrames(), qtmovie::runsTable({{1, 2}, {2, 1}, {3, 2}, {4, 1}}),
                                            qtmovie::offsetsTable({8, 208, 308, 508}),
                                            qtmovie::sizesTable(std::vector<uint64_t>(6, 100)));
    movie = qtmovie::withAtomReplaced(movie, qtmovie::kTablePath + "/stts",
                                      atom("stts", qtmovie::u32Run({0, 6, 1, 20, 1, 30, 1, 20, 1, 30, 1, 20, 1, 30})));
    std::vector<std::string> frames;
    for (char c = 'a'; c <= 'f'; c++) frames.push_back(std::string(100, c));
    ReadMovie read(movie);
    ASSERT_NE(read.get(), nullptr);
    EXPECT_EQ(fetchFrames(read.get()), frames);

    std::string frame(100, '\0');
    for (int64_t i : {4, 1, 5, 0, 3}) {
        quicktime_move_video_cursor(read.get(), i, 0);
        EXPECT_EQ(quicktime_tell(read.get()), 8 + 100 * i) << i;
        ASSERT_EQ(quicktime_fetch_frame(read.get(), &frame[0], 0), 100) << i;
        EXPECT_EQ(frame, frames[i]) << i;
    }
    EXPECT_EQ(read->video_maps[0].chunk, 3);  // frame 3's
    ASSERT_EQ(quicktime_fetch_frame(read.get(), &frame[0], 0), 100);
    EXPECT_EQ(frame, frames[4]);
}

// Damaged sample-to-chunk tables: each chunk holds the count of the entry
// that a walk through the entries in order stands on there, from the
// entry's first chunk on; no frame lies in a chunk the offset table lacks.
TEST(MovieReads, FramesOfDamagedRunsLieWhereTheWalkPlacesThem) {
    using qtmovie::offsetsTable;
    using qtmovie::runsTable;
    using qtmovie::sizesTable;
    const std::string a(100, 'a'), b(100, 'b'), c(100, 'c'), d(100, 'd'), e(100, 'e'), f(100, 'f');
    const struct {
        const char* name;
        std::string runs, offsets, sizes;
        std::vector<std::string> frames;
    } cases[] = {
        {"a run from chunk 0", runsTable({{0, 1}}), offsetsTable({508, 8, 108}), sizesTable({100, 150, 100}),
         {f, a + b.substr(50), b}},
        {"the first run from chunk 2", runsTable({{2, 1}}), offsetsTable({8, 108, 208}), sizesTable({100, 100, 100}),
         {b, c}},
        {"runs out of order", runsTable({{2, 1}, {3, 1}, {1, 1}}), offsetsTable({508, 208, 108}),
         sizesTable({50, 150, 50, 50, 50, 150}), {c.substr(50), b + c.substr(50)}},
        {"a run past the offset table", runsTable({{1, 2}, {9, 1}}), offsetsTable({8, 308}),
         sizesTable(std::vector<uint64_t>(6, 100)), {a, b, d, e}},
        {"no chunk offsets", runsTable({{0, 3}}), offsetsTable({}), sizesTable({100, 100, 100}), {}},
    };
    for (const auto& t : cases) {
        ReadMovie read(qtmovie::withTables(qtmovie::sixFrames(), t.runs, t.offsets, t.sizes));
        ASSERT_NE(read.get(), nullptr) << t.name;
        EXPECT_EQ(fetchFrames(read.get()), t.frames) << t.name;
        // A cursor moved there finds each frame in the same place.
        for (size_t i = t.frames.size(); i-- > 0;) {
            quicktime_move_video_cursor(read.get(), static_cast<int64_t>(i), 0);
            std::string frame(t.frames[i].size(), '\0');
            EXPECT_EQ(quicktime_fetch_frame(read.get(), &frame[0], 0), static_cast<int64_t>(frame.size())) << t.name;
            EXPECT_EQ(frame, t.frames[i]) << t.name << ", frame " << i;
        }
    }
}

// The same for sound: chunks before the first entry's hold no samples.
TEST(MovieReads, SoundOfDamagedRunsLiesWhereTheWalkPlacesIt) {
    const std::string x(100, 'x'), y(100, 'y'), z(100, 'z');
    const struct {
        const char* name;
        std::string runs;
        std::string sound;
    } cases[] = {
        {"the first run from chunk 2", qtmovie::runsTable({{2, 25}}), y + z},
        {"a run from chunk 0", qtmovie::runsTable({{0, 25}}), x + y + z},
        {"runs out of order", qtmovie::runsTable({{2, 25}, {3, 25}, {1, 25}}), y + z},
    };
    for (const auto& t : cases) {
        ReadMovie read(qtmovie::withAtomReplaced(qtmovie::threeSoundChunks(), qtmovie::kTablePath + "/stsc", t.runs));
        ASSERT_NE(read.get(), nullptr) << t.name;
        EXPECT_EQ(fetchSound(read.get(), {7, 30}), t.sound) << t.name;
    }
}

// Compressed sound has no fixed bytes per frame: its queries are
// answered, but its samples are not read as computed lengths of bytes.
TEST(MovieReads, CompressedSoundIsNotReadAsSamples) {
    qtmovie::SampleMovie sample = writeSample(SampleSpec{});
    // The format code follows 8 bytes of atom header, 4 of version and flags, 4 of entry count and
    // 4 of entry size.
    size_t format = qtmovie::trackAtom(sample.bytes, 1, "mdia/minf/stbl/stsd").start + 20;
    // Makes sure that the code is about to be replaced in the right place.
    ASSERT_EQ(sample.bytes.substr(format, 4), "sowt");
    for (const char* compressed : {"mp4a", "ima4", "alac"}) {
        std::string movie = sample.bytes;
        // The codes are of equal length, so sizes and offsets in the file stay valid.
        movie.replace(format, 4, compressed);
        ReadMovie read(movie);
        ASSERT_NE(read.get(), nullptr);
        EXPECT_EQ(std::string(quicktime_audio_format(read.get(), 0), 4), compressed);
        EXPECT_EQ(quicktime_audio_rate(read.get(), 0), 44100);
        EXPECT_EQ(quicktime_audio_channel_count(read.get(), 0), 2);
        EXPECT_EQ(quicktime_audio_sample_count(read.get(), 0),
                  std::accumulate(sample.chunkSamples.begin(), sample.chunkSamples.end(), int64_t{0}));
        std::vector<char> buffer(sample.bytes.size());
        // The two reads refuse differently: this one returns 0 bytes, the read of a chunk returns
        // 1 for failure. The cursor must stay at 0 after both.
        EXPECT_EQ(quicktime_fetch_audio(read.get(), buffer.data(), 100, 0), 0) << compressed;
        EXPECT_EQ(quicktime_fetch_audio_chunk(read.get(), buffer.data(), 0, 1, 0, 4), 1) << compressed;
        EXPECT_EQ(quicktime_audio_cursor(read.get(), 0), 0);
    }
}

// A damaged movie whose tables disagree holds only the samples that all
// of them hold; reads past those give nothing.
TEST(MovieReads, TracksHoldWhatAllTheirTablesHold) {
    qtmovie::SampleMovie sample = writeSample(SampleSpec{});  // 5 frames
    // `countAt` is the place of a count within its atom. In "stts" it is byte 16, the first
    // entry's sample count behind the number of entries; in "stsz" byte 16 lies behind the
    // constant size; in "co64" byte 12 follows the version. With one frame to a chunk, 2 chunks
    // leave 2 frames, while a claim of 9 still leaves 5.
    const struct {
        const char* name;
        const char* table;
        size_t countAt;
        uint32_t count;
        int64_t frames;
    } cases[] = {
        {"time-to-sample count beyond the others", "stts", 16, 9, 5},
        {"fewer sizes", "stsz", 16, 3, 3},
        {"fewer chunks", "co64", 12, 2, 2},
    };
    for (const auto& c : cases) {
        std::string movie = sample.bytes;
        movie.replace(qtmovie::trackAtom(movie, 0, std::string("mdia/minf/stbl/") + c.table).start + c.countAt, 4,
                      qtmovie::u32Bytes(c.count));
        ReadMovie read(movie);
        ASSERT_NE(read.get(), nullptr) << c.name;
        EXPECT_EQ(quicktime_video_frame_count(read.get(), 0), c.frames) << c.name;
        std::vector<std::string> expected(sample.frames.begin(), sample.frames.begin() + c.frames);
        EXPECT_EQ(fetchFrames(read.get()), expected) << c.name;
        // Sized for the whole file, so a read that wrongly succeeds fails the check without
        // overrunning memory.
        std::vector<char> buffer(sample.bytes.size());
        // The reads above have moved the cursor behind the last frame that the tables agree on.
        EXPECT_EQ(quicktime_fetch_frame(read.get(), buffer.data(), 0), 0) << c.name;
    }

    // Sound whose time-to-sample table claims more than its chunks hold.
    std::string movie = sample.bytes;
    // Track 1 is the sound; its only changed number is the sample count of the first entry.
    movie.replace(qtmovie::trackAtom(movie, 1, "mdia/minf/stbl/stts").start + 16, 4, qtmovie::u32Bytes(99999));
    ReadMovie read(movie);
    ASSERT_NE(read.get(), nullptr);
    EXPECT_EQ(fetchSound(read.get(), {4096}), sample.sound);
}

// A movie cut off short, as a fuzzer leaves one: its header ahead of the
// last media data atom, whose bytes are gone. The reads give every sample
// up to the first whose bytes are not all in the file, in pieces of any
// size, and the cursor stands after the samples they gave.
TEST(MovieReads, SoundOfACutOffMovieIsTheSameInPiecesOfAnySize) {
    SampleSpec spec;
    spec.mdatLimit = 3000;  // sound chunks of 700, 1011, 1322, 700, 1011 samples
    qtmovie::SampleMovie sample = writeSample(spec);
    std::string movie = qtmovie::withHeaderAhead(sample.bytes, qtmovie::topLevel(sample.bytes).size() - 2);
    const qtmovie::Atom lastMedia = qtmovie::topLevel(movie).back();
    ASSERT_EQ(lastMedia.type(), "mdat");
    const int64_t lastChunk = static_cast<int64_t>(qtmovie::u64At(movie, qtmovie::chunkOffsetPositions(movie).back()));
    ASSERT_GT(lastChunk, static_cast<int64_t>(lastMedia.start));
    const struct {
        const char* name;
        int64_t cut;
        int64_t samples;  // that can be read
    } cuts[] = {
        {"after the last media data atom's header", static_cast<int64_t>(lastMedia.start) + 8, 3733},
        {"inside a sample of the last chunk", lastChunk + 10 * 4 + 2, 3733 + 10},
    };
    const int64_t pieces[] = {1, 7, 333, 4097, 700, 4744 + 1000};
    for (const auto& c : cuts) {
        ReadMovie read(movie.substr(0, static_cast<size_t>(c.cut)));
        ASSERT_NE(read.get(), nullptr) << c.name;
        for (int64_t piece : pieces) {
            quicktime_move_audio_cursor(read.get(), 0, 0);
            std::string sound = fetchSound(read.get(), {piece});
            EXPECT_TRUE(sound == sample.sound.substr(0, static_cast<size_t>(c.samples * 4)))
                << c.name << ", pieces of " << piece << ": " << sound.size() << " bytes";
            EXPECT_EQ(quicktime_audio_cursor(read.get(), 0), c.samples) << c.name << ", pieces of " << piece;
        }
    }
}

// Reads that end inside a chunk keep the walk's place: the next read goes
// on from there, so reading a track of many runs costs steps in
// proportion to its chunks, never a walk from the first for every read.
TEST(MovieReads, SoundReadsEndingInsideChunksCostStepsInProportionToTheChunks) {
    const int64_t chunks = 4000;
    std::string sound;
    std::string movie = qtmovie::writeMovie([&](quicktime_movie_file* m) {
        quicktime_setup_audio_track(m, 1, 8000, 8, "raw ");
        for (int64_t i = 0; i < chunks; i++) {
            std::string chunk(static_cast<size_t>(10 + i % 2), static_cast<char>(i));  // a run a chunk
            quicktime_append_audio_chunk(m, chunk.data(), static_cast<int64_t>(chunk.size()), 0);
            sound += chunk;
        }
    });
    ReadMovie read(movie);
    ASSERT_NE(read.get(), nullptr);
    ASSERT_EQ(read->audio_maps[0].track->mdia.minf.stbl.stsc.entry_count, chunks);
    const int64_t before = quicktime_walk_steps;
    EXPECT_TRUE(fetchSound(read.get(), {7}) == sound);
    EXPECT_LE(quicktime_walk_steps - before, 2 * chunks);
}

// A read goes on from where the last one stopped only while the cursor
// stands there; a moved cursor reads from where it was moved to.
TEST(MovieReads, SoundReadsFollowTheCursor) {
    qtmovie::SampleMovie sample = writeSample(SampleSpec{});
    ReadMovie read(sample.bytes);
    ASSERT_NE(read.get(), nullptr);
    std::string piece(4 * 1000, '\0');
    ASSERT_EQ(quicktime_fetch_audio(read.get(), &piece[0], 1000, 0), 4000);
    EXPECT_EQ(piece, sample.sound.substr(0, 4000));
    // The last read stopped at sample 1000, so going on from there instead of from 300 would give
    // other bytes.
    quicktime_move_audio_cursor(read.get(), 300, 0);
    ASSERT_EQ(quicktime_fetch_audio(read.get(), &piece[0], 1000, 0), 4000);
    EXPECT_EQ(piece, sample.sound.substr(300 * 4, 4000));
    // Moving the file position and syncing is the other way to move the cursor. Chunk 3 starts
    // behind 700 + 1011 = 1711 samples, and the rest of the sound must follow from there.
    quicktime_seek_to(read.get(), quicktime_chunk_offset_of(read->audio_maps[0].track, 3));
    quicktime_sync_cursors(read.get());
    EXPECT_EQ(fetchSound(read.get(), {999}), sample.sound.substr((700 + 1011) * 4));
}

// ---------------------------------------------------------------- a tavisk movie

TEST(MovieReads, MovieOfTheTaviskCommandWithSoundAt2997) {
    testsupport::TempDir dir;
    const int frames = 8;
    testsupport::makeJpegSequence(dir.path(), "f", ".jpg", 1, frames, 64, 48);
    // A fifth of a second of sound: shorter than the 8 frames.
    std::string wave = dir.file("a.wav"), raw = dir.file("a.raw");
    // 0.2 s at 44100 Hz make the 8820 samples expected below, while 8 frames at 29.97 last about
    // 0.267 s.
    ASSERT_EQ(testsupport::run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wave, "synth", "0.2", "sine",
                                "300-3000", "vol", "0.7"})
                  .status,
              0);
    // The same sound without a file header, to compare with the samples read from the movie.
    ASSERT_EQ(testsupport::run({"sox", wave, "-t", "raw", raw}).status, 0);
    std::string movie = dir.file("out.mov");
    testsupport::RunOptions options;
    options.setEnv = {{"VORSK_PLUGINS", ""}, {"V_AUDIO", "alsa"}};
    testsupport::RunResult result =
        testsupport::run({TAVISK_BIN, "-fps", "29.97", "-audio", wave, dir.file("f#.jpg"), movie}, options);
    ASSERT_EQ(result.status, 0) << result.err;

    // Opened by path and not through ReadMovie, so the test itself has to close the movie at the
    // end.
    quicktime_movie_file* read = quicktime_open(movie.c_str(), 1, 0);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(quicktime_video_frame_count(read, 0), frames);
    EXPECT_EQ(quicktime_frame_width(read, 0), 64);
    EXPECT_EQ(quicktime_frame_height(read, 0), 48);
    EXPECT_FLOAT_EQ(quicktime_video_rate(read, 0), 30000.0f / 1001.0f);
    EXPECT_EQ(std::string(quicktime_video_format(read, 0), 4), "jpeg");
    EXPECT_EQ(std::string(quicktime_audio_format(read, 0), 4), "sowt");
    EXPECT_EQ(quicktime_audio_rate(read, 0), 44100);
    EXPECT_EQ(quicktime_audio_sample_bits(read, 0), 16);
    EXPECT_EQ(quicktime_audio_channel_count(read, 0), 2);
    // The sound must not be stretched or padded to the length of the video.
    EXPECT_EQ(quicktime_audio_sample_count(read, 0), 8820);

    std::vector<std::string> expected;
    // Built by number, since the frames must come back in the order of their file names' numbers.
    for (int i = 1; i <= frames; i++) expected.push_back(testsupport::readFile(dir.file("f" + std::to_string(i) + ".jpg")));
    EXPECT_EQ(fetchFrames(read), expected);
    EXPECT_EQ(fetchSound(read, kOddPieces), testsupport::readFile(raw));
    quicktime_finish_and_close(read);
}

}  // namespace
