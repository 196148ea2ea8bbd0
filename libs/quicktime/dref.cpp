// The data information "dinf" and its data reference "dref".
#include "qt_mdia.h"

#include <cstdlib>
#include <cstring>

namespace {

// Size, type, version and flags of an entry.
const int64_t dref_entry_bytes = 12;

// Callback for quicktime_parse_children; record is the quicktime_dinf_record that
// quicktime_dinf_parse hands over as void*, so the two types must stay in step. A child other than
// dref yields 0, the same value as a successful parse.
int parse_dinf_child(quicktime_movie_file* file, void* record, const quicktime_atom_header* child)
{
    if (!quicktime_atom_type_is(child, "dref")) return 0;
    return quicktime_dref_parse(file, &static_cast<quicktime_dinf_record*>(record)->dref, child);
}

}  // namespace

void quicktime_dinf_defaults(quicktime_dinf_record* dinf) { quicktime_dref_defaults(&dinf->dref); }

void quicktime_dinf_prepare(quicktime_dinf_record* dinf) { quicktime_dref_prepare(&dinf->dref); }

int quicktime_dinf_parse(quicktime_movie_file* file, quicktime_dinf_record* dinf, const quicktime_atom_header* header)
{
    return quicktime_parse_children(file, header, dinf, parse_dinf_child);
}

int quicktime_dinf_emit(quicktime_movie_file* file, const quicktime_dinf_record* dinf)
{
    // Remembers the failure count before writing, so that the results of the single writes can be
    // ignored and one comparison at the end covers them all.
    int64_t failures = quicktime_io(file)->write_failures;
    quicktime_atom_header atom;
    quicktime_atom_begin(file, &atom, "dinf");
    quicktime_dref_emit(file, &dinf->dref);
    quicktime_atom_end(file, &atom);
    return quicktime_writes_failed_since(file, failures);
}

void quicktime_dinf_release(quicktime_dinf_record* dinf) { quicktime_dref_release(&dinf->dref); }

void quicktime_dinf_print(const quicktime_dinf_record* dinf)
{
    printf("    data information (dinf)\n");
    quicktime_dref_print(&dinf->dref);
}

// Overwrites the pointer without freeing it, so this is for a new record; one that already holds
// entries goes through quicktime_dref_release.
void quicktime_dref_defaults(quicktime_dref_record* dref)
{
    dref->version = 0;
    dref->flags = 0;
    dref->total_entries = 0;
    dref->entries = nullptr;
}

void quicktime_dref_prepare(quicktime_dref_record* dref)
{
    // A table that was parsed or prepared before is kept, which also makes repeated calls
    // harmless.
    if (dref->total_entries != 0) return;
    dref->entries = static_cast<quicktime_dref_entry*>(calloc(1, sizeof(quicktime_dref_entry)));
    if (!dref->entries) return;
    quicktime_dref_entry_defaults(&dref->entries[0]);
    // Counted only after the allocation succeeded; otherwise the table stays empty and the loops
    // over it do nothing.
    dref->total_entries = 1;
}

int quicktime_dref_parse(quicktime_movie_file* file, quicktime_dref_record* dref, const quicktime_atom_header* header)
{
    // Drops the entries of an earlier parse, so the record must have had its defaults set before
    // the first one.
    quicktime_dref_release(dref);
    int64_t count = 0;
    if (quicktime_read_table_head(file, header, &dref->version, &dref->flags, &count)) return 1;
    // Rejects a count the atom cannot hold before memory is reserved for it: 3 entries need at
    // least 36 bytes, as 12 is the size of an entry without data.
    if (!quicktime_entries_fit(file, header, count, dref_entry_bytes)) return 1;
    if (count > 0) {
        dref->entries = static_cast<quicktime_dref_entry*>(calloc(static_cast<size_t>(count), sizeof(quicktime_dref_entry)));
        if (!dref->entries) return 1;
        // Set before the entries are filled. calloc left their data pointers null, so if parsing
        // stops halfway, quicktime_dref_release can still walk the whole array.
        dref->total_entries = count;
    }
    for (int64_t i = 0; i < count; i++) {
        // Allocates a placeholder data buffer, which quicktime_dref_entry_parse frees and
        // replaces.
        quicktime_dref_entry_defaults(&dref->entries[i]);
        // On failure the entries read so far stay in the record and are freed by its next release.
        if (quicktime_dref_entry_parse(file, &dref->entries[i], header)) return 1;
    }
    // Steps over bytes left behind the last entry, so that reading goes on at the end of the atom.
    quicktime_seek_to(file, header->end);
    return 0;
}

