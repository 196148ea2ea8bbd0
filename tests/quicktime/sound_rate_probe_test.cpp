// Sound tracks at rates on both sides of 65536 Hz, read back by ffprobe:
// the version-2 sound description must carry the true rate.
#include <gtest/gtest.h>

#include "MediaTree.h"
#include "MovieProbe.h"
#include "qt_tkhd.h"

using qttest::Media;
using qttest::QtTestFile;

namespace {

// The 108-byte movie header for one track of `duration` units of 600.
void emitMovieHeader(quicktime_movie_file* file, int64_t duration)
{
    quicktime_atom_header atom;
    // The begin and end calls bracket the fields, so everything written between them counts
    // towards the atom's size.
    quicktime_atom_begin(file, &atom, "mvhd");
    quicktime_write_table_head(file, 0, 0, 0);  // version, flags, creation time
    quicktime_put_u32(file, 0);                 // modification time
    quicktime_put_u32(file, 600);
    quicktime_put_u32(file, duration);
    quicktime_put_fixed32(file, 1.0f);
    // 0.996094 is about 255/256, which is 00 FF in 8.8 fixed point: a volume just below 1.0.
    quicktime_put_fixed16(file, 0.996094f);
    for (int i = 0; i < 10; i++) quicktime_put_byte(file, 0);
    float matrix[9];
    quicktime_matrix_defaults(matrix);
    quicktime_matrix_emit(file, matrix);
    // The last seven fields of the header: the fifth is the selection's duration and the last is
    // the next free track id, 2 because the only track has id 1. The L suffixes give the list one
    // element type where int64_t is long.
    for (int64_t value : {0L, 0L, 0L, 0L, duration, 0L, 2L}) quicktime_put_u32(file, value);
    quicktime_atom_end(file, &atom);
}

// One stereo 16-bit "sowt" track holding a tenth of a second of silence.
std::string soundMovie(int rate)
{
    // Whole samples only: 44100 gives 4410, while 65535 gives 6553 and drops the half sample.
    const int64_t samples = rate / 10;
    QtTestFile movie;
    quicktime_movie_file* file = movie.file();
    quicktime_atom_header mdat, moov, trak;
    quicktime_atom_begin(file, &mdat, "mdat");
    // Four bytes a sample: two channels of 16 bits.
    std::string pcm(static_cast<size_t>(samples * 4), 0);
    quicktime_stream_write(file, pcm.data(), static_cast<int32_t>(pcm.size()));
    quicktime_atom_end(file, &mdat);

    Media media;
    qttest::prepareSound(media, 2, rate, 16);
    quicktime_stbl_record& stbl = media->minf.stbl;
    // All the sound is one chunk. It starts at offset 8 because mdat is the first atom in the file
    // and its header takes 8 bytes; anything written before it would make this offset wrong.
    quicktime_stco_store(&stbl.stco, 1, 8);
    quicktime_stsc_store(&stbl.stsc, 1, samples);
    stbl.stsz.entry_count = samples;
    // One run covers all the samples. This count, the one in stsz and the samples per chunk must
    // agree, or the tables describe different lengths.
    stbl.stts.entries[0].count = samples;
    media->mdhd.duration = samples;
    quicktime_tkhd_record tkhd{};
    quicktime_tkhd_defaults(&tkhd);
    tkhd.track_id = 1;
    // Track and movie durations count units of 600 a second, so 60 is a tenth of a second. The
    // media's own duration above counts samples.
    tkhd.duration = 60;

    quicktime_atom_begin(file, &moov, "moov");
    emitMovieHeader(file, 60);
    quicktime_atom_begin(file, &trak, "trak");
    quicktime_tkhd_emit(file, &tkhd);
    quicktime_mdia_emit(file, media.get());
    // Atoms are closed from the inside out: the track must be complete before the movie header
    // that holds it.
    quicktime_atom_end(file, &trak);
    quicktime_atom_end(file, &moov);
    EXPECT_EQ(movie.io().write_failures, 0);
    return movie.bytes();
}

TEST(SoundRateProbe, FfprobeReadsTheTrueRate)
{
    testsupport::TempDir dir;
    // A 16.16 fixed-point rate has room for whole values up to 65535, so 65535 and 65536 stand on
    // the two sides of that limit.
    for (int rate : {44100, 48000, 65535, 65536, 88200, 96000, 192000}) {
        std::string path = dir.file("sound" + std::to_string(rate) + ".mov");
        testsupport::writeFile(path, soundMovie(rate));
        std::vector<testsupport::StreamInfo> streams = testsupport::probeStreams(path);
        ASSERT_EQ(streams.size(), 1u) << rate;
        EXPECT_EQ(streams[0].codecType, "audio") << rate;
        // "sowt" is little-endian PCM, hence the "le" in ffprobe's name for it.
        EXPECT_EQ(streams[0].codecName, "pcm_s16le") << rate;
        EXPECT_EQ(streams[0].channels, 2) << rate;
        EXPECT_EQ(streams[0].sampleRate, rate);
    }
}

}  // namespace
