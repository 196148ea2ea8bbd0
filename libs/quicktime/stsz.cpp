// The sample-size table "stsz".
#include "qt_tables.h"

#include <cstdlib>

namespace {

// Keeps the sizes of a track's samples, either as one constant in sample_size or, when that is 0,
// as a list with an entry for each sample. Video preparation chooses the list, audio preparation a
// constant of 1, and storing, printing and writing branch on that field. With a constant size
// entry_count can be positive while nothing is allocated, so test sample_size before touching the
// entries.
const int64_t initial_capacity = 2000;

}  // namespace

void quicktime_stsz_defaults(quicktime_stsz_table* table)
{
    table->version = 0;
    table->flags = 0;
    table->sample_size = 0;
    table->entry_count = 0;
    table->capacity = 0;
}

void quicktime_stsz_prepare_video(quicktime_movie_file*, quicktime_stsz_table* table)
{
    table->sample_size = 0;
    // Storage from an earlier call is kept together with its sizes.
    if (table->capacity != 0) return;
    table->entries = static_cast<int64_t*>(quicktime_table_allocate(initial_capacity, sizeof(int64_t)));
    table->entry_count = 0;
    if (table->entries) table->capacity = initial_capacity;
}

void quicktime_stsz_prepare_audio(quicktime_movie_file*, quicktime_stsz_table* table, int, int)
{
    quicktime_stsz_release(table);
    // Release leaves sample_size alone, so the constant has to be set here; from then on
    // quicktime_stsz_store ignores the sizes it is given.
    table->sample_size = 1;
}

int quicktime_stsz_store(quicktime_stsz_table* table, int64_t sample, int64_t size)
{
    // This is success, since the constant already covers the sample; entry_count does not advance
    // in this case.
    if (table->sample_size != 0) return 0;
    // Samples count from 0 here, while chunks in the sample-to-chunk table count from 1. The upper
    // bound keeps 2 * sample from overflowing.
    if (sample < 0 || sample > INT64_MAX / 2) return 1;
    if (table->capacity <= sample) {
        // Doubling the index would leave an empty table empty.
        int64_t capacity = sample > 0 ? 2 * sample : 1;
        // The new capacity exceeds the index in each case: sample 0 gives 1, sample 1 gives 2, and
        // sample 2000 in a table of 2000 gives 4000.
        void* grown = quicktime_table_grow(table->entries, table->capacity, capacity, sizeof(int64_t));
        if (!grown) return 1;
        table->entries = static_cast<int64_t*>(grown);
        table->capacity = capacity;
    }
    table->entries[sample] = size;
    if (table->entry_count <= sample) table->entry_count = sample + 1;
    return 0;
}

void quicktime_stsz_release(quicktime_stsz_table* table)
{
    free(table->entries);
    table->entries = nullptr;
    table->entry_count = 0;
    table->capacity = 0;
}

void quicktime_stsz_print(const quicktime_stsz_table* table)
{
    printf("     sample size\n");
    printf("      version %d\n", table->version);
    printf("      flags %ld\n", table->flags);
    printf("      sample_size %lld\n", static_cast<long long>(table->sample_size));
    printf("      total_entries %ld\n", table->entry_count);
    if (table->sample_size != 0) return;
    for (int64_t i = 0; i < table->entry_count; i++)
        printf("       sample_size %lld\n", static_cast<long long>(table->entries[i]));
}

int quicktime_stsz_parse(quicktime_movie_file* file, quicktime_stsz_table* table, const quicktime_atom_header* header)
{
    quicktime_stsz_release(table);
    int64_t sample_size = 0;
    // The field that holds the entry count in the other tables holds the constant size here; the
    // count follows as a separate 32-bit field.
    if (quicktime_read_table_head(file, header, &table->version, &table->flags, &sample_size)) return 1;
    if (quicktime_atom_bytes_left(file, header) < 4) return 1;
    table->sample_size = sample_size;
    int64_t count = quicktime_get_u32(file);
    if (sample_size != 0) {
        // A constant size needs no storage, however many samples there are.
        table->entry_count = count;
    } else {
        if (quicktime_read_entries(file, header, count, 4, &table->entries)) return 1;
        table->entry_count = table->capacity = count;
    }
    quicktime_seek_to(file, header->end);
    return 0;
}

int quicktime_stsz_emit(quicktime_movie_file* file, const quicktime_stsz_table* table)
{
    int64_t failures = quicktime_io(file)->write_failures;
    quicktime_atom_header atom;
    quicktime_atom_begin(file, &atom, "stsz");
    // Mirrors the parser: the constant goes where other tables have their count. The sample count
    // is written in both forms, the list only when the constant is 0.
    quicktime_write_table_head(file, table->version, table->flags, table->sample_size);
    quicktime_put_u32(file, table->entry_count);
    if (table->sample_size == 0)
        for (int64_t i = 0; i < table->entry_count; i++) quicktime_put_u32(file, table->entries[i]);
    quicktime_atom_end(file, &atom);
    return quicktime_writes_failed_since(file, failures);
}
