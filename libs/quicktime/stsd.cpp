// The sample description table "stsd" and the common part of its entries.
#include "qt_stsd.h"

#include <cstdlib>
#include <cstring>

namespace {

// The smallest entry: its header, the reserved bytes and the data reference.
const int64_t entry_head_bytes = 16;

// Compression id that quicktime_stsd_prepare_audio gives to version-2 sound entries; read as a
// signed 16-bit number it is -2.
const int compression_variable = 0xFFFE;

// The first four characters of a code; a shorter text is padded with zeros.
void copy_format(char* format, const char* code)
{
    memset(format, 0, 4);
    // The loop ends at a null code, at the terminator or after four characters. "ab" gives a, b,
    // 0, 0 and a null code gives four zeros; a full code gets no terminator, so the result is not
    // a C string.
    for (int i = 0; code && i < 4 && code[i]; i++) format[i] = code[i];
}

// Format flags of the version-2 sound form for the PCM codes.
uint32_t pcm_format_flags(const char* format)
{
    const uint32_t signed_integer = 4, big_endian = 2, packed = 8;
    // The code itself names the byte order and sign: "sowt" is signed little-endian and gives 4 |
    // 8 = 12, "twos" adds big_endian for 14, and "raw " is unsigned, leaving 8. Other codes give
    // 0.
    if (quicktime_codes_equal(format, "sowt")) return signed_integer | packed;
    if (quicktime_codes_equal(format, "twos")) return signed_integer | big_endian | packed;
    if (quicktime_codes_equal(format, "raw ")) return packed;
    return 0;
}

}  // namespace

void quicktime_stsd_defaults(quicktime_stsd_table* stsd)
{
    stsd->version = 0;
    stsd->flags = 0;
    stsd->total_entries = 0;
    stsd->entries = nullptr;
}

// Makes sure there is one entry with default values. A table that already has entries, for
// instance from a file, is left as it is.
void quicktime_stsd_prepare(quicktime_stsd_table* stsd)
{
    if (stsd->total_entries != 0) return;
    stsd->entries = static_cast<quicktime_sample_description*>(calloc(1, sizeof(quicktime_sample_description)));
    if (!stsd->entries) return;
    quicktime_sample_description_defaults(&stsd->entries[0]);
    // Raised only once the entry exists and is filled in, so callers recognise a failed allocation
    // by a count of 0.
    stsd->total_entries = 1;
}

// Describes the picture in entry 0 on top of its present values; further entries stay untouched.
// The file and the frame rate have no influence on the description.
void quicktime_stsd_prepare_video(quicktime_movie_file*, quicktime_stsd_table* stsd, int width, int height, float,
                                  const char* compressor)
{
    quicktime_stsd_prepare(stsd);
    if (stsd->total_entries == 0) return;
    quicktime_sample_description* desc = &stsd->entries[0];
    copy_format(desc->format, compressor);
    desc->width = width;
    desc->height = height;
    desc->frames_per_sample = 1;
    desc->depth = 24;
    desc->ctab_id = 65535;
}

// Describes the sound in entry 0 and picks between the plain form and the version-2 form by the
// sample rate alone.
void quicktime_stsd_prepare_audio(quicktime_movie_file*, quicktime_stsd_table* stsd, int channels, int sample_rate,
                                  int bits, const char* compressor)
{
    quicktime_stsd_prepare(stsd);
    if (stsd->total_entries == 0) return;
    quicktime_sample_description* desc = &stsd->entries[0];
    copy_format(desc->format, compressor);
    desc->channels = channels;
    desc->sample_size = bits;
    desc->sample_rate = static_cast<float>(sample_rate);
    // The 16 integer bits end at 65535, so 48000 keeps the plain form while 96000 takes the
    // branch.
    if (sample_rate >= 65536) {
        // The 16.16 rate field cannot hold such rates: the LPCM form, whose
        // flags say what the PCM code said.
        desc->version = 2;
        desc->compression_id = compression_variable;
        desc->samples_per_packet = 1;
        // A packet is one sample of each channel: 2 channels of 24 bits make 2 * (24 / 8) = 6
        // bytes.
        desc->bytes_per_packet = static_cast<uint32_t>(channels * (bits / 8));
        // The flags have to be derived before the next line replaces the PCM code, because "lpcm"
        // itself would give 0.
        desc->lpcm_flags = pcm_format_flags(desc->format);
        quicktime_copy_code(desc->format, "lpcm");
    }
}

void quicktime_stsd_release(quicktime_stsd_table* stsd)
{
    // Each entry owns a colour table and an extension, which must go before the array that holds
    // the pointers to them.
    for (int64_t i = 0; i < stsd->total_entries; i++) quicktime_sample_description_release(&stsd->entries[i]);
    free(stsd->entries);
    stsd->entries = nullptr;
    stsd->total_entries = 0;
}

// Replaces the table with the one in the file. is_video is a pointer because an entry can switch
// it on, and the change then holds for the following entries and for the caller. A result of 1 can
// leave a partly filled table, which quicktime_stsd_release still clears.
int quicktime_stsd_parse(quicktime_movie_file* file, int32_t* is_video, int32_t is_audio, quicktime_stsd_table* stsd,
                         const quicktime_atom_header* header)
{
    quicktime_stsd_release(stsd);
    int64_t count = 0;
    if (quicktime_read_table_head(file, header, &stsd->version, &stsd->flags, &count)) return 1;
    // Entries vary in length, so this can only test the count against their smallest size; each
    // entry checks its own length when it is parsed.
    if (!quicktime_entries_fit(file, header, count, entry_head_bytes)) return 1;
    if (count > 0) {
        stsd->entries = static_cast<quicktime_sample_description*>(
            calloc(static_cast<size_t>(count), sizeof(quicktime_sample_description)));
        if (!stsd->entries) return 1;
        // Set before the entries are read, so that a release after a failure halfway reaches what
        // the earlier entries own. Those not reached yet are still zero from calloc.
        stsd->total_entries = count;
    }
    for (int64_t i = 0; i < count; i++) {
        // Defaults come first so that fields the entry does not carry still have a value.
        quicktime_sample_description_defaults(&stsd->entries[i]);
        if (quicktime_sample_description_parse(file, is_video, is_audio, &stsd->entries[i], header)) return 1;
    }
    quicktime_seek_to(file, header->end);
    return 0;
}

