// Whether a file holds a movie: a top-level movie header atom.
#include "quicktime.h"

static int note_movie_header(quicktime_movie_file*, const quicktime_atom_header* atom, void* context) {
    if (!quicktime_atom_type_is(atom, "moov")) return 0;
    *static_cast<int*>(context) = 1;
    return 1;
}

int quicktime_check_sig(const char* path) {
    quicktime_movie_file* file = quicktime_open_for_scan(path, "quicktime_check_sig");
    if (!file) return 0;
    int found = 0;
    quicktime_walk_top_level(file, note_movie_header, &found);
    quicktime_finish_and_close(file);
    return found;
}
