// The sample-to-chunk table "stsc".
#include "qt_tables.h"

#include <cstdlib>

namespace {

// Maps runs of chunks to the number of samples in each chunk. A writer prepares the table and
// stores an entry for each chunk at index chunk - 1; emitting then merges neighbouring runs in
// place, so after it an index no longer tells the chunk number. Parsing drops the old storage and
// allocates exactly the count the file declares. The capacity counts allocated entries and
// entry_count those in use, and both have to change together with the entries pointer.
const int64_t initial_capacity = 2000;

// Seeds entry 0 but leaves entry_count alone, so a freshly prepared table still counts as empty
// and is written without entries.
void prepare_first_entry(quicktime_stsc_table* table, int64_t samples)
{
    quicktime_stsc_prepare(table);
    if (table->capacity == 0) return;
    table->entries[0] = quicktime_stsc_entry{1, samples, 1};
}

// Drops every entry whose sample count equals the run before it. A table
// without chunks stays empty: readers refuse an entry that names a chunk
// the chunk offsets do not have, and with it the whole movie.
void merge_runs(quicktime_stsc_table* table)
{
    // Without this return, j + 1 would turn an empty table into one with a single entry.
    if (table->entry_count == 0) return;
    int64_t j = 0;
    for (int64_t i = 1; i < table->entry_count; i++) {
        // j marks the last entry kept and never passes i, so nothing unread is overwritten. Sample
        // counts 5, 5, 3, 3, 5 for chunks 1 to 5 keep the entries of chunks 1, 3 and 5.
        if (table->entries[i].samples != table->entries[j].samples) table->entries[++j] = table->entries[i];
    }
    table->entry_count = j + 1;
}

}  // namespace

void quicktime_stsc_defaults(quicktime_stsc_table* table)
{
    table->version = 0;
    table->flags = 0;
    table->entry_count = 0;
    table->capacity = 0;
}

void quicktime_stsc_prepare(quicktime_stsc_table* table)
{
    // A nonzero capacity means storage exists, so a repeated call keeps the entries already
    // stored.
    if (table->capacity != 0) return;
    table->entries = static_cast<quicktime_stsc_entry*>(quicktime_table_allocate(initial_capacity, sizeof(quicktime_stsc_entry)));
    table->entry_count = 0;
    if (table->entries) table->capacity = initial_capacity;
}

void quicktime_stsc_prepare_video(quicktime_movie_file*, quicktime_stsc_table* table) { prepare_first_entry(table, 1); }

void quicktime_stsc_prepare_audio(quicktime_movie_file*, quicktime_stsc_table* table, int) { prepare_first_entry(table, 0); }

int quicktime_stsc_store(quicktime_stsc_table* table, int64_t chunk, int64_t samples)
{
    // Chunks count from 1, and the upper bound keeps 2 * chunk from overflowing.
    if (chunk < 1 || chunk > INT64_MAX / 2) return 1;
    if (table->capacity < chunk) {
        // Growing to twice the chunk number avoids a reallocation for each new chunk: chunk 2001
        // in a table of 2000 grows it to 4002. On failure the table still owns its old block.
        void* grown = quicktime_table_grow(table->entries, table->capacity, 2 * chunk, sizeof(quicktime_stsc_entry));
        if (!grown) return 1;
        table->entries = static_cast<quicktime_stsc_entry*>(grown);
        table->capacity = 2 * chunk;
    }
    table->entries[chunk - 1] = quicktime_stsc_entry{chunk, samples, 1};
    // Storing an earlier chunk again must not shorten the table.
    if (table->entry_count < chunk) table->entry_count = chunk;
    return 0;
}

void quicktime_stsc_release(quicktime_stsc_table* table)
{
    free(table->entries);
    table->entries = nullptr;
    table->entry_count = 0;
    table->capacity = 0;
}

void quicktime_stsc_print(const quicktime_stsc_table* table)
{
    quicktime_print_table_head("sample to chunk", table->version, table->flags, table->entry_count);
    for (int64_t i = 0; i < table->entry_count; i++)
        printf("       chunk %ld samples %ld id %ld\n", table->entries[i].chunk, table->entries[i].samples,
               table->entries[i].description_id);
}

int quicktime_stsc_parse(quicktime_movie_file* file, quicktime_stsc_table* table, const quicktime_atom_header* header)
{
    quicktime_stsc_release(table);
    int64_t count = 0;
    if (quicktime_read_table_head(file, header, &table->version, &table->flags, &count)) return 1;
    if (!quicktime_entries_fit(file, header, count, 12)) return 1;
    table->entries = static_cast<quicktime_stsc_entry*>(quicktime_table_allocate(count, sizeof(quicktime_stsc_entry)));
    // The allocator also returns null for a count of 0, which is a valid empty table.
    if (count > 0 && !table->entries) return 1;
    table->entry_count = table->capacity = count;
    for (int64_t i = 0; i < count; i++) {
        table->entries[i].chunk = quicktime_get_u32(file);
        table->entries[i].samples = quicktime_get_u32(file);
        table->entries[i].description_id = quicktime_get_u32(file);
    }
    quicktime_seek_to(file, header->end);
    return 0;
}

int quicktime_stsc_emit(quicktime_movie_file* file, quicktime_stsc_table* table)
{
    // The merge has to come before the table head, which carries the entry count.
    merge_runs(table);
    int64_t failures = quicktime_io(file)->write_failures;
    quicktime_atom_header atom;
    quicktime_atom_begin(file, &atom, "stsc");
    quicktime_write_table_head(file, table->version, table->flags, table->entry_count);
    for (int64_t i = 0; i < table->entry_count; i++) {
        quicktime_put_u32(file, table->entries[i].chunk);
        quicktime_put_u32(file, table->entries[i].samples);
        quicktime_put_u32(file, table->entries[i].description_id);
    }
    quicktime_atom_end(file, &atom);
    return quicktime_writes_failed_since(file, failures);
}
