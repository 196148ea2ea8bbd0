/*
 * Takes the start, size and header width of the media data from its atom header, then skips the
 * atom through a copy, so the caller's header stays untouched.
 */
#include "qt_moov.h"
#include "quicktime.h"

void quicktime_mdat_parse(quicktime_movie_file* file, quicktime_atom_header* mdat,
                          const quicktime_atom_header* header) {
    mdat->size = header->size;
    mdat->start = header->start;
    mdat->use64 = header->use64;  // where the media begins: 8 or 16 bytes in
    quicktime_atom_header skipped = *header;
    quicktime_atom_skip_to_end(file, &skipped);
}

void quicktime_mdat_release(quicktime_atom_header*) {}
