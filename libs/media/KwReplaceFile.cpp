#include "KwReplaceFile.h"

#include <Kw/writeall>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// As the kernel's own limit on links followed in one lookup.
const int kMostLinksFollowed = 40;
const mode_t kPermissionBits = 0777;
const mode_t kNewFileBits = 0666;
const mode_t kSharedDirectory = S_ISVTX | S_IWOTH;

std::string directoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The kernel's rules for shared directories (protected_symlinks,
// protected_regular, protected_fifos), kept whatever the machine's setting,
// since the links here are followed by this code and a rename is subject
// to none of them: in a world-writable sticky directory such as /tmp, a
// name is followed or written only when it belongs to this process's user
// or to the directory's owner, never when another user planted it.
bool mayUse(const std::string& name, const struct stat& info) {
    if (info.st_uid == geteuid()) return true;
    struct stat directory;
    if (stat(directoryOf(name).c_str(), &directory) != 0) return false;
    return (directory.st_mode & kSharedDirectory) != kSharedDirectory || directory.st_uid == info.st_uid;
}

// The path that the last name of path leads to through symbolic links;
// false for a loop, a link that cannot be read or one that may not be
// followed.
bool followLinks(std::string path, std::string* target) {
    for (int followed = 0;; ++followed) {
        struct stat info;
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            *target = path;
            return true;
        }
        if (followed == kMostLinksFollowed || !mayUse(path, info)) return false;
        char link[PATH_MAX];
        ssize_t n = readlink(path.c_str(), link, sizeof link);
        if (n <= 0 || size_t(n) >= sizeof link) return false;
        std::string next(link, size_t(n));
        path = next[0] == '/' ? next : directoryOf(path) + "/" + next;
    }
}

// Not retried: Linux releases the descriptor even when close is interrupted.
bool writeAndClose(int fd, const char* bytes, size_t length) {
    bool written = kwWriteAll(fd, bytes, length);
    return close(fd) == 0 && written;
}

// target is where the links end: a link put there since is not followed.
bool writeInPlace(const std::string& target, const char* bytes, size_t length) {
    int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, kNewFileBits);
    return fd >= 0 && writeAndClose(fd, bytes, length);
}

// A new file beside target under a name no one can guess or take in
// advance, readable and writable by this process's user alone until it
// is complete; -1 when none can be made.
int createPrivateFileBeside(const std::string& target, std::string* name) {
    std::string pattern = directoryOf(target) + "/.kwreplace-XXXXXX";
    std::vector<char> chosen(pattern.begin(), pattern.end());
    chosen.push_back('\0');
    int fd = mkostemp(chosen.data(), O_CLOEXEC);
    *name = chosen.data();
    return fd;
}

// The "Umask:" line of /proc/self/status (Linux 4.7 on).
bool reportedUmask(mode_t* mask) {
    FILE* status = fopen("/proc/self/status", "re");
    if (!status) return false;
    char line[256];
    unsigned int value = 0;
    bool found = false;
    while (!found && fgets(line, sizeof line, status)) found = sscanf(line, "Umask: %o", &value) == 1;
    fclose(status);
    *mask = mode_t(value) & kPermissionBits;
    return found;
}

// Read without setting it where the kernel reports it: a file that another
// thread made while it was set to read it would get none.
mode_t currentUmask() {
    mode_t mask;
    if (reportedUmask(&mask)) return mask;
    mask = umask(0);
    umask(mask);
    return mask;
}

// The old file's owner and group where this process may give them: a
// writer that may not give the owner may still give a group it is in.
bool takeOverOwnership(int fd, const struct stat& old) {
    if (fchown(fd, old.st_uid, old.st_gid) == 0) return true;
    if (errno != EPERM) return false;
    return fchown(fd, uid_t(-1), old.st_gid) == 0 || errno == EPERM;
}

// What the file is to have once in place: the replaced file's ownership
// and permissions, or, for a new file, the permissions creating it gives.
bool giveFinalAttributes(int fd, const struct stat* old) {
    if (!old) return fchmod(fd, kNewFileBits & ~currentUmask()) == 0;
    return takeOverOwnership(fd, *old) && fchmod(fd, old->st_mode & kPermissionBits) == 0;
}

// The complete new file under target's name; false, with nothing left
// behind, when any step fails.
bool renameNewFileOver(const std::string& target, const struct stat* old, const char* bytes, size_t length) {
    std::string name;
    int fd = createPrivateFileBeside(target, &name);
    if (fd < 0) return false;
    bool complete = kwWriteAll(fd, bytes, length) && giveFinalAttributes(fd, old) && fsync(fd) == 0;
    if (close(fd) == 0 && complete && rename(name.c_str(), target.c_str()) == 0) return true;
    unlink(name.c_str());
    return false;
}

// The directory is synced after the rename, so that the rename survives a
// crash as well as the file's bytes. It is opened first: a directory that
// cannot be synced fails the write before anything changes.
bool replaceByRenaming(const std::string& target, const struct stat* old, const char* bytes,
                       size_t length) {
    int directory = open(directoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) return false;
    bool replaced = renameNewFileOver(target, old, bytes, length) && fsync(directory) == 0;
    return close(directory) == 0 && replaced;
}

}  // namespace

bool KwReplaceFile(const char* path, const char* bytes, size_t length) {
    std::string target;
    if (!followLinks(path, &target)) return false;
    struct stat old;
    if (lstat(target.c_str(), &old) != 0) {
        return errno == ENOENT && replaceByRenaming(target, nullptr, bytes, length);
    }
    if (!mayUse(target, old)) return false;
    if (!S_ISREG(old.st_mode)) return writeInPlace(target, bytes, length);
    // A file this process may not write is not replaced either.
    if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return false;
    return replaceByRenaming(target, &old, bytes, length);
}
