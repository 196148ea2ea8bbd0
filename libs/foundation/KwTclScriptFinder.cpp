/*
 * Finds a Tcl script by name along a search path. KwFindTclScript connects a finder to the system
 * environment, the executable's path and the file system. find then takes the full paths from
 * candidates, which builds on candidateDirs and searchPath, and returns the first one the checker
 * accepts, or a null string. The list is built anew on each call, so setTryUpperCase must come
 * before find.
 */
#include <Kw/scriptfinder>

#include <Kw/appfinder>
#include <Kw/env>
#include <Kw/files>
#include <Kw/kinddirs>
#include <Kw/strutils>

namespace {

const char kDefaultSearchPath[] = "$VORSK_DATA_DIR/tcl:$VORSK_DIR/lib/tcl";

class RealExecutableFinder : public KwTclScriptFinder::ExecutableFinder {
public:
    KwStr executablePath() override { return KwExecutablePath(); }
};

class RealExistenceChecker : public KwTclScriptFinder::ExistenceChecker {
public:
    bool exists(const KwStr& path) override { return KwFileExists(path.cStr()); }
};

}  // namespace

KwTclScriptFinder::KwTclScriptFinder(KwAppDirs* context, ExecutableFinder* executableFinder,
                                     const KwStr& subdir)
    : _subdir(subdir), _context(context), _executableFinder(executableFinder),
      _tryUpperCase(false) {}

KwStr KwTclScriptFinder::getEnv(const KwStr& name) {
    return KwGetEnvFrom(name.cStr(), _context->env());
}

KwStr KwTclScriptFinder::expand(const KwStr& text) {
    VirtualEnv env(_context);
    return KwExpandedEnvPath(text, env);
}

KwDArray<KwStr> KwTclScriptFinder::searchPath() {
    KwStr configured = getEnv("VORSK_TCL");
    KwDArray<KwStr> pieces =
        KwSplitSearchPath(configured.isNull() ? KwStr(kDefaultSearchPath) : configured);
    KwDArray<KwStr> dirs;
    // Expanded after the split, so each piece stays one directory whatever its variables hold.
    for (int i = 0; i < pieces.size(); ++i) dirs.append(expand(pieces[i]));
    // A configured path replaces the default one and also leaves out the directory derived from
    // the executable.
    if (configured.isNull()) dirs.append(KwExecutableTclDir(_executableFinder->executablePath()));
    return dirs;
}

KwDArray<KwStr> KwTclScriptFinder::candidateDirs() {
    KwStr upperSubdir = _subdir;
    // Un-shares before changing the text, so _subdir keeps its case.
    upperSubdir.toUpper();
    KwDArray<KwStr> searched = searchPath();
    KwDArray<KwStr> dirs;
    for (int i = 0; i < searched.size(); ++i) {
        // For searched directories A and B the order is A with _subdir, A with the upper-case form
        // if enabled, A itself, then the same for B.
        dirs.append(KwJoinPath(searched[i], _subdir));
        if (_tryUpperCase) dirs.append(KwJoinPath(searched[i], upperSubdir));
        dirs.append(searched[i]);
    }
    return dirs;
}

KwDArray<KwStr> KwTclScriptFinder::candidates(const KwStr& name) {
    KwDArray<KwStr> dirs = candidateDirs();
    KwDArray<KwStr> paths;
    for (int i = 0; i < dirs.size(); ++i) paths.append(KwJoinPath(dirs[i], name));
    return paths;
}

KwStr KwTclScriptFinder::find(const KwStr& name, ExistenceChecker& checker) {
    KwDArray<KwStr> paths = candidates(name);
    for (int i = 0; i < paths.size(); ++i)
        if (checker.exists(paths[i])) return paths[i];
    return KwStr();
}

KwStr KwFindTclScript(const KwStr& name, const KwStr& subdir, bool tryUpperCase) {
    KwSystemEnv env;
    KwAppDirs context(&env);
    RealExecutableFinder executableFinder;
    RealExistenceChecker checker;
    // The finder keeps the pointers to context and executableFinder, so both must outlive it.
    KwTclScriptFinder finder(&context, &executableFinder, subdir);
    finder.setTryUpperCase(tryUpperCase);
    return finder.find(name, checker);
}
