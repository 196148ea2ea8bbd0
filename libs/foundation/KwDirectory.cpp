/*
 * Lists, filters, searches and removes directories. KwListDirectory reads the names and hands them
 * to KwFilterListing, which keeps names and their stats in two arrays matched by index, filters
 * both alike and sorts last. KwFindFilesInto and KwRemoveTree recurse over unsorted listings and
 * do not enter links to directories.
 */
#include <Kw/directory>

#include <Kw/files>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Lists grow in steps of this many entries and are cut to size at the end.
const int kGrowthStep = 50;

// list.size() is the room and count the part in use: the 51st item grows the list from 50 to 100.
// The caller must end with setSize(count), or unused entries stay at the tail.
template <class T>
void appendInSteps(KwDArray<T>& list, int& count, const T& item) {
    if (count == list.size()) list.grow(kGrowthStep);
    list[count++] = item;
}

KwStr withSlash(const char* dir) {
    KwStr base(dir);
    if (base.length() == 0 || base.cStr()[base.length() - 1] != '/') base.append("/");
    return base;
}

// lstat: a link is never taken for the directory it points to.
bool isRealDirectory(const char* path) {
    struct stat info;
    return lstat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

// stat follows links, so a link to a directory counts as a directory here. When stat fails the
// zeros remain, and a dangling link therefore passes as a file.
FileStats statsOf(const KwStr& path) {
    FileStats stats = {0, 0};
    struct stat info;
    if (stat(path.cStr(), &info) == 0) {
        stats.modificationTime = static_cast<int64_t>(info.st_mtime);
        stats.isDirectory = S_ISDIR(info.st_mode) ? 1 : 0;
    }
    return stats;
}

bool keeps(int keep, const FileStats& stats) {
    if (keep == kwKeepDirectories) return stats.isDirectory != 0;
    if (keep == kwKeepFiles) return stats.isDirectory == 0;
    return true;
}

// A directory that cannot be opened gives an empty list, the same as an empty one. Leaving out "."
// and ".." is what keeps the recursive functions below from going round in circles.
void readNames(KwDArray<KwStr>& names, const char* dir) {
    int count = 0;
    if (DIR* stream = opendir(dir)) {
        while (struct dirent* entry = readdir(stream)) {
            KwStr name(entry->d_name);
            if (name == "." || name == "..") continue;
            appendInSteps(names, count, name);
        }
        closedir(stream);
    }
    names.setSize(count);
}

// Keeps the entries that still exist and whose names match glob.
void filterByGlob(KwDArray<KwStr>& names, KwDArray<FileStats>& stats, const char* dir,
                  const char* glob) {
    KwStrMatcher matcher;
    matcher.setPattern(glob, true, false);
    KwStr base = withSlash(dir);
    KwDArray<KwStr> keptNames;
    KwDArray<FileStats> keptStats;
    int count = 0;
    int statsCount = 0;
    for (int i = 0; i < names.size(); ++i) {
        KwStr path = base + names[i];
        if (!KwFileExists(path.cStr()) || !matcher.match(names[i].cStr())) continue;
        appendInSteps(keptNames, count, names[i]);
        appendInSteps(keptStats, statsCount, stats[i]);
    }
    keptNames.setSize(count);
    keptStats.setSize(statsCount);
    names = keptNames;
    stats = keptStats;
}

// Only names is reordered, so stats no longer matches it by index afterwards. An empty list gives
// last = -1, an empty range.
void sortListing(KwDArray<KwStr>& names, const KwDArray<FileStats>& stats, int sortBy) {
    int last = names.size() - 1;
    switch (sortBy) {
    case kwSortNone:
        return;
    case kwSortByName:
        names.sortBy(KwCompareCollated, 0, 0, last);
        return;
    case kwSortByTime: {
        KwArray<long> times;
        times.setSize(names.size());
        for (int i = 0; i < names.size(); ++i) times[i] = static_cast<long>(stats[i].modificationTime);
        times.sortWith(names, 1, 0, last);
        return;
    }
    default:
        std::fputs("Unknown sort by type.\n", stderr);
        std::abort();
    }
}

}  // namespace

