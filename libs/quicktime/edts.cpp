// The edit atom "edts" and its edit list "elst".
#include "qt_tkhd.h"

#include <cstdlib>

namespace {

// Reads, writes and prints an edit atom and the edit list inside it. The edts functions pass the
// work to the elst functions, which own an array of entries and run the entry functions over it.
// Defaults must be set first, because parse and release free what the record holds; prepare then
// gives an empty list one entry. Writing changes the record, since emit stores the caller's
// duration in every entry. An entry takes 12 bytes in the file: duration, time and rate, four
// each.
const int64_t elst_entry_bytes = 12;

// Callback for quicktime_parse_children; the cast relies on quicktime_edts_parse passing a
// quicktime_edts_record. Children of other types are passed over with 0.
int parse_edts_child(quicktime_movie_file* file, void* record, const quicktime_atom_header* child)
{
    if (!quicktime_atom_type_is(child, "elst")) return 0;
    return quicktime_elst_parse(file, &static_cast<quicktime_edts_record*>(record)->elst, child);
}

}  // namespace

void quicktime_edts_defaults(quicktime_edts_record* edts) { quicktime_elst_defaults(&edts->elst); }

void quicktime_edts_prepare(quicktime_edts_record* edts) { quicktime_elst_prepare(&edts->elst); }

void quicktime_edts_release(quicktime_edts_record* edts) { quicktime_elst_release(&edts->elst); }

int quicktime_edts_parse(quicktime_movie_file* file, quicktime_edts_record* edts, const quicktime_atom_header* edts_header)
{
    return quicktime_parse_children(file, edts_header, edts, parse_edts_child);
}

// The record is not const because the duration is stored in its entries on the way out. Returns
// whether a write failed in between, judged by the failure count taken at the start.
int quicktime_edts_emit(quicktime_movie_file* file, quicktime_edts_record* edts, int64_t duration)
{
    int64_t failures = quicktime_io(file)->write_failures;
    quicktime_atom_header atom;
    quicktime_atom_begin(file, &atom, "edts");
    quicktime_elst_emit(file, &edts->elst, duration);
    quicktime_atom_end(file, &atom);
    return quicktime_writes_failed_since(file, failures);
}

void quicktime_edts_print(const quicktime_edts_record* edts)
{
    printf("  edit atom (edts)\n");
    quicktime_elst_print(&edts->elst);
}

// Does not free anything, so it suits a new record and not one that already holds entries.
void quicktime_elst_defaults(quicktime_elst_record* elst)
{
    elst->version = 0;
    elst->flags = 0;
    elst->total_entries = 0;
    elst->entries = nullptr;
}

void quicktime_elst_prepare(quicktime_elst_record* elst)
{
    // Entries that were parsed or prepared earlier are left alone, so their time and rate survive.
    if (elst->total_entries != 0) return;
    elst->entries = static_cast<quicktime_elst_entry*>(calloc(1, sizeof(quicktime_elst_entry)));
    if (!elst->entries) return;
    quicktime_elst_entry_defaults(&elst->entries[0]);
    // Stays 0 when the allocation fails, so total_entries never exceeds what the array holds.
    elst->total_entries = 1;
}

void quicktime_elst_release(quicktime_elst_record* elst)
{
    for (int64_t i = 0; i < elst->total_entries; i++) quicktime_elst_entry_release(&elst->entries[i]);
    free(elst->entries);
    elst->entries = nullptr;
    elst->total_entries = 0;
}

int quicktime_elst_parse(quicktime_movie_file* file, quicktime_elst_record* elst, const quicktime_atom_header* header)
{
    // Frees the previous list, so parsing into the same record twice does not leak.
    quicktime_elst_release(elst);
    int64_t count = 0;
    if (quicktime_read_table_head(file, header, &elst->version, &elst->flags, &count)) return 1;
    // Bounds the count by the bytes in the atom before calloc sees it; 2 entries need 24 bytes.
    if (!quicktime_entries_fit(file, header, count, elst_entry_bytes)) return 1;
    if (count > 0) {
        elst->entries = static_cast<quicktime_elst_entry*>(calloc(static_cast<size_t>(count), sizeof(quicktime_elst_entry)));
        if (!elst->entries) return 1;
        elst->total_entries = count;
    }
    for (int64_t i = 0; i < count; i++) {
        quicktime_elst_entry_defaults(&elst->entries[i]);
        // Cannot report a failure and does not check bounds itself: entries have a fixed size, so
        // the check on the count above covers them all.
        quicktime_elst_entry_parse(file, &elst->entries[i]);
    }
    quicktime_seek_to(file, header->end);
    return 0;
}

int quicktime_elst_emit(quicktime_movie_file* file, quicktime_elst_record* elst, int64_t duration)
{
    int64_t failures = quicktime_io(file)->write_failures;
    quicktime_atom_header atom;
    quicktime_atom_begin(file, &atom, "elst");
    // An empty list still gets its head, with a count of 0.
    quicktime_write_table_head(file, elst->version, elst->flags, elst->total_entries);
    for (int64_t i = 0; i < elst->total_entries; i++) quicktime_elst_entry_emit(file, &elst->entries[i], duration);
    quicktime_atom_end(file, &atom);
    return quicktime_writes_failed_since(file, failures);
}

void quicktime_elst_print(const quicktime_elst_record* elst)
{
    printf("   edit list (elst)\n");
    printf("    version %d\n", elst->version);
    printf("    flags %ld\n", elst->flags);
    printf("    total_entries %ld\n", elst->total_entries);
    for (int64_t i = 0; i < elst->total_entries; i++) quicktime_elst_entry_print(&elst->entries[i]);
}

void quicktime_elst_entry_defaults(quicktime_elst_entry* entry)
{
    entry->duration = 0;
    entry->time = 0;
    // Goes out through quicktime_put_fixed32 as whole part 1 and fraction 0, the bytes 00 01 00
    // 00.
    entry->rate = 1.0f;
}

void quicktime_elst_entry_parse(quicktime_movie_file* file, quicktime_elst_entry* entry)
{
    entry->duration = quicktime_get_u32(file);
    // Read as unsigned, so four 0xFF bytes give 4294967295 and not -1; quicktime_put_u32 writes
    // the same four bytes back.
    entry->time = quicktime_get_u32(file);
    entry->rate = quicktime_get_fixed32(file);
}

void quicktime_elst_entry_emit(quicktime_movie_file* file, quicktime_elst_entry* entry, int64_t duration)
{
    // The duration read from a file or set by default is replaced in the record too, so a later
    // print shows the one written.
    entry->duration = duration;
    quicktime_put_u32(file, entry->duration);
    quicktime_put_u32(file, entry->time);
    quicktime_put_fixed32(file, entry->rate);
}

void quicktime_elst_entry_print(const quicktime_elst_entry* entry)
{
    printf("    edit list table\n");
    printf("     duration %ld\n", entry->duration);
    printf("     time %ld\n", entry->time);
    printf("     rate %f\n", entry->rate);
}

// An entry owns no memory; the array itself is freed by quicktime_elst_release.
void quicktime_elst_entry_release(quicktime_elst_entry*) {}
