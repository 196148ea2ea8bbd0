// The sound media header "smhd".
#include "qt_mdia.h"

namespace {

// Reads, writes and prints one fixed-size atom: a version byte, 24 bits of flags and two 16-bit
// fields, together the 8 payload bytes below (1 + 3 + 2 + 2).
const int64_t smhd_payload_bytes = 8;

}  // namespace

void quicktime_smhd_defaults(quicktime_smhd_record* smhd)
{
    smhd->version = 0;
    smhd->flags = 0;
    smhd->balance = 0;
    smhd->reserved = 0;
}

int quicktime_smhd_parse(quicktime_movie_file* file, quicktime_smhd_record* smhd, const quicktime_atom_header* header)
{
    // A shorter payload is refused before any field is read, so the record keeps what it held.
    if (quicktime_atom_bytes_left(file, header) < smhd_payload_bytes) return 1;
    smhd->version = quicktime_get_byte(file);
    smhd->flags = quicktime_get_u24(file);
    smhd->balance = static_cast<int32_t>(quicktime_get_u16(file));
    smhd->reserved = static_cast<int32_t>(quicktime_get_u16(file));
    // A longer atom is accepted: the seek skips what follows the 8 bytes.
    quicktime_seek_to(file, header->end);
    return 0;
}

int quicktime_smhd_emit(quicktime_movie_file* file, const quicktime_smhd_record* smhd)
{
    // Taken before the header is begun, so that failures while writing it count towards the result
    // too.
    int64_t failures = quicktime_io(file)->write_failures;
    quicktime_atom_header atom;
    quicktime_atom_begin(file, &atom, "smhd");
    quicktime_put_byte(file, smhd->version);
    quicktime_put_u24(file, static_cast<int>(smhd->flags));
    quicktime_put_u16(file, smhd->balance);
    quicktime_put_u16(file, smhd->reserved);
    quicktime_atom_end(file, &atom);
    return quicktime_writes_failed_since(file, failures);
}

void quicktime_smhd_release(quicktime_smhd_record*) {}

void quicktime_smhd_print(const quicktime_smhd_record* smhd)
{
    printf("    sound media header\n");
    printf("     version %d\n", smhd->version);
    printf("     flags %ld\n", smhd->flags);
    printf("     balance %d\n", smhd->balance);
    printf("     reserved %d\n", smhd->reserved);
}
