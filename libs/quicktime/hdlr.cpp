// The handler reference "hdlr": the media handler and the data handler.
#include "qt_mdia.h"

#include <cstdio>
#include <cstring>

namespace {

// Version, flags, type, subtype, manufacturer, flags and mask.
const int64_t hdlr_fixed_bytes = 24;

// Sets just the three fields in which the handlers differ. The codes are copied as four bare
// bytes, while snprintf cuts the name to the field and terminates it.
void set_handler(quicktime_hdlr_record* hdlr, const char* type, const char* subtype, const char* name)
{
    quicktime_copy_code(hdlr->component_type, type);
    quicktime_copy_code(hdlr->component_subtype, subtype);
    snprintf(hdlr->component_name, sizeof hdlr->component_name, "%s", name);
}

}  // namespace

// Gives every field a value, so a prepare call afterwards has only to choose the kind of handler.
void quicktime_hdlr_defaults(quicktime_hdlr_record* hdlr)
{
    hdlr->version = 0;
    hdlr->flags = 0;
    hdlr->component_manufacturer = 0;
    hdlr->component_flags = 0;
    hdlr->component_flag_mask = 0;
    set_handler(hdlr, "mhlr", "vide", "Linux Media Handler");
}

// Like the other prepare functions, leaves version, flags, manufacturer and mask alone, so
// defaults or a parse must have set them before.
void quicktime_hdlr_prepare_video(quicktime_hdlr_record* hdlr)
{
    set_handler(hdlr, "mhlr", "vide", "Linux Video Media Handler");
}

void quicktime_hdlr_prepare_audio(quicktime_hdlr_record* hdlr)
{
    set_handler(hdlr, "mhlr", "soun", "Linux Sound Media Handler");
}

void quicktime_hdlr_prepare_data(quicktime_hdlr_record* hdlr)
{
    set_handler(hdlr, "dhlr", "alis", "Linux Alias Data Handler");
}

int quicktime_hdlr_parse(quicktime_movie_file* file, quicktime_hdlr_record* hdlr, const quicktime_atom_header* header)
{
    // One byte of version, three of flags and five fields of four bytes make 24. Checking them
    // together lets the reads below go unchecked, and a short atom fails before the record is
    // changed.
    if (quicktime_atom_bytes_left(file, header) < hdlr_fixed_bytes) return 1;
    hdlr->version = quicktime_get_byte(file);
    hdlr->flags = quicktime_get_u24(file);
    quicktime_get_code(file, hdlr->component_type);
    quicktime_get_code(file, hdlr->component_subtype);
    hdlr->component_manufacturer = quicktime_get_u32(file);
    hdlr->component_flags = quicktime_get_u32(file);
    hdlr->component_flag_mask = quicktime_get_u32(file);
    int64_t length = 0;
    // An atom that ends after the fixed fields has no name, and the name then becomes empty. The
    // mask undoes the sign extension of quicktime_get_byte: a length of 200 would otherwise be
    // -56.
    if (quicktime_atom_bytes_left(file, header) > 0) length = quicktime_get_byte(file) & 0xFF;
    int64_t left = quicktime_atom_bytes_left(file, header);
    // Keeps the read inside the atom: a length byte of 30 with 10 bytes left reads 10.
    if (length > left) length = left;
    if (length > 0) quicktime_io(file)->read_fn(file, hdlr->component_name, length);
    // The length can reach 255, so component_name must hold 256 bytes.
    hdlr->component_name[length] = 0;
    // Skips whatever follows the name, so the next read starts behind this atom.
    quicktime_seek_to(file, header->end);
    return 0;
}

int quicktime_hdlr_emit(quicktime_movie_file* file, const quicktime_hdlr_record* hdlr)
{
    int64_t failures = quicktime_io(file)->write_failures;
    quicktime_atom_header atom;
    quicktime_atom_begin(file, &atom, "hdlr");
    quicktime_put_byte(file, hdlr->version);
    quicktime_put_u24(file, static_cast<int>(hdlr->flags));
    quicktime_put_code(file, hdlr->component_type);
    quicktime_put_code(file, hdlr->component_subtype);
    quicktime_put_u32(file, hdlr->component_manufacturer);
    quicktime_put_u32(file, hdlr->component_flags);
    quicktime_put_u32(file, hdlr->component_flag_mask);
    // Writes a length byte and then the text, the form that quicktime_hdlr_parse reads back, so
    // the atom's size varies with the name.
    quicktime_put_counted_string(file, hdlr->component_name);
    quicktime_atom_end(file, &atom);
    return quicktime_writes_failed_since(file, failures);
}

// The codes and the name are stored in the record itself, so there is nothing to free.
void quicktime_hdlr_release(quicktime_hdlr_record*) {}

void quicktime_hdlr_print(const quicktime_hdlr_record* hdlr)
{
    const char* type = hdlr->component_type;
    const char* subtype = hdlr->component_subtype;
    printf("   handler reference (hdlr)\n");
    printf("    version %d\n", hdlr->version);
    printf("    flags %ld\n", hdlr->flags);
    // Printed one character at a time because the codes have no terminator for %s to stop at.
    printf("    component_type %c%c%c%c\n", type[0], type[1], type[2], type[3]);
    printf("    component_subtype %c%c%c%c\n", subtype[0], subtype[1], subtype[2], subtype[3]);
    printf("    component_name %s\n", hdlr->component_name);
}
