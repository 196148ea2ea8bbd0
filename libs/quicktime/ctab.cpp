// The colour table "ctab", read from sample descriptions and movie headers.
#include "qt_stsd.h"

#include <cstdlib>

namespace {

// Reads a colour table into four parallel arrays, one per component, which the record owns. A new
// record must pass through quicktime_ctab_defaults first, because both parse and release free the
// pointers they find. Parse sets size only once all four arrays exist, and print relies on that
// when it indexes them.
const int64_t ctab_entry_bytes = 8;

}  // namespace

int quicktime_ctab_defaults(quicktime_ctab_record* ctab)
{
    ctab->seed = 0;
    ctab->flags = 0;
    ctab->size = 0;
    ctab->alpha = ctab->red = ctab->green = ctab->blue = nullptr;
    return 0;
}

// Clears the pointers after freeing them, so a second release is harmless; seed and flags keep
// their values.
int quicktime_ctab_release(quicktime_ctab_record* ctab)
{
    free(ctab->alpha);
    free(ctab->red);
    free(ctab->green);
    free(ctab->blue);
    ctab->alpha = ctab->red = ctab->green = ctab->blue = nullptr;
    ctab->size = 0;
    return 0;
}

int quicktime_ctab_parse(quicktime_movie_file* file, quicktime_ctab_record* ctab, const quicktime_atom_header* header)
{
    quicktime_ctab_release(ctab);
    // Four bytes of seed, two of flags and two of size.
    if (quicktime_atom_bytes_left(file, header) < 8) return 1;
    ctab->seed = quicktime_get_u32(file);
    ctab->flags = quicktime_get_u16(file);
    // The field holds the last index, not the count: 255 means 256 entries, and 0 still means one.
    int64_t size = quicktime_get_u16(file) + 1;
    if (!quicktime_entries_fit(file, header, size, ctab_entry_bytes)) return 1;
    int16_t** components[] = {&ctab->alpha, &ctab->red, &ctab->green, &ctab->blue};
    for (int16_t** component : components) {
        *component = static_cast<int16_t*>(calloc(static_cast<size_t>(size), sizeof(int16_t)));
        if (!*component) {
            // Arrays not yet reached are null since the release above, so this frees just those
            // already allocated.
            quicktime_ctab_release(ctab);
            return 1;
        }
    }
    ctab->size = size;
    // The file stores whole entries, alpha first, so each one is spread over the four arrays.
    // Components above 32767 turn negative in int16_t.
    for (int64_t i = 0; i < size; i++)
        for (int16_t** component : components) (*component)[i] = static_cast<int16_t>(quicktime_get_u16(file));
    quicktime_seek_to(file, header->end);
    return 0;
}

void quicktime_ctab_print(const quicktime_ctab_record* ctab)
{
    printf(" color table\n");
    printf("  seed %ld\n", ctab->seed);
    printf("  flags %ld\n", ctab->flags);
    printf("  size %ld\n", ctab->size);
    printf("  colors ");
    for (int64_t i = 0; i < ctab->size; i++)
        printf("[%d %d %d %d]", ctab->red[i], ctab->green[i], ctab->blue[i], ctab->alpha[i]);
    printf("\n");
}
