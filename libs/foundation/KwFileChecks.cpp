/*
 * Answers questions about paths with stat and access, looks for compressed variants and file name
 * suffixes, and explains in a message chain why a file cannot be read or written. The plain tests
 * return only a result and leave no message. The KwCheck functions build on them and, except for a
 * directory that fopen manages to open, add two messages: first the specific cause, then the
 * general failure. As the chain prints its newest message first, the general statement heads the
 * output and the cause follows it.
 */
#include <Kw/files>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

namespace {

// stat follows symbolic links, so a link is judged by its target and a dangling link fails.
bool statOf(const char* path, struct stat* info) { return stat(path, info) == 0; }

// Whether path has tail at its end with at least one character before it.
bool hasSuffix(const char* path, size_t length, const char* tail) {
    size_t n = std::strlen(tail);
    // The length test has to come first: it keeps path + length - n from pointing before the start
    // of a short path.
    return length > n && std::strcmp(path + length - n, tail) == 0;
}

// Adds the closing message after the caller has added the cause; the constant false lets callers
// report and return in one statement.
bool failWritable(const char* path, KwMessageChain* chain) {
    KwAddError(chain, "File \"%s\" is unwritable.", path);
    return false;
}

// The directory a new file named path would be created in.
KwStr parentForNewFile(const char* path) {
    KwStr full(path);
    if (!std::strchr(path, '/')) {
        // A working directory too long for this buffer also makes getcwd fail and ends in the "."
        // answer.
        char cwd[4097];
        // Unknown working directory: "." is where the file would go.
        if (!getcwd(cwd, sizeof cwd)) return KwStr(".");
        full = KwStr(cwd);
        // Only the root already ends in a slash: "/" and "a" give "/a", while "/tmp" and "a" need
        // one added to give "/tmp/a".
        if (full.length() == 0 || cwd[full.length() - 1] != '/') full.append("/");
        full.append(path);
    }
    KwStr parent = KwDirName(full.cStr());
    return parent.isNull() || parent.length() == 0 ? KwStr("/") : parent;
}

}  // namespace

FILE* KwOpenFile(const char* path, const char* mode) { return std::fopen(path, mode); }

// access follows links and judges by the real user and group, not the effective ones, which
// matters in a set-user-ID program.
bool KwFileExists(const char* path) { return access(path, F_OK) == 0; }
bool KwFileReadable(const char* path) { return access(path, R_OK) == 0; }
bool KwFileWritable(const char* path) { return access(path, W_OK) == 0; }
bool KwFileExecutable(const char* path) { return access(path, X_OK) == 0; }

// A whole file-type comparison: block devices and sockets share the
// directory bit but are no directories.
bool KwIsDirectory(const char* path) {
    struct stat info;
    return statOf(path, &info) && S_ISDIR(info.st_mode);
}

bool KwIsFifo(const char* path) {
    struct stat info;
    return statOf(path, &info) && S_ISFIFO(info.st_mode);
}

bool KwIsExecutableFile(const char* path) {
    struct stat info;
    // One comparison checks both the type and the owner's execute bit: a regular file of mode 0755
    // passes, one of mode 0655 or a directory does not. Unlike KwFileExecutable, it does not ask
    // whether the caller may run the file.
    return statOf(path, &info) && (info.st_mode & (S_IFMT | S_IXUSR)) == (S_IFREG | S_IXUSR);
}

long KwFileSize(const char* path) {
    struct stat info;
    // 0 means an empty file as well as a failed stat.
    return statOf(path, &info) ? static_cast<long>(info.st_size) : 0;
}

// The plain path wins over ".gz", and that over ".Z". When none exists the path comes back
// unchanged, so the result alone does not prove that there is a file.
KwStr KwFindCompressedVariant(const char* path) {
    if (KwFileExists(path)) return KwStr(path);
    for (const char* suffix : {".gz", ".Z"}) {
        KwStr candidate = KwStr(path) + suffix;
        if (KwFileExists(candidate.cStr())) return candidate;
    }
    return KwStr(path);
}

