// The media atom "mdia".
#include "qt_mdia.h"

namespace {

// Callback that quicktime_parse_children gets together with the record, which travels as a void
// pointer and must be a quicktime_mdia_record. The result of the matching child parser is passed
// on; a type not listed here counts as success, so an unfamiliar atom does not fail the movie.
int parse_mdia_child(quicktime_movie_file* file, void* record, const quicktime_atom_header* child)
{
    quicktime_mdia_record* mdia = static_cast<quicktime_mdia_record*>(record);
    if (quicktime_atom_type_is(child, "mdhd")) return quicktime_mdhd_parse(file, &mdia->mdhd, child);
    if (quicktime_atom_type_is(child, "hdlr")) return quicktime_hdlr_parse(file, &mdia->hdlr, child);
    if (quicktime_atom_type_is(child, "minf")) return quicktime_minf_parse(file, &mdia->minf, child);
    return 0;
}

}  // namespace

void quicktime_mdia_defaults(quicktime_mdia_record* mdia)
{
    quicktime_mdhd_defaults(&mdia->mdhd);
    quicktime_hdlr_defaults(&mdia->hdlr);
    quicktime_minf_defaults(&mdia->minf);
}

void quicktime_mdia_prepare_video(quicktime_movie_file* file, quicktime_mdia_record* mdia, int width, int height,
                                  float fps, const char* compressor)
{
    // The media header comes first because it derives the time scale from fps, and the next call
    // hands that value to the sample tables. In the other order the tables would be built with the
    // old scale, 0 after the defaults.
    quicktime_mdhd_prepare_video(file, &mdia->mdhd, width, height, fps);
    quicktime_minf_prepare_video(file, &mdia->minf, width, height, static_cast<int>(mdia->mdhd.time_scale), fps,
                                 compressor);
    quicktime_hdlr_prepare_video(&mdia->hdlr);
}

void quicktime_mdia_prepare_audio(quicktime_movie_file* file, quicktime_mdia_record* mdia, int channels,
                                  int sample_rate, int bits, const char* compressor)
{
    quicktime_mdhd_prepare_audio(file, &mdia->mdhd, channels, sample_rate, bits);
    quicktime_minf_prepare_audio(file, &mdia->minf, channels, sample_rate, bits, compressor);
    quicktime_hdlr_prepare_audio(&mdia->hdlr);
}

// A child that does not occur in the file leaves its part of the record as it was, so the defaults
// have to be set beforehand.
int quicktime_mdia_parse(quicktime_movie_file* file, quicktime_mdia_record* mdia, const quicktime_atom_header* header)
{
    return quicktime_parse_children(file, header, mdia, parse_mdia_child);
}

int quicktime_mdia_emit(quicktime_movie_file* file, quicktime_mdia_record* mdia)
{
    // The results of the three child emitters are dropped on purpose: each of their failed writes
    // raises this same count, which is compared once the atom is closed.
    int64_t failures = quicktime_io(file)->write_failures;
    quicktime_atom_header atom;
    quicktime_atom_begin(file, &atom, "mdia");
    quicktime_mdhd_emit(file, &mdia->mdhd);
    quicktime_hdlr_emit(file, &mdia->hdlr);
    quicktime_minf_emit(file, &mdia->minf);
    quicktime_atom_end(file, &atom);
    return quicktime_writes_failed_since(file, failures);
}

// The media header owns no memory, so releasing goes straight on to the media information.
void quicktime_mdia_release(quicktime_mdia_record* mdia) { quicktime_minf_release(&mdia->minf); }

void quicktime_mdia_print(const quicktime_mdia_record* mdia)
{
    printf("  media\n");
    quicktime_mdhd_print(&mdia->mdhd);
    quicktime_hdlr_print(&mdia->hdlr);
    quicktime_minf_print(&mdia->minf);
}
