// The sync-sample (key frame) table "stss".
#include "qt_tables.h"

#include <cstdlib>

// Keeps the list of samples that are key frames. Parsing replaces the list with the one in the
// file, emitting writes it back, and release empties it. The defaults set neither the entries
// pointer nor the capacity, so the record must come with a null pointer or heap storage before a
// parse or release frees it.
void quicktime_stss_defaults(quicktime_stss_table* table)
{
    table->version = 0;
    table->flags = 0;
    table->entry_count = 0;
}

void quicktime_stss_release(quicktime_stss_table* table)
{
    free(table->entries);
    table->entries = nullptr;
    table->entry_count = 0;
    table->capacity = 0;
}

void quicktime_stss_print(const quicktime_stss_table* table)
{
    quicktime_print_table_head("sync sample", table->version, table->flags, table->entry_count);
    printf("      entries_allocated %ld\n", table->capacity);
    for (int64_t i = 0; i < table->entry_count; i++)
        printf("       sample %lx\n", static_cast<unsigned long>(table->entries[i]));
}

int quicktime_stss_parse(quicktime_movie_file* file, quicktime_stss_table* table, const quicktime_atom_header* header)
{
    quicktime_stss_release(table);
    int64_t count = 0;
    if (quicktime_read_table_head(file, header, &table->version, &table->flags, &count)) return 1;
    // The numbers take 4 bytes each in the file and are widened to 64 bits in memory. On failure
    // the table stays empty.
    if (quicktime_read_entries(file, header, count, 4, &table->entries)) return 1;
    // The capacity covers the storage, so that key frames can be added later.
    table->entry_count = table->capacity = count;
    quicktime_seek_to(file, header->end);
    return 0;
}

int quicktime_stss_emit(quicktime_movie_file* file, const quicktime_stss_table* table)
{
    // In QuickTime a track without this atom consists of key frames only, whereas an empty atom
    // would declare that it has none.
    if (table->entry_count == 0) return 0;
    int64_t failures = quicktime_io(file)->write_failures;
    quicktime_atom_header atom;
    quicktime_atom_begin(file, &atom, "stss");
    quicktime_write_table_head(file, table->version, table->flags, table->entry_count);
    for (int64_t i = 0; i < table->entry_count; i++) quicktime_put_u32(file, table->entries[i]);
    quicktime_atom_end(file, &atom);
    return quicktime_writes_failed_since(file, failures);
}
