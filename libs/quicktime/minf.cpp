// The media information "minf".
#include "qt_mdia.h"

namespace {

// Besides passing each child to its parser, this finds out the kind of the track: nothing else in
// the parse sets is_video or is_audio, so a track with neither a "vmhd" nor an "smhd" keeps both
// at 0.
int parse_minf_child(quicktime_movie_file* file, void* record, const quicktime_atom_header* child)
{
    quicktime_minf_record* minf = static_cast<quicktime_minf_record*>(record);
    if (quicktime_atom_type_is(child, "vmhd")) {
        minf->is_video = 1;
        return quicktime_vmhd_parse(file, &minf->vmhd, child);
    }
    if (quicktime_atom_type_is(child, "smhd")) {
        minf->is_audio = 1;
        return quicktime_smhd_parse(file, &minf->smhd, child);
    }
    if (quicktime_atom_type_is(child, "hdlr")) return quicktime_hdlr_parse(file, &minf->hdlr, child);
    if (quicktime_atom_type_is(child, "dinf")) return quicktime_dinf_parse(file, &minf->dinf, child);
    // The sample table parser gets the whole record as well, so it can see the flags, but only
    // those set by children that came earlier in the file.
    if (quicktime_atom_type_is(child, "stbl")) return quicktime_stbl_parse(file, minf, &minf->stbl, child);
    return 0;
}

}  // namespace

// With both flags at 0 the track has no kind yet; a prepare function or the parser gives it one.
void quicktime_minf_defaults(quicktime_minf_record* minf)
{
    minf->is_video = 0;
    minf->is_audio = 0;
    quicktime_vmhd_defaults(&minf->vmhd);
    quicktime_smhd_defaults(&minf->smhd);
    quicktime_hdlr_defaults(&minf->hdlr);
    quicktime_dinf_defaults(&minf->dinf);
    quicktime_stbl_defaults(&minf->stbl);
}

void quicktime_minf_prepare_video(quicktime_movie_file* file, quicktime_minf_record* minf, int width, int height,
                                  int time_scale, float fps, const char* compressor)
{
    minf->is_video = 1;
    quicktime_vmhd_prepare_video(file, &minf->vmhd, width, height, fps);
    // The time scale is the one already stored in the media header, so the sample durations and
    // the header count in the same ticks.
    quicktime_stbl_prepare_video(file, &minf->stbl, width, height, time_scale, fps, compressor);
    quicktime_hdlr_prepare_data(&minf->hdlr);
    quicktime_dinf_prepare(&minf->dinf);
}

void quicktime_minf_prepare_audio(quicktime_movie_file* file, quicktime_minf_record* minf, int channels,
                                  int sample_rate, int bits, const char* compressor)
{
    // Only the flag is set for the sound header; its fields keep their default values, and the
    // flag is what makes quicktime_minf_emit write it.
    minf->is_audio = 1;
    quicktime_stbl_prepare_audio(file, &minf->stbl, channels, sample_rate, bits, compressor);
    quicktime_hdlr_prepare_data(&minf->hdlr);
    quicktime_dinf_prepare(&minf->dinf);
}

int quicktime_minf_parse(quicktime_movie_file* file, quicktime_minf_record* minf, const quicktime_atom_header* header)
{
    return quicktime_parse_children(file, header, minf, parse_minf_child);
}

// The flags choose which media header is written; with both at 0 there is none. It goes out ahead
// of the sample table, so a reader that takes the children in order knows the kind of the track
// before it reaches the tables. Failed writes of all children are gathered through the count taken
// at the start.
int quicktime_minf_emit(quicktime_movie_file* file, quicktime_minf_record* minf)
{
    int64_t failures = quicktime_io(file)->write_failures;
    quicktime_atom_header atom;
    quicktime_atom_begin(file, &atom, "minf");
    if (minf->is_video) quicktime_vmhd_emit(file, &minf->vmhd);
    if (minf->is_audio) quicktime_smhd_emit(file, &minf->smhd);
    quicktime_hdlr_emit(file, &minf->hdlr);
    quicktime_dinf_emit(file, &minf->dinf);
    quicktime_stbl_emit(file, minf, &minf->stbl);
    quicktime_atom_end(file, &atom);
    return quicktime_writes_failed_since(file, failures);
}

// Releases the data references and the sample tables only; the flags and the media headers keep
// their values.
void quicktime_minf_release(quicktime_minf_record* minf)
{
    quicktime_dinf_release(&minf->dinf);
    quicktime_stbl_release(&minf->stbl);
}

void quicktime_minf_print(const quicktime_minf_record* minf)
{
    printf("   media info\n");
    printf("    is_audio %d\n", minf->is_audio);
    printf("    is_video %d\n", minf->is_video);
    if (minf->is_audio) quicktime_smhd_print(&minf->smhd);
    if (minf->is_video) quicktime_vmhd_print(&minf->vmhd);
    quicktime_hdlr_print(&minf->hdlr);
    quicktime_dinf_print(&minf->dinf);
    quicktime_stbl_print(minf, &minf->stbl);
}
