#include "KwReplaceFile.h"

#include <Kw/writeall>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

namespace {

// As the kernel's own limit on links followed in one lookup.
const int kMostLinksFollowed = 40;
const int kMostNameAttempts = 100;
const mode_t kPermissionBits = 0777;

std::string directoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The path that the last name of path leads to through symbolic links;
// false for a loop or a link that cannot be read.
bool followLinks(std::string path, std::string* target) {
    for (int i = 0; i < kMostLinksFollowed; ++i) {
        struct stat info;
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            *target = path;
            return true;
        }
        char link[PATH_MAX];
        ssize_t n = readlink(path.c_str(), link, sizeof link);
        if (n <= 0 || size_t(n) >= sizeof link) return false;
        std::string next(link, size_t(n));
        path = next[0] == '/' ? next : directoryOf(path) + "/" + next;
    }
    return false;
}

// Not retried: Linux releases the descriptor even when close is interrupted.
bool writeAndClose(int fd, const char* bytes, size_t length, bool flush) {
    bool written = kwWriteAll(fd, bytes, length) && (!flush || fsync(fd) == 0);
    return close(fd) == 0 && written;
}

bool writeInPlace(const std::string& path, const char* bytes, size_t length) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return fd >= 0 && writeAndClose(fd, bytes, length, false);
}

// A new file beside target that nothing else uses, created with 0666 so that
// the umask applies as to any new file; -1 when none can be made.
int createNewFileBeside(const std::string& target, std::string* name) {
    static unsigned counter = 0;
    std::string stem = directoryOf(target) + "/.kwreplace-" + std::to_string(getpid()) + "-";
    for (int attempt = 0; attempt < kMostNameAttempts; ++attempt) {
        *name = stem + std::to_string(counter++);
        int fd = open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// The replaced file's permissions, and its owner where this process may
// give the new file away (otherwise it stays its own).
bool takeOverAttributes(int fd, const struct stat& old) {
    bool owned = fchown(fd, old.st_uid, old.st_gid) == 0 || errno == EPERM;
    return owned && fchmod(fd, old.st_mode & kPermissionBits) == 0;
}

bool replaceByRenaming(const std::string& target, const struct stat* old, const char* bytes,
                       size_t length) {
    std::string name;
    int fd = createNewFileBeside(target, &name);
    if (fd < 0) return false;
    bool attributes = !old || takeOverAttributes(fd, *old);
    bool complete = writeAndClose(fd, bytes, length, true) && attributes;
    if (complete && rename(name.c_str(), target.c_str()) == 0) return true;
    unlink(name.c_str());
    return false;
}

}  // namespace

bool KwReplaceFile(const char* path, const char* bytes, size_t length) {
    std::string target;
    if (!followLinks(path, &target)) return false;
    struct stat old;
    if (stat(target.c_str(), &old) != 0) {
        return errno == ENOENT && replaceByRenaming(target, nullptr, bytes, length);
    }
    if (!S_ISREG(old.st_mode)) return writeInPlace(target, bytes, length);
    // A file this process may not write is not replaced either.
    if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return false;
    return replaceByRenaming(target, &old, bytes, length);
}
