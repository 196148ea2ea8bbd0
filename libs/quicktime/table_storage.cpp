// Storage of the sample tables: exact allocation for tables read from a
// file, geometric growth for tables being written.
#include "qt_tables.h"

#include <cstdlib>
#include <cstring>

// Provides zeroed storage for the sample tables, and a shared reader that widens 32-bit or 64-bit
// file entries to int64_t. Growing returns null on failure and leaves the old block valid, so a
// caller may replace its pointer only after success.
void* quicktime_table_grow(void* entries, int64_t capacity, int64_t new_capacity, size_t entry_size)
{
    if (capacity < 0 || new_capacity <= capacity) return nullptr;
    if (static_cast<uint64_t>(new_capacity) > SIZE_MAX / entry_size) return nullptr;
    void* grown = realloc(entries, static_cast<size_t>(new_capacity) * entry_size);
    if (!grown) return nullptr;
    memset(static_cast<char*>(grown) + static_cast<size_t>(capacity) * entry_size, 0,
           static_cast<size_t>(new_capacity - capacity) * entry_size);
    return grown;
}

void* quicktime_table_allocate(int64_t count, size_t entry_size)
{
    // Null stands for an empty table as well as for exhausted memory, so callers have to look at
    // the count to tell them apart.
    if (count <= 0) return nullptr;
    return calloc(static_cast<size_t>(count), entry_size);
}

int quicktime_read_entries(quicktime_movie_file* file, const quicktime_atom_header* header, int64_t count, int width,
                           int64_t** entries)
{
    *entries = nullptr;
    if (!quicktime_entries_fit(file, header, count, width)) return 1;
    int64_t* read = static_cast<int64_t*>(quicktime_table_allocate(count, sizeof(int64_t)));
    if (count > 0 && !read) return 1;
    for (int64_t i = 0; i < count; i++) {
        read[i] = width == 8 ? quicktime_get_u64(file) : quicktime_get_u32(file);
        // From 2^63 up a 64-bit value turns negative here.
        if (read[i] < 0) {
            // The caller's pointer is still null at this point, so no one else holds the freed
            // block.
            free(read);
            return 1;
        }
    }
    *entries = read;
    return 0;
}