int quicktime_dref_emit(quicktime_movie_file* file, const quicktime_dref_record* dref)
{
    int64_t failures = quicktime_io(file)->write_failures;
    quicktime_atom_header atom;
    quicktime_atom_begin(file, &atom, "dref");
    quicktime_write_table_head(file, dref->version, dref->flags, dref->total_entries);
    for (int64_t i = 0; i < dref->total_entries; i++) quicktime_dref_entry_emit(file, &dref->entries[i]);
    quicktime_atom_end(file, &atom);
    return quicktime_writes_failed_since(file, failures);
}

void quicktime_dref_release(quicktime_dref_record* dref)
{
    for (int64_t i = 0; i < dref->total_entries; i++) quicktime_dref_entry_release(&dref->entries[i]);
    free(dref->entries);
    dref->entries = nullptr;
    dref->total_entries = 0;
}

void quicktime_dref_print(const quicktime_dref_record* dref)
{
    printf("     data reference (dref)\n");
    printf("      version %d\n", dref->version);
    printf("      flags %ld\n", dref->flags);
    for (int64_t i = 0; i < dref->total_entries; i++) quicktime_dref_entry_print(&dref->entries[i]);
}

void quicktime_dref_entry_defaults(quicktime_dref_entry* entry)
{
    entry->size = 0;
    quicktime_copy_code(entry->type, "alis");
    entry->version = 0;
    entry->flags = 1;
    // Zeroed, so the data reads as an empty string. An earlier pointer is not freed here, and a
    // failed allocation leaves null, which emit and print treat as empty.
    entry->data = static_cast<char*>(calloc(256, 1));
}

int quicktime_dref_entry_parse(quicktime_movie_file* file, quicktime_dref_entry* entry,
                               const quicktime_atom_header* dref_header)
{
    // Checked again for each entry, because the data of earlier ones may have used up the bytes
    // that the count check in quicktime_dref_parse relied on.
    if (quicktime_atom_bytes_left(file, dref_header) < dref_entry_bytes) return 1;
    entry->size = quicktime_get_u32(file);
    quicktime_get_code(file, entry->type);
    entry->version = quicktime_get_byte(file);
    entry->flags = quicktime_get_u24(file);
    // The stored size includes the 12 bytes just read: 20 leaves 8 bytes of data, while 12 or less
    // leaves none.
    int64_t length = entry->size > dref_entry_bytes ? entry->size - dref_entry_bytes : 0;
    // Must come before the allocation, so that a damaged size can neither reserve a huge buffer
    // nor read past the atom.
    if (length > quicktime_atom_bytes_left(file, dref_header)) return 1;
    // Replaces the buffer from quicktime_dref_entry_defaults. If malloc then fails, data is null
    // rather than dangling, and release still works.
    free(entry->data);
    entry->data = static_cast<char*>(malloc(static_cast<size_t>(length) + 1));
    if (!entry->data) return 1;
    if (length > 0) quicktime_io(file)->read_fn(file, entry->data, length);
    // The extra byte allocated above holds this terminator, which strlen in emit and %s in print
    // depend on.
    entry->data[length] = 0;
    return 0;
}

void quicktime_dref_entry_emit(quicktime_movie_file* file, const quicktime_dref_entry* entry)
{
    // The size written comes from the string, not from entry->size: "abc" gives 15, and null data
    // gives 12.
    size_t length = entry->data ? strlen(entry->data) : 0;
    quicktime_put_u32(file, static_cast<int64_t>(dref_entry_bytes + length));
    quicktime_put_code(file, entry->type);
    quicktime_put_byte(file, entry->version);
    quicktime_put_u24(file, static_cast<int>(entry->flags));
    if (length > 0) quicktime_io(file)->write_fn(file, entry->data, static_cast<int32_t>(length));
}

void quicktime_dref_entry_release(quicktime_dref_entry* entry)
{
    free(entry->data);
    entry->data = nullptr;
}

void quicktime_dref_entry_print(const quicktime_dref_entry* entry)
{
    const char* type = entry->type;
    printf("      data reference table (dref)\n");
    printf("       type %c%c%c%c\n", type[0], type[1], type[2], type[3]);
    printf("       version %d\n", entry->version);
    printf("       flags %ld\n", entry->flags);
    printf("       data %s\n", entry->data ? entry->data : "");
}
