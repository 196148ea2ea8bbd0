/*
 * Finds programs by name and starts them in the background. KwFindAppDir searches the
 * application's own directories and then PATH; KwFindAppPath and KwLaunchApp build on it and leave
 * the error report to it. KwFindInPath is a separate, silent search of PATH alone.
 */
#include <Kw/appfinder>

#include <Kw/env>
#include <Kw/files>
#include <Kw/kinddirs>

#include <cstdio>

#include "KwBackgroundStart.h"

namespace {

const char kWordDelimiters[] = " \t\n\r";

// Empty tokens (delimiters side by side, at the start or the end) are
// skipped.
KwDArray<KwStr> tokensOf(const KwStr& text, const char* delimiters) {
    KwStr rest = text;
    KwDArray<KwStr> tokens;
    for (KwStr token = rest.popToken(delimiters); !token.isNull(); token = rest.popToken(delimiters))
        tokens.append(token);
    return tokens;
}

// Only existence counts, not the right to execute.
KwStr firstHolding(const KwDArray<KwStr>& dirs, const KwStr& name) {
    for (int i = 0; i < dirs.size(); ++i)
        if (KwFileExists(KwJoinPath(dirs[i], name).cStr())) return dirs[i];
    return KwStr();
}

void reportTried(const KwDArray<KwStr>& dirs) {
    for (int i = 0; i < dirs.size(); ++i) std::fprintf(stderr, "  looked in %s\n", dirs[i].cStr());
}

}  // namespace

// The order is the search order: the bin directory wins over the one holding the running
// executable, which is left out when its path is unknown.
KwDArray<KwStr> KwAppSearchDirs() {
    KwDArray<KwStr> dirs;
    dirs.append(KwAppBinDir());
    KwStr executable = KwExecutablePath();
    KwStr executableDir = executable.isNull() ? executable : KwDirName(executable.cStr());
    if (!executableDir.isNull()) dirs.append(executableDir);
    return dirs;
}

// "/usr/bin::/bin" gives two directories; the empty entry between the colons does not stand for
// the current directory.
KwDArray<KwStr> KwSplitSearchPath(const KwStr& path) { return tokensOf(path, ":"); }

// Returns the directory, not the full path, and null only after both lists have failed. If PATH is
// needed but not defined, KwGetRequiredEnv ends the process with status 1.
KwStr KwFindAppDir(const KwStr& name) {
    KwDArray<KwStr> appDirs = KwAppSearchDirs();
    KwStr dir = firstHolding(appDirs, name);
    if (!dir.isNull()) return dir;
    // PATH is required only once the application's own directories fail.
    KwDArray<KwStr> pathDirs = KwSplitSearchPath(KwGetRequiredEnv("PATH"));
    dir = firstHolding(pathDirs, name);
    if (!dir.isNull()) return dir;
    std::fprintf(stderr, "Couldn't find application %s\n", name.cStr());
    reportTried(appDirs);
    reportTried(pathDirs);
    return KwStr();
}

KwStr KwFindAppPath(const KwStr& name) {
    KwStr dir = KwFindAppDir(name);
    return dir.isNull() ? dir : KwJoinPath(dir, name);
}

void KwLaunchApp(const KwStr& commandLine) {
    // Quotes mean nothing here: view "my file" becomes three words, with the quote marks left in
    // the last two.
    KwDArray<KwStr> words = tokensOf(commandLine, kWordDelimiters);
    if (words.size() == 0) return;
    KwStr dir = KwFindAppDir(words[0]);
    if (dir.isNull()) return;
    // As a shell would run "dir/name args": argv[0] is the path started.
    words[0] = KwJoinPath(dir, words[0]);
    if (!kwStartInBackground(words[0], words))
        std::fprintf(stderr, "Couldn't execute %s\n", commandLine.cStr());
}

// Unlike KwFindAppDir this also asks for the right to execute, and found is left untouched when
// nothing matches.
bool KwFindInPath(const char* name, KwStr* found) {
    KwSystemEnv env;
    KwDArray<KwStr> dirs = KwSplitSearchPath(KwGetEnvFrom("PATH", env));
    for (int i = 0; i < dirs.size(); ++i) {
        KwStr candidate = KwJoinPath(dirs[i], name);
        if (KwFileExists(candidate.cStr()) && KwFileExecutable(candidate.cStr())) {
            if (found) *found = candidate;
            return true;
        }
    }
    return false;
}
