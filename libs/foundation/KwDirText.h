// The two edits of a directory's text that the application directories
// make: every directory they hand out ends with '/', every directory they
// write into the environment goes without one.
#pragma once

#include <Kw/str>

// "" becomes "/".
inline KwStr kwWithTrailingSlash(const KwStr& text) {
    if (text.length() > 0 && text.cStr()[text.length() - 1] == '/') return text;
    return text + "/";
}

// At most one '/' goes.
inline KwStr kwWithoutTrailingSlash(const KwStr& text) {
    if (text.length() > 0 && text.cStr()[text.length() - 1] == '/') return text.dropRight(1);
    return text;
}