long KwFileModificationTime(const char* path, bool tryCompressed) {
    KwStr file = tryCompressed ? KwFindCompressedVariant(path) : KwStr(path);
    // A file that exists but cannot be opened for reading gives 0 too, although stat alone would
    // still find its time.
    if (!std::ifstream(file.cStr()).is_open()) return 0;
    struct stat info;
    return statOf(file.cStr(), &info) ? static_cast<long>(info.st_mtime) : 0;
}

KwStr KwStripCompressionSuffix(const char* path, KwStr* suffix) {
    size_t length = std::strlen(path);
    // Keeps the comparison with the three characters of ".gz" from starting before the path.
    if (length < 3) return KwStr(path);
    for (const char* tail : {".gz", ".Z"}) {
        size_t n = std::strlen(tail);
        if (std::strcmp(path + length - n, tail) == 0) {
            if (suffix) *suffix = tail;
            // For "model.tar.gz", length is 12 and n is 3, so the first 9 characters remain:
            // "model.tar".
            return KwStr(path, static_cast<int>(length - n));
        }
    }
    if (suffix) *suffix = KwStr();
    return KwStr(path);
}

bool KwHasKnownSuffix(const char* path, KwStr* suffix) {
    size_t length = std::strlen(path);
    for (const char* tail : {".Z", ".gz", ".jpeg"}) {
        if (hasSuffix(path, length, tail)) {
            // Skips the dot, so the caller gets "gz", where KwStripCompressionSuffix hands out
            // ".gz". Without a match *suffix keeps its old value.
            if (suffix) *suffix = tail + 1;
            return true;
        }
    }
    return false;
}

bool KwCheckReadable(const char* path, KwMessageChain* chain) {
    if (FILE* file = std::fopen(path, "r")) {
        struct stat info;
        // Opening a directory with "r" can succeed, so success alone is no proof of a readable
        // file. fstat asks about the file just opened, even if the path has been changed since.
        bool isDirectory = fstat(fileno(file), &info) == 0 && S_ISDIR(info.st_mode);
        std::fclose(file);
        if (!isDirectory) return true;
        chain->addError(KwStr(path) + " is a directory.");
        return false;
    }
    if (!KwFileExists(path)) {
        chain->addError(KwStr("File does not exist."));
        KwAddError(chain, "Unable to open \"%s\".", path);
        return false;
    }
    const char* detail = nullptr;
    if (!KwFileReadable(path)) {
        detail = "Insufficient access to read file.  Check permissions.";
    } else if (KwIsDirectory(path)) {
        detail = "File is a directory.";
    } else {
        return true;
    }
    chain->addError(KwStr(detail));
    KwAddError(chain, "Unable to read \"%s\".", path);
    return false;
}

// Reports to the global chain, which holds the messages until KwFlushGlobalMessages prints and
// clears it.
bool KwCheckReadable(const char* path) { return KwCheckReadable(path, &kwGlobalMessages); }

// An existing path is judged by its own type and access, a new one by the directory it would be
// created in. Nothing is opened or created.
bool KwCheckWritable(const char* path, KwMessageChain* chain) {
    if (KwFileExists(path)) {
        // Tested before write access, since a writable directory would pass that test.
        if (KwIsDirectory(path)) {
            chain->addError(KwStr("File is a directory."));
            return failWritable(path, chain);
        }
        if (KwFileWritable(path)) return true;
        chain->addError(KwStr("Insufficient access to write to existing file.  Check permissions."));
        return failWritable(path, chain);
    }
    KwStr parent = parentForNewFile(path);
    if (!KwFileExists(parent.cStr())) {
        KwAddError(chain, "Parent directory \"%s\" does not exist.", parent.cStr());
    } else if (KwFileWritable(parent.cStr())) {
        return true;
    } else {
        KwAddError(chain, "Insufficient access to create file in \"%s\".  Check permissions.",
                   parent.cStr());
    }
    return failWritable(path, chain);
}

bool KwCheckWritable(const char* path) { return KwCheckWritable(path, &kwGlobalMessages); }
