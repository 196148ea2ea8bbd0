// The video part of a sample description and its child atoms.
#include "qt_stsd.h"

#include <cstring>

namespace {

// From the version field to the colour table id.
const int64_t video_part_bytes = 70;
// The name field takes 32 bytes in the file: one for the length and these 31. In memory the last
// byte holds a terminator, so compressor_name needs room for 32.
const int compressor_name_bytes = 31;

// Called for each child atom with the pointer that was given to quicktime_parse_children, here the
// sample description. Unknown types return 0, so they do not make the parse fail.
int parse_video_child(quicktime_movie_file* file, void* record, const quicktime_atom_header* child)
{
    quicktime_sample_description* desc = static_cast<quicktime_sample_description*>(record);
    if (quicktime_atom_type_is(child, "ctab")) return quicktime_ctab_parse(file, &desc->ctab, child);
    if (quicktime_atom_type_is(child, "gama")) {
        // A child too short for its value is refused before reading, as the read would otherwise
        // run on into whatever follows it.
        if (quicktime_atom_bytes_left(file, child) < 4) return 1;
        desc->gamma = quicktime_get_fixed32(file);
    } else if (quicktime_atom_type_is(child, "fiel")) {
        // One byte for the field count and one for the dominance.
        if (quicktime_atom_bytes_left(file, child) < 2) return 1;
        desc->fields = quicktime_get_byte(file);
        desc->field_dominance = quicktime_get_byte(file);
    }
    return 0;
}

}  // namespace

// Reads the fixed video fields and then the child atoms. Returns nonzero when the entry is too
// short or the children could not be parsed. Values whose child is missing, such as gamma and
// fields, keep what the description held before.
int quicktime_video_description_parse(quicktime_movie_file* file, quicktime_sample_description* desc,
                                      const quicktime_atom_header* entry_header)
{
    // Checking the whole block once is enough for all reads below: the fields up to data_size take
    // 32 bytes, frames_per_sample 2, the name with its length 32, and the depth and table id 4,
    // together 70.
    if (quicktime_atom_bytes_left(file, entry_header) < video_part_bytes) return 1;
    // The calls follow the file's layout, so their order and widths must stay the same as in
    // quicktime_video_description_emit.
    desc->version = static_cast<int32_t>(quicktime_get_u16(file));
    desc->revision = static_cast<int32_t>(quicktime_get_u16(file));
    quicktime_get_code(file, desc->vendor);
    desc->temporal_quality = quicktime_get_u32(file);
    desc->spatial_quality = quicktime_get_u32(file);
    desc->width = static_cast<int32_t>(quicktime_get_u16(file));
    desc->height = static_cast<int32_t>(quicktime_get_u16(file));
    desc->dpi_horizontal = quicktime_get_fixed32(file);
    desc->dpi_vertical = quicktime_get_fixed32(file);
    desc->data_size = quicktime_get_u32(file);
    desc->frames_per_sample = static_cast<int32_t>(quicktime_get_u16(file));
    quicktime_get_byte(file);  // the name's length: the name is zero-terminated here
    quicktime_io(file)->read_fn(file, desc->compressor_name, compressor_name_bytes);
    // A name that fills all 31 bytes has no zero of its own, and printing relies on finding one.
    desc->compressor_name[compressor_name_bytes] = 0;
    desc->depth = static_cast<int32_t>(quicktime_get_u16(file));
    desc->ctab_id = static_cast<int32_t>(quicktime_get_u16(file));
    // Must come after the fixed fields, since the children begin right where those end and run to
    // the end of the entry.
    return quicktime_parse_children(file, entry_header, desc, parse_video_child);
}

// Writes the same 70 bytes that the parser reads, in the same order. Of the child atoms it writes
// fiel alone.
void quicktime_video_description_emit(quicktime_movie_file* file, const quicktime_sample_description* desc)
{
    quicktime_put_u16(file, desc->version);
    quicktime_put_u16(file, desc->revision);
    quicktime_put_code(file, desc->vendor);
    quicktime_put_u32(file, desc->temporal_quality);
    quicktime_put_u32(file, desc->spatial_quality);
    quicktime_put_u16(file, desc->width);
    quicktime_put_u16(file, desc->height);
    quicktime_put_fixed32(file, desc->dpi_horizontal);
    quicktime_put_fixed32(file, desc->dpi_vertical);
    quicktime_put_u32(file, desc->data_size);
    quicktime_put_u16(file, desc->frames_per_sample);
    // strnlen stops at 31, so the length byte never claims more than the field holds, even when
    // the name has no terminator within it.
    quicktime_put_byte(file, static_cast<int>(strnlen(desc->compressor_name, compressor_name_bytes)));
    // The field has a fixed width, so all 31 bytes are written whatever the name's length: a name
    // of 4 letters gives the byte 4 and then 31 bytes. Writing fewer would shift the depth and
    // everything after it.
    quicktime_io(file)->write_fn(file, desc->compressor_name, compressor_name_bytes);
    quicktime_put_u16(file, desc->depth);
    quicktime_put_u16(file, desc->ctab_id);
    // A field count of 0 stands for no field information, and the atom is then left out.
    if (desc->fields != 0) {
        quicktime_atom_header fiel;
        quicktime_atom_begin(file, &fiel, "fiel");
        quicktime_put_byte(file, desc->fields);
        quicktime_put_byte(file, desc->field_dominance);
        quicktime_atom_end(file, &fiel);
    }
}

void quicktime_video_description_print(const quicktime_sample_description* desc)
{
    printf("       version %d\n", desc->version);
    printf("       revision %d\n", desc->revision);
    // The vendor is a code of four characters and is printed one by one, so it needs no
    // terminator.
    printf("       vendor %c%c%c%c\n", desc->vendor[0], desc->vendor[1], desc->vendor[2], desc->vendor[3]);
    printf("       temporal_quality %ld\n", desc->temporal_quality);
    printf("       spatial_quality %ld\n", desc->spatial_quality);
    printf("       width %d\n", desc->width);
    printf("       height %d\n", desc->height);
    printf("       dpi_horizontal %f\n", desc->dpi_horizontal);
    printf("       dpi_vertical %f\n", desc->dpi_vertical);
    printf("       data_size %lld\n", static_cast<long long>(desc->data_size));
    printf("       frames_per_sample %d\n", desc->frames_per_sample);
    // The precision limits the output to 32 characters, the length byte not being among them.
    printf("       compressor_name %.32s\n", desc->compressor_name);
    printf("       depth %d\n", desc->depth);
    printf("       ctab_id %d\n", desc->ctab_id);
    printf("       gamma %f\n", desc->gamma);
    if (desc->fields != 0) {
        printf("       fields %d\n", desc->fields);
        printf("       field dominance %d\n", desc->field_dominance);
    }
    // An id of 0 says that the colour table is stored in the description itself; with other ids
    // there is none here to show.
    if (desc->ctab_id == 0) quicktime_ctab_print(&desc->ctab);
}
