// The dump of a movie opened for reading: where its media data lies, then
// its movie header.
#include <stdio.h>

#include "quicktime.h"

int quicktime_print_layout(quicktime_movie_file* file) {
    printf("movie data\n");
    printf(" size %lld\n", static_cast<long long>(file->mdat.end - file->mdat.start));
    printf(" start %lld\n", static_cast<long long>(file->mdat.start));
    quicktime_moov_print(&file->moov);
    return 0;
}
