// The time-to-sample table "stts".
#include "qt_tables.h"

#include <cstdlib>

// Keeps runs of samples that share a duration, as pairs of count and duration. Preparation makes
// sure a first run exists and resets it to a count of 0, with the duration of one video frame or
// one audio sample. Parsing replaces the runs with those in the file. There is no capacity field:
// entry_count is also the number of entries allocated, so it may not be raised without new
// storage.
void quicktime_stts_defaults(quicktime_stts_table* table)
{
    table->version = 0;
    table->flags = 0;
    table->entry_count = 0;
}

void quicktime_stts_prepare(quicktime_stts_table* table)
{
    if (table->entry_count != 0) return;
    // A count of 0 does not prove that the pointer is null, so old storage is freed first; free
    // accepts null.
    free(table->entries);
    table->entries = static_cast<quicktime_stts_entry*>(quicktime_table_allocate(1, sizeof(quicktime_stts_entry)));
    if (table->entries) table->entry_count = 1;
}

void quicktime_stts_prepare_video(quicktime_movie_file*, quicktime_stts_table* table, int time_scale, float fps)
{
    quicktime_stts_prepare(table);
    // After preparation a count of 0 means that the allocation failed.
    if (table->entry_count == 0) return;
    table->entries[0].count = 0;
    // The duration is in ticks of the time scale and loses its fraction: 600 at 24 frames per
    // second gives 25, and 30000 at 29.97 gives about 1001.001, stored as 1001.
    table->entries[0].duration = quicktime_truncate(static_cast<float>(time_scale) / fps);
}

void quicktime_stts_prepare_audio(quicktime_movie_file*, quicktime_stts_table* table, int)
{
    quicktime_stts_prepare(table);
    if (table->entry_count == 0) return;
    table->entries[0].count = 0;
    // One tick for each sample fits a time scale equal to the sample rate.
    table->entries[0].duration = 1;
}

void quicktime_stts_release(quicktime_stts_table* table)
{
    free(table->entries);
    table->entries = nullptr;
    table->entry_count = 0;
}

void quicktime_stts_print(const quicktime_stts_table* table)
{
    quicktime_print_table_head("time to sample", table->version, table->flags, table->entry_count);
    for (int64_t i = 0; i < table->entry_count; i++)
        printf("       count %ld duration %ld\n", table->entries[i].count, table->entries[i].duration);
}

int quicktime_stts_parse(quicktime_movie_file* file, quicktime_stts_table* table, const quicktime_atom_header* header)
{
    quicktime_stts_release(table);
    int64_t count = 0;
    if (quicktime_read_table_head(file, header, &table->version, &table->flags, &count)) return 1;
    // A run takes two 32-bit fields in the file, so 8 bytes.
    if (!quicktime_entries_fit(file, header, count, 8)) return 1;
    table->entries = static_cast<quicktime_stts_entry*>(quicktime_table_allocate(count, sizeof(quicktime_stts_entry)));
    if (count > 0 && !table->entries) return 1;
    table->entry_count = count;
    for (int64_t i = 0; i < count; i++) {
        table->entries[i].count = quicktime_get_u32(file);
        table->entries[i].duration = quicktime_get_u32(file);
    }
    // Skips whatever follows the last run, so that reading goes on at the next atom.
    quicktime_seek_to(file, header->end);
    return 0;
}

int quicktime_stts_emit(quicktime_movie_file* file, const quicktime_stts_table* table)
{
    // The single writes are not checked; the failure counter is noted here and compared once at
    // the end.
    int64_t failures = quicktime_io(file)->write_failures;
    quicktime_atom_header atom;
    quicktime_atom_begin(file, &atom, "stts");
    quicktime_write_table_head(file, table->version, table->flags, table->entry_count);
    for (int64_t i = 0; i < table->entry_count; i++) {
        quicktime_put_u32(file, table->entries[i].count);
        quicktime_put_u32(file, table->entries[i].duration);
    }
    quicktime_atom_end(file, &atom);
    return quicktime_writes_failed_since(file, failures);
}
