// Copies a movie with its header moved ahead of the media data through the
// movie library, as a tool that prepares a movie for streaming would; the
// benchmark times it. Exits with the library's result.
//
//   relocate MOVIE COPY
#include <cstdio>

#include "quicktime.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: relocate MOVIE COPY\n");
        return 2;
    }
    return quicktime_make_streamable(argv[1], argv[2]);
}
