// The sample table "stbl": the sample descriptions and the five tables.
#include "qt_mdia.h"

namespace {

// Handles the sample table as a plain container: each operation is handed on to the sample
// descriptions and the five tables in turn. Parsing goes through a callback that picks the table
// by the child's type, and this context carries the two records it needs, because the description
// parser works with the media information's video and audio flags. When a movie is written, one of
// the prepare functions fills the tables first and emit later puts them out in a fixed order.
// Release gives back what the tables hold.
struct stbl_parse_context {
    quicktime_minf_record* minf;
    quicktime_stbl_record* stbl;
};

// The result of the table's own parser is passed up unchanged. A child of an unknown type returns
// 0 and counts as success, so extra atoms do not spoil the table.
int parse_stbl_child(quicktime_movie_file* file, void* record, const quicktime_atom_header* child)
{
    stbl_parse_context* context = static_cast<stbl_parse_context*>(record);
    quicktime_stbl_record* stbl = context->stbl;
    // The video flag goes in by address, so the description parser can change it; the audio flag
    // is only passed by value.
    if (quicktime_atom_type_is(child, "stsd"))
        return quicktime_stsd_parse(file, &context->minf->is_video, context->minf->is_audio, &stbl->stsd, child);
    if (quicktime_atom_type_is(child, "stts")) return quicktime_stts_parse(file, &stbl->stts, child);
    if (quicktime_atom_type_is(child, "stss")) return quicktime_stss_parse(file, &stbl->stss, child);
    if (quicktime_atom_type_is(child, "stsc")) return quicktime_stsc_parse(file, &stbl->stsc, child);
    if (quicktime_atom_type_is(child, "stsz")) return quicktime_stsz_parse(file, &stbl->stsz, child);
    // Both offset forms fill the same table, which is emptied before each parse: if an atom holds
    // both, the later one wins.
    if (quicktime_atom_type_is(child, "co64")) return quicktime_co64_parse(file, &stbl->stco, child);
    if (quicktime_atom_type_is(child, "stco")) return quicktime_stco_parse(file, &stbl->stco, child);
    return 0;
}

}  // namespace

void quicktime_stbl_defaults(quicktime_stbl_record* stbl)
{
    // Version and flags are only set here; the parse, emit and print functions below do not use
    // them.
    stbl->version = 0;
    stbl->flags = 0;
    quicktime_stsd_defaults(&stbl->stsd);
    quicktime_stts_defaults(&stbl->stts);
    quicktime_stss_defaults(&stbl->stss);
    quicktime_stsc_defaults(&stbl->stsc);
    quicktime_stsz_defaults(&stbl->stsz);
    quicktime_stco_defaults(&stbl->stco);
}

// The sync sample table is not prepared here and stays as it was.
void quicktime_stbl_prepare_video(quicktime_movie_file* file, quicktime_stbl_record* stbl, int width, int height,
                                  int time_scale, float fps, const char* compressor)
{
    quicktime_stsd_prepare_video(file, &stbl->stsd, width, height, fps, compressor);
    quicktime_stts_prepare_video(file, &stbl->stts, time_scale, fps);
    quicktime_stsc_prepare_video(file, &stbl->stsc);
    quicktime_stsz_prepare_video(file, &stbl->stsz);
    quicktime_stco_prepare(file, &stbl->stco);
}

void quicktime_stbl_prepare_audio(quicktime_movie_file* file, quicktime_stbl_record* stbl, int channels,
                                  int sample_rate, int bits, const char* compressor)
{
    // The descriptions come first, because the size correction below reads the entry made here.
    quicktime_stsd_prepare_audio(file, &stbl->stsd, channels, sample_rate, bits, compressor);
    quicktime_stts_prepare_audio(file, &stbl->stts, sample_rate);
    quicktime_stsc_prepare_audio(file, &stbl->stsc, sample_rate);
    quicktime_stsz_prepare_audio(file, &stbl->stsz, channels, bits);
    // A sample of the LPCM form is one frame of all channels, and the size
    // table says how many bytes it takes.
    const quicktime_sample_description* sound = stbl->stsd.entries;
    // This must follow the size table's own preparation, whose value it replaces: with 6 bytes per
    // packet, sample_size becomes 6. Without an entry, or with another version or a zero packet
    // size, the prepared value stays.
    if (sound && sound->version == 2 && sound->bytes_per_packet > 0)
        stbl->stsz.sample_size = sound->bytes_per_packet;
    quicktime_stco_prepare(file, &stbl->stco);
}

int quicktime_stbl_parse(quicktime_movie_file* file, quicktime_minf_record* minf, quicktime_stbl_record* stbl,
                         const quicktime_atom_header* header)
{
    // Lives on the stack for the duration of the walk over the children.
    stbl_parse_context context = {minf, stbl};
    return quicktime_parse_children(file, header, &context, parse_stbl_child);
}

int quicktime_stbl_emit(quicktime_movie_file* file, const quicktime_minf_record* minf, quicktime_stbl_record* stbl)
{
    int64_t failures = quicktime_io(file)->write_failures;
    quicktime_atom_header atom;
    quicktime_atom_begin(file, &atom, "stbl");
    quicktime_stsd_emit(file, minf->is_video, minf->is_audio, &stbl->stsd);
    quicktime_stts_emit(file, &stbl->stts);
    quicktime_stss_emit(file, &stbl->stss);
    quicktime_stsc_emit(file, &stbl->stsc);
    quicktime_stsz_emit(file, &stbl->stsz);
    // The offsets go out in the 64-bit form even if they were read from a 32-bit table.
    quicktime_co64_emit(file, &stbl->stco);
    quicktime_atom_end(file, &atom);
    return quicktime_writes_failed_since(file, failures);
}

void quicktime_stbl_release(quicktime_stbl_record* stbl)
{
    quicktime_stsd_release(&stbl->stsd);
    quicktime_stts_release(&stbl->stts);
    quicktime_stss_release(&stbl->stss);
    quicktime_stsc_release(&stbl->stsc);
    quicktime_stsz_release(&stbl->stsz);
    quicktime_stco_release(&stbl->stco);
}

void quicktime_stbl_print(const quicktime_minf_record* minf, const quicktime_stbl_record* stbl)
{
    printf("    sample table\n");
    quicktime_stsd_print(minf->is_video, minf->is_audio, &stbl->stsd);
    quicktime_stts_print(&stbl->stts);
    quicktime_stss_print(&stbl->stss);
    quicktime_stsc_print(&stbl->stsc);
    quicktime_stsz_print(&stbl->stsz);
    quicktime_stco_print(&stbl->stco);
}