int KwCompareCollated(const KwStr* a, const KwStr* b) { return a->collate(b->cStr()); }

KwDArray<KwStr>* KwListDirectory(KwDArray<KwStr>* out, const char* dir, int keep, int sortBy,
                                 const char* glob) {
    out->setSize(0);
    KwDArray<KwStr> names;
    readNames(names, dir);
    return KwFilterListing(out, dir, names, keep, sortBy, glob);
}

// out is written only at the end, after names has been read for the last time.
KwDArray<KwStr>* KwFilterListing(KwDArray<KwStr>* out, const char* dir,
                                 const KwArray<KwStr>& names, int keep, int sortBy,
                                 const char* glob) {
    // stat is called per entry only when the filter or the order needs it. Otherwise the zeros do
    // no harm, since keeps() accepts everything and no sort reads the times.
    bool examine = keep == kwKeepFiles || keep == kwKeepDirectories || sortBy == kwSortByTime;
    KwStr base = KwStr(dir) + "/";
    KwDArray<KwStr> keptNames;
    KwDArray<FileStats> keptStats;
    int count = 0;
    int statsCount = 0;
    for (int i = 0; i < names.size(); ++i) {
        FileStats stats = examine ? statsOf(base + names[i]) : FileStats{0, 0};
        if (!keeps(keep, stats)) continue;
        appendInSteps(keptNames, count, names[i]);
        appendInSteps(keptStats, statsCount, stats);
    }
    keptNames.setSize(count);
    keptStats.setSize(statsCount);
    // Without a glob the check that entries still exist is skipped too.
    if (glob) filterByGlob(keptNames, keptStats, dir, glob);
    sortListing(keptNames, keptStats, sortBy);
    *out = keptNames;
    return out;
}

KwArray<KwStr> KwFindFiles(const char* dir, const char* glob, int mode) {
    KwDArray<KwStr> found;
    if (KwIsDirectory(dir)) {
        KwStrMatcher matcher;
        matcher.setPattern(glob, true, false);
        KwFindFilesInto(&found, dir, &matcher, mode);
    }
    return found;
}

void KwFindFilesInto(KwDArray<KwStr>* out, const char* dir, KwStrMatcher* matcher, int mode) {
    KwDArray<KwStr> names;
    KwListDirectory(&names, dir, kwKeepAll, kwSortNone, nullptr);
    KwStr base = withSlash(dir);
    for (int i = 0; i < names.size(); ++i) {
        KwStr path = base + names[i];
        if (isRealDirectory(path.cStr())) {
            KwFindFilesInto(out, path.cStr(), matcher, mode);
            // The contents have been searched by now; only the directory's own name is passed
            // over.
            if (mode == kwFindOnlyFiles) continue;
        } else if (mode == kwFindOnlyDirectories) {
            continue;
        }
        if (matcher->match(names[i].cStr())) out->append(path);
    }
}

// Removes subdirectories first, then the other entries, then dir itself. The first failure ends it
// with false, and what was already removed stays removed. Links are unlinked without touching
// their targets, and a link given as dir is refused.
bool KwRemoveTree(const char* dir) {
    if (!isRealDirectory(dir)) return false;
    KwDArray<KwStr> names;
    KwListDirectory(&names, dir, kwKeepAll, kwSortNone, nullptr);
    KwStr base = withSlash(dir);
    KwDArray<int> removed;
    removed.setSize(names.size());
    for (int i = 0; i < names.size(); ++i) {
        KwStr path = base + names[i];
        // Remembered because the second pass cannot ask again: a removed directory is gone, and
        // trying to unlink it would make the whole call fail.
        removed[i] = isRealDirectory(path.cStr());
        if (removed[i] && !KwRemoveTree(path.cStr())) return false;
    }
    for (int i = 0; i < names.size(); ++i) {
        if (!removed[i] && unlink((base + names[i]).cStr()) != 0) return false;
    }
    // rmdir takes only an empty directory, so an entry added since the listing makes this false.
    return rmdir(dir) == 0;
}
