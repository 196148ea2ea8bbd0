/*
 * Creates and removes directories, removes files, takes permissions away and updates modification
 * times through POSIX calls. Most functions report success as a bool, but KwTouchFile returns 0
 * for success and -1 for failure. The default file mode is the one state kept between calls; it is
 * shared by the whole process and has no lock.
 */
#include <Kw/fileops>
#include <Kw/files>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// The nine read, write and execute bits plus set-user-ID, set-group-ID and sticky; the file type
// bits of st_mode lie outside.
const int kPermissionBits = 07777;

int defaultFileMode = 0666;

// Why mkdir failed, in the words users see.
KwStr mkdirFailure(const KwStr& path, int err)
{
    if (err == EACCES) {
        KwStr parent = KwDirName(path.cStr());
        // A bare name is made in the working directory.
        return (parent.isNull() ? KwStr(".") : parent) + " is not writable.";
    }
    if (err == EEXIST)
        return path + " already exists.";
    return path + " " + strerror(err);
}

bool isDirectoryNow(const KwStr& path)
{
    return KwFileExists(path.cStr()) && KwIsDirectory(path.cStr());
}

}  // namespace

// Works upward until it meets an existing ancestor, then creates on the way back. With only "a"
// present, "a/b/c" first makes "a/b" and then "a/b/c". A failing parent ends the work, and its
// error text is the one the caller sees.
bool KwMakeDirectories(const KwStr& path, KwStr* error)
{
    if (KwFileExists(path.cStr())) {
        if (KwIsDirectory(path.cStr()))
            return true;
        if (error)
            *error = path + " already exists, but is not a directory.";
        return false;
    }
    KwStr parent = KwDirName(path.cStr());
    if (!parent.isNull() && parent.length() > 0 && !KwMakeDirectories(parent, error))
        return false;
    // errno is read straight after mkdir, before another call can change it. The text may be set
    // even though the function then returns true, so callers should go by the return value.
    if (mkdir(path.cStr(), 0777) != 0 && error)
        *error = mkdirFailure(path, errno);
    // Made by someone else meanwhile counts as made.
    return isDirectoryNow(path);
}

bool KwRemoveFile(const char* path) { return unlink(path) == 0; }
bool KwRemoveDirectory(const KwStr& dir) { return rmdir(dir.cStr()) == 0; }
bool KwChangeDirectory(const KwStr& dir) { return chdir(dir.cStr()) == 0; }

bool KwRemovePermissions(const char* path, int bits)
{
    struct stat info;
    if (stat(path, &info) != 0) {
        std::fprintf(stderr, "Unable to stat file %s\n", path);
        return false;
    }
    // Bits that are already clear stay clear: mode 0644 with bits 0200 becomes 0444.
    mode_t mode = info.st_mode & kPermissionBits & ~static_cast<mode_t>(bits & kPermissionBits);
    if (chmod(path, mode) != 0) {
        std::fputs("Unable to remove permission\n", stderr);
        return false;
    }
    return true;
}

bool KwRemoveUserReadPermission(const char* path) { return KwRemovePermissions(path, 0400); }
bool KwRemoveUserWritePermission(const char* path) { return KwRemovePermissions(path, 0200); }

int KwTouchFile(const char* path)
{
    struct stat info;
    if (stat(path, &info) != 0)
        return -1;
    struct utimbuf times;
    // utime sets both times at once, so the old access time is passed back, to the whole second.
    times.actime = info.st_atime;
    times.modtime = std::time(nullptr);
    return utime(path, &times);
}

void KwSetDefaultFileMode(int mode) { defaultFileMode = mode & kPermissionBits; }
int KwDefaultFileMode() { return defaultFileMode; }
