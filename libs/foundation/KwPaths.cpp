/*
 * Takes paths apart, puts them together and makes them absolute by working on their text; the file
 * system is asked only for the current directory, the running program's link and the PATH search.
 * KwBaseName and KwDirName share one rule for finding the last separator, and KwSplitPath and
 * absoluteOf are built on them. The KwAbsolutePath overloads lead to the three-argument one, which
 * first gets an absolute full path and then lets absoluteOf resolve "." and ".." recursively. A
 * null KwStr stands for "no result".
 */
#include <Kw/env>
#include <Kw/files>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char kCwdFailure[] = "Could not get absolute path of current working directory.\n";

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// Length of path without one trailing separator.
size_t trimmedLength(const char* path, size_t length) {
    return length > 0 && isSeparator(path[length - 1]) ? length - 1 : length;
}

// Index of the last '/' in the first n characters, else of the last '\\';
// -1 when there is neither.
long lastSeparator(const char* path, size_t n) {
    for (size_t i = n; i > 0; --i)
        if (path[i - 1] == '/') return static_cast<long>(i - 1);
    // Reached only without any '/': "a\b" splits at the backslash, but "a/b\c" has already split
    // after "a".
    for (size_t i = n; i > 0; --i)
        if (path[i - 1] == '\\') return static_cast<long>(i - 1);
    return -1;
}

KwStr part(const char* text, size_t n) { return KwStr(text, static_cast<int>(n)); }

bool endsWithSlash(const KwStr& path) {
    return path.length() > 0 && path.cStr()[path.length() - 1] == '/';
}

// full is absolute, and so is every directory part of it.
KwStr absoluteOf(const KwStr& full) {
    // The recursion ends here or at a name directly under the root, since each step works on a
    // shorter directory part.
    if (full == "/") return KwStr("/");
    KwStr name = KwBaseName(full.cStr());
    KwStr dir = KwDirName(full.cStr());
    if (name == ".") return absoluteOf(dir);
    // Takes the last name off the resolved parent. For "/a/b/../c" the directory "/a/b/.."
    // resolves to "/a", which gives "/a/c". No symbolic link is followed.
    if (name == "..") {
        KwStr parent = absoluteOf(dir);
        return parent.isNull() ? KwStr() : KwDirName(parent.cStr());
    }
    // Joining below would put two slashes in front of the name.
    if (dir == "/") return "/" + name;
    KwStr parent = absoluteOf(dir);
    // The root's parent is null: "/../a" has nothing to hang "a" on.
    return parent.isNull() ? KwStr() : parent + "/" + name;
}

}  // namespace

// One trailing separator is ignored: "a/b/" has n = 3 and its last separator at 1, so the result
// is "b".
KwStr KwBaseName(const char* path) {
    if (!path || !*path) return KwStr();
    size_t n = trimmedLength(path, std::strlen(path));
    long p = lastSeparator(path, n);
    if (p < 0) return KwStr(path);
    return part(path + p + 1, n - static_cast<size_t>(p) - 1);
}

// Null for "/", which has no parent, and for a path without a directory part. "/usr/lib/" gives
// "/usr", and "/usr" gives "/".
KwStr KwDirName(const char* path) {
    if (!path || !*path || std::strcmp(path, "/") == 0) return KwStr();
    long p = lastSeparator(path, trimmedLength(path, std::strlen(path)));
    if (p < 0) return KwStr();
    if (p == 0) return KwStr("/");
    return part(path, static_cast<size_t>(p));
}

// Each output pointer may be null. The last dot divides stem from ext, so "a.b.c" gives "a.b" and
// "c"; without a dot the whole name is the stem.
void KwSplitPath(const char* path, KwStr* dir, KwStr* stem, KwStr* ext) {
    if (dir) *dir = KwStr();
    if (stem) *stem = KwStr();
    if (ext) *ext = KwStr();
    KwStr d = KwDirName(path);
    if (dir) *dir = d;

    KwStr name(path);
    if (!d.isNull()) {
        name.removeFirst(d.cStr());
        if (name.cStr()[0] == '/') name.remove(0, 1);
    }
    int dot;
    if (name.findLast('.', &dot)) {
        if (stem) *stem = name.left(dot);
        if (ext) *ext = name.dropLeft(dot + 1);
    } else if (name.length() > 0 && stem) {
        *stem = name;
    }
}