int quicktime_stsd_emit(quicktime_movie_file* file, int32_t is_video, int32_t is_audio, const quicktime_stsd_table* stsd)
{
    int64_t failures = quicktime_io(file)->write_failures;
    quicktime_atom_header atom;
    quicktime_atom_begin(file, &atom, "stsd");
    quicktime_write_table_head(file, stsd->version, stsd->flags, stsd->total_entries);
    for (int64_t i = 0; i < stsd->total_entries; i++)
        quicktime_sample_description_emit(file, is_video, is_audio, &stsd->entries[i]);
    quicktime_atom_end(file, &atom);
    return quicktime_writes_failed_since(file, failures);
}

void quicktime_stsd_print(int32_t is_video, int32_t is_audio, const quicktime_stsd_table* stsd)
{
    quicktime_print_table_head("sample description", stsd->version, stsd->flags, stsd->total_entries);
    for (int64_t i = 0; i < stsd->total_entries; i++)
        quicktime_sample_description_print(is_video, is_audio, &stsd->entries[i]);
}

// Wipes the record without freeing anything, so it belongs on fresh or released storage; on a
// record in use the extension pointer would be lost.
void quicktime_sample_description_defaults(quicktime_sample_description* desc)
{
    memset(desc, 0, sizeof *desc);
    quicktime_copy_code(desc->format, "yuv2");
    desc->data_reference = 1;
    quicktime_copy_code(desc->vendor, "lnux");
    desc->temporal_quality = 100;
    desc->spatial_quality = 258;
    desc->dpi_horizontal = 72;
    desc->dpi_vertical = 72;
    desc->frames_per_sample = 1;
    strcpy(desc->compressor_name, "tavisk movie writer");
    desc->depth = 24;
    desc->ctab_id = 65535;
    quicktime_ctab_defaults(&desc->ctab);
    desc->field_dominance = 1;
}

// Frees what the record owns but not the record itself, which is an element of the table's array.
// The cleared extension pointer allows a second call.
void quicktime_sample_description_release(quicktime_sample_description* desc)
{
    quicktime_ctab_release(&desc->ctab);
    free(desc->extension);
    desc->extension = nullptr;
    desc->extension_size = 0;
}

int quicktime_sample_description_parse(quicktime_movie_file* file, int32_t* is_video, int32_t is_audio,
                                       quicktime_sample_description* desc, const quicktime_atom_header* stsd_header)
{
    quicktime_atom_header entry;
    if (quicktime_atom_read_child(file, &entry, stsd_header)) return 1;
    // The 8 bytes of the entry's header are part of the minimum of 16 and already consumed, so 16
    // - 8 = 8 must remain for the reserved bytes and the data reference.
    if (quicktime_atom_bytes_left(file, &entry) < entry_head_bytes - 8) return 1;
    quicktime_copy_code(desc->format, entry.type);
    quicktime_io(file)->read_fn(file, desc->reserved, sizeof desc->reserved);
    desc->data_reference = static_cast<int32_t>(quicktime_get_u16(file));
    // A JPEG entry counts as video whatever the caller knew before. This has to be settled before
    // the sound part, which is given the flag as well.
    if (quicktime_codes_equal(desc->format, "jpeg")) *is_video = 1;
    // With both flags set the sound part is read before the video part, the order in which
    // quicktime_sample_description_emit writes them.
    if (is_audio && quicktime_sound_description_parse(file, desc, &entry, *is_video)) return 1;
    if (*is_video && quicktime_video_description_parse(file, desc, &entry)) return 1;
    // The next entry starts at this one's end, however much of it the parsers above have read.
    quicktime_seek_to(file, entry.end);
    return 0;
}

int quicktime_sample_description_emit(quicktime_movie_file* file, int32_t is_video, int32_t is_audio,
                                      const quicktime_sample_description* desc)
{
    int64_t failures = quicktime_io(file)->write_failures;
    quicktime_atom_header atom;
    // The format code serves as the atom type, which is why parsing takes the format from
    // entry.type.
    quicktime_atom_begin(file, &atom, desc->format);
    quicktime_io(file)->write_fn(file, desc->reserved, sizeof desc->reserved);
    quicktime_put_u16(file, desc->data_reference);
    if (is_audio) quicktime_sound_description_emit(file, desc);
    if (is_video) quicktime_video_description_emit(file, desc);
    quicktime_atom_end(file, &atom);
    return quicktime_writes_failed_since(file, failures);
}

void quicktime_sample_description_print(int32_t is_video, int32_t is_audio, const quicktime_sample_description* desc)
{
    printf("       format %c%c%c%c\n", desc->format[0], desc->format[1], desc->format[2], desc->format[3]);
    quicktime_print_code("       reserved ", desc->reserved, sizeof desc->reserved);
    printf("       data_reference %d\n", desc->data_reference);
    if (is_audio) quicktime_sound_description_print(desc);
    if (is_video) quicktime_video_description_print(desc);
}
