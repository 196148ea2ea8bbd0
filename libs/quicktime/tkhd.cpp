// The track header "tkhd" and the display matrix.
#include "qt_tkhd.h"

#include <cstring>

namespace {

// Holds the track header record and its display matrix. New tracks start from the defaults, and
// video preparation then adds the picture size; the defaults do not set track_id, so it has to be
// assigned separately. Parsing and emitting go through the fields in the same order, and a change
// to one needs the same change in the other. The matrix functions work on nine floats owned by the
// caller.
const int64_t tkhd_payload_bytes = 84;

}  // namespace

int quicktime_tkhd_defaults(quicktime_tkhd_record* tkhd)
{
    tkhd->version = 0;
    tkhd->flags = 15;
    tkhd->creation_time = quicktime_mac_time();
    tkhd->modification_time = quicktime_mac_time();
    tkhd->reserved1 = 0;
    tkhd->duration = 0;
    memset(tkhd->reserved2, 0, sizeof tkhd->reserved2);
    tkhd->layer = 0;
    tkhd->alternate_group = 0;
    tkhd->volume = 0.996094f;  // 00 FF as 8.8
    tkhd->reserved3 = 0;
    quicktime_matrix_defaults(tkhd->matrix);
    tkhd->track_width = 0;
    tkhd->track_height = 0;
    return 0;
}

void quicktime_tkhd_prepare_video(quicktime_movie_file*, quicktime_tkhd_record* tkhd, int width, int height)
{
    tkhd->track_width = static_cast<float>(width);
    tkhd->track_height = static_cast<float>(height);
    // A picture track has no sound, so the default volume is replaced by silence.
    tkhd->volume = 0;
}

// The record holds its values and arrays directly, so there is nothing to free and the result is 0
// in all cases.
int quicktime_tkhd_release(quicktime_tkhd_record*) { return 0; }

int quicktime_tkhd_parse(quicktime_movie_file* file, quicktime_tkhd_record* tkhd, const quicktime_atom_header* header)
{
    // The sum is 4 bytes for version and flags, 20 for five 32-bit fields, 8 for reserved2, 8 for
    // four 16-bit fields, 36 for the matrix and 8 for the size, together 84. The check precedes
    // the first read, so a header that is too short leaves the record unchanged.
    if (quicktime_atom_bytes_left(file, header) < tkhd_payload_bytes) return 1;
    tkhd->version = quicktime_get_byte(file);
    tkhd->flags = quicktime_get_u24(file);
    // Times are 32-bit in this layout and are widened to the record's 64-bit fields.
    tkhd->creation_time = static_cast<uint64_t>(quicktime_get_u32(file));
    tkhd->modification_time = static_cast<uint64_t>(quicktime_get_u32(file));
    tkhd->track_id = static_cast<int32_t>(quicktime_get_u32(file));
    tkhd->reserved1 = quicktime_get_u32(file);
    tkhd->duration = quicktime_get_u32(file);
    quicktime_io(file)->read_fn(file, tkhd->reserved2, sizeof tkhd->reserved2);
    tkhd->layer = static_cast<int32_t>(quicktime_get_u16(file));
    tkhd->alternate_group = static_cast<int32_t>(quicktime_get_u16(file));
    // Volume is a 16-bit fixed-point number, while the matrix and the track size use 32-bit ones.
    tkhd->volume = quicktime_get_fixed16(file);
    tkhd->reserved3 = quicktime_get_u16(file);
    quicktime_matrix_parse(file, tkhd->matrix);
    tkhd->track_width = quicktime_get_fixed32(file);
    tkhd->track_height = quicktime_get_fixed32(file);
    // A version-1 header is longer; its end is where the next atom starts.
    quicktime_seek_to(file, header->end);
    return 0;
}

int quicktime_tkhd_emit(quicktime_movie_file* file, const quicktime_tkhd_record* tkhd)
{
    // Noting the counter first limits the result to failures that happen while this atom is
    // written.
    int64_t failures = quicktime_io(file)->write_failures;
    quicktime_atom_header atom;
    quicktime_atom_begin(file, &atom, "tkhd");
    quicktime_put_byte(file, tkhd->version);
    quicktime_put_u24(file, static_cast<int>(tkhd->flags));
    quicktime_put_u32(file, static_cast<int64_t>(tkhd->creation_time));
    quicktime_put_u32(file, static_cast<int64_t>(tkhd->modification_time));
    quicktime_put_u32(file, tkhd->track_id);
    quicktime_put_u32(file, tkhd->reserved1);
    quicktime_put_u32(file, tkhd->duration);
    quicktime_io(file)->write_fn(file, tkhd->reserved2, sizeof tkhd->reserved2);
    quicktime_put_u16(file, tkhd->layer);
    quicktime_put_u16(file, tkhd->alternate_group);
    quicktime_put_fixed16(file, tkhd->volume);
    quicktime_put_u16(file, static_cast<int>(tkhd->reserved3));
    quicktime_matrix_emit(file, tkhd->matrix);
    quicktime_put_fixed32(file, tkhd->track_width);
    quicktime_put_fixed32(file, tkhd->track_height);
    quicktime_atom_end(file, &atom);
    return quicktime_writes_failed_since(file, failures);
}

void quicktime_tkhd_print(const quicktime_tkhd_record* tkhd)
{
    printf("  track header\n");
    printf("   version %d\n", tkhd->version);
    printf("   flags %ld\n", tkhd->flags);
    printf("   creation_time %lu\n", tkhd->creation_time);
    printf("   modification_time %lu\n", tkhd->modification_time);
    printf("   track_id %d\n", tkhd->track_id);
    printf("   reserved1 %ld\n", tkhd->reserved1);
    printf("   duration %ld\n", tkhd->duration);
    quicktime_print_code("   reserved2 ", tkhd->reserved2, sizeof tkhd->reserved2);
    printf("   layer %d\n", tkhd->layer);
    printf("   alternate_group %d\n", tkhd->alternate_group);
    printf("   volume %f\n", tkhd->volume);
    printf("   reserved3 %ld\n", tkhd->reserved3);
    quicktime_matrix_print(tkhd->matrix);
    printf("   track_width %f\n", tkhd->track_width);
    printf("   track_height %f\n", tkhd->track_height);
}

// Sets the identity matrix, stored row by row, so the diagonal is at indexes 0, 4 and 8.
void quicktime_matrix_defaults(float matrix[9])
{
    for (int i = 0; i < 9; i++) matrix[i] = 0;
    matrix[0] = matrix[4] = 1;
    // QuickTime keeps the last column as 2.30 fixed point, where 1.0 is 2^30. The functions here
    // treat all nine values as 16.16, in which the same bits read 2^30 / 2^16 = 16384.
    matrix[8] = 16384;
}

void quicktime_matrix_parse(quicktime_movie_file* file, float matrix[9])
{
    // No element is rescaled, so the last column keeps the 16.16 reading that the defaults use,
    // and emitting gives back the same scale.
    for (int i = 0; i < 9; i++) matrix[i] = quicktime_get_fixed32(file);
}

void quicktime_matrix_emit(quicktime_movie_file* file, const float matrix[9])
{
    for (int i = 0; i < 9; i++) quicktime_put_fixed32(file, matrix[i]);
}

void quicktime_matrix_print(const float matrix[9])
{
    printf("   matrix");
    for (int i = 0; i < 9; i++) printf(" %f", matrix[i]);
    printf("\n");
}

// The matrix is part of its owner's storage, so there is nothing to free.
void quicktime_matrix_release(float*) {}