KwStr KwJoinPath(const KwStr& dir, const KwStr& name) {
    return endsWithSlash(dir) ? dir + name : dir + "/" + name;
}

// ext comes without its dot, as KwSplitPath delivers it.
KwStr KwJoinPathParts(const KwStr& dir, const KwStr& stem, const KwStr& ext) {
    return KwJoinPath(dir, stem + "." + ext);
}

bool KwIsAbsolutePath(const KwStr& path) { return path.cStr()[0] == '/'; }

KwStr KwCurrentDirectory(KwMessageChain* chain) {
    char buffer[4096];
    // Linux can report a directory outside the process's root with a text that does not start with
    // '/', so success alone is not enough.
    if (getcwd(buffer, sizeof buffer) && buffer[0] == '/') return KwStr(buffer);
    // Without a chain to carry the error the process ends here, so such callers need no check.
    if (!chain) {
        std::fputs(kCwdFailure, stderr);
        std::exit(1);
    }
    chain->addError(KwStr(kCwdFailure));
    return KwStr();
}

// path must not be null. A null baseDir means the current directory, which is asked for even when
// path is absolute.
KwStr KwAbsolutePath(const char* path, const char* baseDir, KwMessageChain* chain) {
    KwStr base;
    if (!baseDir) {
        base = KwCurrentDirectory(chain);
        if (chain && chain->hasError()) {
            KwAddError(chain, "Unable to determine absolute path for \"%s\".", path);
            return KwStr();
        }
    } else if (baseDir[0] != '/' && path[0] != '/') {
        // A relative base would never reach "/" in the recursion below.
        base = KwAbsolutePath(baseDir, nullptr, chain);
        if (base.isNull()) return KwStr();
    } else {
        // Either the base is absolute already, or path is and the base goes unused below.
        base = baseDir;
    }
    KwStr full = path[0] == '/' ? KwStr(path) : base + "/" + path;
    KwStr result = absoluteOf(full);
    if (chain && chain->hasError()) return KwStr();
    return result;
}

KwStr KwAbsolutePath(const char* path) { return KwAbsolutePath(path, nullptr, nullptr); }
KwStr KwAbsolutePath(const char* path, const char* baseDir) {
    return KwAbsolutePath(path, baseDir, nullptr);
}
KwStr KwAbsolutePath(const char* path, KwMessageChain* chain) {
    return KwAbsolutePath(path, nullptr, chain);
}

KwStr KwExecutablePath() {
    // readlink cuts a long target silently and writes no terminator, so a completely filled buffer
    // may hold only part of it. A 25-character path fills 10 and 20 bytes and is accepted at 40.
    for (size_t size = 10;; size *= 2) {
        char* buffer = static_cast<char*>(std::calloc(size, 1));
        ssize_t n = readlink("/proc/self/exe", buffer, size);
        if (n < 0) {
            std::free(buffer);
            std::fputs("Unable to read link /proc/self/exe\n", stderr);
            return KwStr();
        }
        if (static_cast<size_t>(n) < size) {
            KwStr result = part(buffer, static_cast<size_t>(n));
            std::free(buffer);
            return result;
        }
        std::free(buffer);
    }
}

const char* KwTempDirectory() { return "/var/tmp"; }

// Tries the PATH entries in order and returns the first candidate that exists and is executable,
// or null.
KwStr KwSearchPathForExecutable(const KwStr& name) {
    KwStr rest = KwGetEnv("PATH");
    if (rest.isNull()) return KwStr();
    for (;;) {
        KwStr entry = rest.popToken(":");
        if (entry.isNull()) return KwStr();
        KwStr candidate = entry + "/" + name;
        if (KwFileExists(candidate.cStr()) && KwIsExecutableFile(candidate.cStr())) return candidate;
        if (rest.isNull() || rest.length() == 0) return KwStr();
    }
}
