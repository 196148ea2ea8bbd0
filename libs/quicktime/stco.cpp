// The chunk-offset table: read as "stco" or "co64", always written as "co64".
#include "qt_tables.h"

#include <cstdlib>

namespace {

// Keeps the file offset of each chunk in a growable array of 64-bit values, whichever width the
// file used. A table is filled either by a parse, which replaces its contents, or by prepare
// followed by one store per chunk. Chunk numbers start at 1 and array indexes at 0. The capacity
// counts allocated entries and the entry count those in use, so the first is never below the
// second.
const int64_t initial_capacity = 2000;

int parse_offsets(quicktime_movie_file* file, quicktime_stco_table* table, const quicktime_atom_header* header,
                  int offset_bytes)
{
    // Frees an earlier table first, so parsing twice does not leak; a failure below leaves the
    // entry count at 0.
    quicktime_stco_release(table);
    int64_t count = 0;
    if (quicktime_read_table_head(file, header, &table->version, &table->flags, &count)) return 1;
    if (quicktime_read_entries(file, header, count, offset_bytes, &table->entries)) return 1;
    // Set only once the entries are loaded. The array is exactly full, so storing a further chunk
    // has to grow it.
    table->entry_count = table->capacity = count;
    quicktime_seek_to(file, header->end);
    return 0;
}

}  // namespace

// Leaves `entries` alone, so it must already be null or a pointer that release may free.
void quicktime_stco_defaults(quicktime_stco_table* table)
{
    table->version = 0;
    table->flags = 0;
    table->entry_count = 0;
    table->capacity = 0;
}

void quicktime_stco_prepare(quicktime_movie_file*, quicktime_stco_table* table)
{
    // A table that already has room keeps its entries.
    if (table->capacity != 0) return;
    table->entries = static_cast<int64_t*>(quicktime_table_allocate(initial_capacity, sizeof(int64_t)));
    table->entry_count = 0;
    // If the allocation failed, capacity stays 0 and the first store tries to grow the table
    // instead.
    if (table->entries) table->capacity = initial_capacity;
}

int quicktime_stco_store(quicktime_stco_table* table, int64_t chunk, int64_t offset)
{
    // The upper bound keeps 2 * chunk below from overflowing.
    if (chunk < 1 || chunk > INT64_MAX / 2) return 1;
    if (table->capacity < chunk) {
        // Doubling keeps reallocations rare: with room for 2000, storing chunk 2001 grows the
        // table to 4002 entries. On failure the table's fields stay as they are.
        void* grown = quicktime_table_grow(table->entries, table->capacity, 2 * chunk, sizeof(int64_t));
        if (!grown) return 1;
        table->entries = static_cast<int64_t*>(grown);
        table->capacity = 2 * chunk;
    }
    table->entries[chunk - 1] = offset;
    // Rewriting an earlier chunk leaves the count alone; storing past the end raises it to that
    // chunk number.
    if (table->entry_count < chunk) table->entry_count = chunk;
    return 0;
}

void quicktime_stco_release(quicktime_stco_table* table)
{
    free(table->entries);
    table->entries = nullptr;
    table->entry_count = 0;
    table->capacity = 0;
}

void quicktime_stco_print(const quicktime_stco_table* table)
{
    quicktime_print_table_head("chunk offset", table->version, table->flags, table->entry_count);
    printf("      entries_allocated %ld\n", table->capacity);
    for (int64_t i = 0; i < table->entry_count; i++)
        printf("       offset %d 0x%llx\n", static_cast<int>(i), static_cast<unsigned long long>(table->entries[i]));
}

int quicktime_stco_parse(quicktime_movie_file* file, quicktime_stco_table* table, const quicktime_atom_header* header)
{
    return parse_offsets(file, table, header, 4);
}

int quicktime_co64_parse(quicktime_movie_file* file, quicktime_stco_table* table, const quicktime_atom_header* header)
{
    return parse_offsets(file, table, header, 8);
}

int quicktime_co64_emit(quicktime_movie_file* file, const quicktime_stco_table* table)
{
    int64_t failures = quicktime_io(file)->write_failures;
    quicktime_atom_header atom;
    quicktime_atom_begin(file, &atom, "co64");
    quicktime_write_table_head(file, table->version, table->flags, table->entry_count);
    for (int64_t i = 0; i < table->entry_count; i++) quicktime_put_u64(file, table->entries[i]);
    quicktime_atom_end(file, &atom);
    return quicktime_writes_failed_since(file, failures);
}
