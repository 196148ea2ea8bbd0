// Where an output path leads through symbolic links, for writers that must
// know which file they wrote (to remove it again after a failure) and so
// follow the links themselves instead of leaving it to the kernel, and the
// opening of the file found there.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "quicktime.h"

// As the kernel's own limit on links followed in one lookup.
static const int kMostLinksFollowed = 40;
static const mode_t kSharedDirectory = S_ISVTX | S_IWOTH;

// The directory part of `path` ("." without one, "/" for the root) in
// `directory`, which holds PATH_MAX bytes; 0 when it does not fit.
static int directory_of(const char* path, char* directory) {
    const char* slash = strrchr(path, '/');
    if (!slash) {
        strcpy(directory, ".");
        return 1;
    }
    size_t length = slash == path ? 1 : static_cast<size_t>(slash - path);
    if (length >= PATH_MAX) return 0;
    memcpy(directory, path, length);
    directory[length] = 0;
    return 1;
}

// The kernel's rules for shared directories (protected_symlinks,
// protected_regular, protected_fifos), kept whatever the machine's setting:
// in a world-writable sticky directory a name is followed or written only
// when it belongs to this process's user or to the directory's owner.
static int may_use(const char* name, const struct stat* info) {
    if (info->st_uid == geteuid()) return 1;
    char directory[PATH_MAX];
    struct stat status;
    if (!directory_of(name, directory) || stat(directory, &status) != 0) return 0;
    return (status.st_mode & kSharedDirectory) != kSharedDirectory || status.st_uid == info->st_uid;
}

// The next path along the link at `path`, in `next` (PATH_MAX bytes): its
// text, taken from the link's directory when relative. errno on failure.
static int read_link(const char* path, char* next) {
    char text[PATH_MAX];
    ssize_t n = readlink(path, text, sizeof text);
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof text)) {
        if (n >= 0) errno = ENAMETOOLONG;
        return 0;
    }
    text[n] = 0;
    if (text[0] == '/') {
        strcpy(next, text);
        return 1;
    }
    char directory[PATH_MAX];
    if (!directory_of(path, directory) || strlen(directory) + 1 + static_cast<size_t>(n) >= PATH_MAX) {
        errno = ENAMETOOLONG;
        return 0;
    }
    strcpy(next, directory);
    strcat(next, "/");
    strcat(next, text);
    return 1;
}

char* quicktime_follow_output_links(const char* path) {
    char current[PATH_MAX];
    if (strlen(path) >= sizeof current) {
        errno = ENAMETOOLONG;
        return NULL;
    }
    strcpy(current, path);
    for (int followed = 0;; followed++) {
        struct stat info;
        if (lstat(current, &info) != 0 || !S_ISLNK(info.st_mode)) return strdup(current);
        if (followed == kMostLinksFollowed) {
            errno = ELOOP;
            return NULL;
        }
        if (!may_use(current, &info)) {
            errno = EACCES;
            return NULL;
        }
        char next[PATH_MAX];
        if (!read_link(current, next)) return NULL;
        strcpy(current, next);
    }
}

int quicktime_open_output(const char* path) {
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW;
    struct stat info;
    if (lstat(path, &info) != 0) {
        if (errno != ENOENT) return -1;
        flags |= O_EXCL;  // a name planted since is not opened
    } else if (!may_use(path, &info)) {
        errno = EACCES;
        return -1;
    }
    return open(path, flags, 0666);
}
