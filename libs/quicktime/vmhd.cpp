// The video media header "vmhd".
#include "qt_mdia.h"

namespace {

// One version byte, three flag bytes, a two-byte mode and three two-byte colour components: 1 + 3
// + 2 + 6 = 12.
const int64_t vmhd_payload_bytes = 12;

}  // namespace

void quicktime_vmhd_defaults(quicktime_vmhd_record* vmhd)
{
    vmhd->version = 0;
    vmhd->flags = 1;
    vmhd->graphics_mode = 64;
    // The loop variable is a reference, so the value lands in the record itself.
    for (int32_t& component : vmhd->opcolor) component = 32768;
}

void quicktime_vmhd_prepare_video(quicktime_movie_file*, quicktime_vmhd_record*, int, int, float) {}

int quicktime_vmhd_parse(quicktime_movie_file* file, quicktime_vmhd_record* vmhd, const quicktime_atom_header* header)
{
    // Checked before the first read, so an atom that is too short returns 1 and leaves the record
    // as it was.
    if (quicktime_atom_bytes_left(file, header) < vmhd_payload_bytes) return 1;
    vmhd->version = quicktime_get_byte(file);
    vmhd->flags = quicktime_get_u24(file);
    vmhd->graphics_mode = static_cast<int32_t>(quicktime_get_u16(file));
    for (int32_t& component : vmhd->opcolor) component = static_cast<int32_t>(quicktime_get_u16(file));
    // An atom may be longer than the 12 bytes read; going to its end puts the next read at
    // whatever follows it.
    quicktime_seek_to(file, header->end);
    return 0;
}

int quicktime_vmhd_emit(quicktime_movie_file* file, const quicktime_vmhd_record* vmhd)
{
    // Taken before the first write, so that the comparison at the end reports only failures that
    // happened while this atom was written.
    int64_t failures = quicktime_io(file)->write_failures;
    quicktime_atom_header atom;
    quicktime_atom_begin(file, &atom, "vmhd");
    quicktime_put_byte(file, vmhd->version);
    quicktime_put_u24(file, static_cast<int>(vmhd->flags));
    quicktime_put_u16(file, vmhd->graphics_mode);
    for (int32_t component : vmhd->opcolor) quicktime_put_u16(file, component);
    quicktime_atom_end(file, &atom);
    return quicktime_writes_failed_since(file, failures);
}

void quicktime_vmhd_release(quicktime_vmhd_record*) {}

void quicktime_vmhd_print(const quicktime_vmhd_record* vmhd)
{
    printf("    video media header\n");
    printf("     version %d\n", vmhd->version);
    printf("     flags %ld\n", vmhd->flags);
    printf("     graphics_mode %d\n", vmhd->graphics_mode);
    printf("     opcolor %d %d %d\n", vmhd->opcolor[0], vmhd->opcolor[1], vmhd->opcolor[2]);
}
