/*
 * Works out the base, data, plug-in and kestrun directories from values set by the program,
 * environment variables and built-in defaults. The settings are file-level variables and KwAppDirs
 * holds only pointers to them, so the shared instance and the free functions, which build a
 * short-lived KwAppDirs per call, see the same values. A base, data or plug-in directory is worked
 * out when first asked for and then kept, so a variable or naming choice meant to steer it must be
 * in place before that call.
 */
#include <Kw/appdirs>

#include <Kw/cstring>
#include <Kw/env>
#include <Kw/files>

#include "KwDirText.h"

#include <cstring>

namespace {

// An empty plug-in directory stays empty, so that nothing is loaded,
// rather than becoming the root directory.
KwStr pluginDirFrom(const KwStr& text) {
    return text.length() == 0 ? text : kwWithTrailingSlash(text);
}

KwStr startUpPluginDir() {
    KwStr dir = KwGetEnv("VORSK_PLUGINS");
    return dir.isNull() ? dir : pluginDirFrom(dir);
}

// Created before main in this order, destroyed in the reverse one.
KwStr defaultDataDirSetting;
KwStr homeDefaultSetting;
// Read once at start-up: dataDir() looks only at the settings, so a later change of ORX_DATA_DIR
// or VORSK_DATA_DIR in the environment does not reach it.
KwStr fallbackDataDirSetting = KwGetEnv("ORX_DATA_DIR");
KwStr baseDirSetting;
KwStr dataDirSetting = KwGetEnv("VORSK_DATA_DIR");
KwStr pluginDirSetting = startUpPluginDir();
KwStr appNameSetting("Undefined");
KwStr appValueSetting;
bool talvexNamingSetting = false;

// The data-directory setting while it is set, else the fallback.
KwStr& activeDataSlot() {
    return dataDirSetting.isNull() ? fallbackDataDirSetting : dataDirSetting;
}

}  // namespace

KwAppDirs::KwAppDirs(KwAbstractEnv* env)
    : KwAppDirs(&dataDirSetting, &fallbackDataDirSetting, &defaultDataDirSetting, &baseDirSetting,
                &pluginDirSetting, env, &talvexNamingSetting, &homeDefaultSetting) {}

// The pointers are kept, not the values, so what they point to must outlive the object.
KwAppDirs::KwAppDirs(KwStr* dataDir, KwStr* fallbackDataDir, KwStr* defaultDataDir, KwStr* baseDir,
                     KwStr* pluginDir, KwAbstractEnv* env, bool* talvexNaming, KwStr* homeDefault)
    : _dataDir(dataDir), _fallbackDataDir(fallbackDataDir), _defaultDataDir(defaultDataDir),
      _baseDir(baseDir), _pluginDir(pluginDir), _env(env), _talvexNaming(talvexNaming),
      _homeDefault(homeDefault) {}

KwAppDirs* KwAppDirs::instance() {
    static KwSystemEnv env;
    static KwAppDirs* context = new KwAppDirs(&env);
    return context;
}

KwStr KwAppDirs::homeDir() {
    KwStr home = KwGetEnvFrom("HOME", *_env);
    return home.isNull() ? KwStr("/") : kwWithTrailingSlash(home);
}

KwStr& KwAppDirs::baseDir() {
    if (!_baseDir->isNull()) return *_baseDir;
    KwStr dir = KwGetEnvFrom("VORSK_DIR", *_env);
    if (dir.isNull() && *_talvexNaming) dir = KwGetEnvFrom("QV_DIR", *_env);
    if (dir.isNull()) dir = KwGetEnvFrom("ORX_DIR", *_env);
    if (dir.isNull()) {
        if (_homeDefault->isNull()) {
            *_homeDefault = KwJoinPath(KwJoinPath(homeDir(), "Documents"), "vorsk");
        }
        dir = *_homeDefault;
    }
    *_baseDir = kwWithTrailingSlash(dir);
    return *_baseDir;
}

KwStr& KwAppDirs::_activeDataSlot() {
    return _dataDir->isNull() ? *_fallbackDataDir : *_dataDir;
}

KwStr& KwAppDirs::dataDir() {
    KwStr& slot = _activeDataSlot();
    if (slot.isNull()) {
        // Once computed, the default is kept apart from the slot, so after the slot is cleared the
        // same directory comes back even if the base directory has changed since.
        if (_defaultDataDir->isNull()) {
            *_defaultDataDir = KwJoinPath(KwJoinPath(baseDir(), "workspace"), "default");
        }
        slot = *_defaultDataDir;
        // With the system environment, child processes inherit the choice under all three names. A
        // directory that was already set is not exported here.
        _env->set("ORX_DATA_DIR", slot.cStr());
        _env->set("VORSK_DATA_DIR", slot.cStr());
        _env->set("QV_DATA_DIR", slot.cStr());
    }
    slot = kwWithTrailingSlash(slot);
    return slot;
}

KwStr& KwAppDirs::pluginDir() {
    if (!_pluginDir->isNull()) return *_pluginDir;
    KwStr dir = KwGetEnvFrom("VORSK_PLUGINS", *_env);
    if (dir.isNull()) dir = KwJoinPath(KwJoinPath(KwAppBaseDir(), "lib"), "plugins");
    *_pluginDir = pluginDirFrom(dir);
    return *_pluginDir;
}

// The data directory ends with '/', so subdir is appended as it stands: "/d/" and "tmp" give
// "/d/tmp/".
KwStr KwAppDirs::dirFromVariable(const char* variable, const char* subdir) {
    KwStr dir = KwGetEnvFrom(variable, *_env);
    if (dir.isNull()) dir = dataDir() + subdir;
    return kwWithTrailingSlash(dir);
}

// Asking for either directory resolves it if need be, so the answer is the directory in use, not
// the raw variable. Other names, ORX_DIR among them, go to the context's own environment.
char* VirtualEnv::get(const char* name) {
    if (std::strcmp(name, "VORSK_DATA_DIR") == 0) {
        return KwDuplicateString(kwWithoutTrailingSlash(_context->dataDir()).cStr());
    }
    if (std::strcmp(name, "VORSK_DIR") == 0) {
        return KwDuplicateString(kwWithoutTrailingSlash(_context->baseDir()).cStr());
    }
    return _context->env().get(name);
}

void VirtualEnv::set(const char*, const char*) {}

void VirtualEnv::unset(const char*) {}

// The reference is to baseDirSetting, not into the temporary KwAppDirs, so it stays valid after
// the return.
const KwStr& KwAppBaseDir() {
    KwSystemEnv env;
    return KwAppDirs(&env).baseDir();
}

const char* KwAppBaseDirCStr() { return KwAppBaseDir().cStr(); }

// Overrides the variables, since baseDir() returns a set value at once. A default data directory
// or a plug-in directory already derived from the old base stays as it is.
void KwSetAppBaseDir(const KwStr& path) { baseDirSetting = kwWithTrailingSlash(path); }

void KwSetAppBaseDir(const char* path) { KwSetAppBaseDir(KwStr(path)); }

bool KwHasAppBaseDir() {
    KwAppBaseDir();
    return true;
}

bool KwCheckAppBaseDir() { return KwHasAppBaseDir(); }

bool KwAppBaseDirVariableSet() {
    return (talvexNamingSetting && KwIsEnvSet("QV_DIR")) || KwIsEnvSet("VORSK_DIR") ||
           KwIsEnvSet("ORX_DIR");
}

KwStr KwHomeDir() {
    KwSystemEnv env;
    return KwAppDirs(&env).homeDir();
}

const KwStr& KwAppDataDir() {
    KwSystemEnv env;
    return KwAppDirs(&env).dataDir();
}

void KwSetAppDataDir(const KwStr& path) { activeDataSlot() = kwWithTrailingSlash(path); }

// Clears one slot at a time: with both set, the first call uncovers the fallback and a second one
// empties that too.
void KwClearAppDataDir() { activeDataSlot() = KwStr(); }

// Also true once dataDir() has stored the default in the fallback slot, not only after an explicit
// setting.
bool KwHasAppDataDir() { return !dataDirSetting.isNull() || !fallbackDataDirSetting.isNull(); }

const KwStr& KwAppPluginDir() {
    KwSystemEnv env;
    return KwAppDirs(&env).pluginDir();
}

void KwSetAppPluginDir(const KwStr& path) {
    KwAppPluginDir();
    pluginDirSetting = pluginDirFrom(path);
}

// After this the next request reads VORSK_PLUGINS afresh, and without it takes lib/plugins under
// the base directory.
void KwResetAppPluginDir() {
    KwAppPluginDir();
    pluginDirSetting = KwStr();
}

const KwStr& KwAppName() { return appNameSetting; }

void KwSetAppName(const KwStr& name) { appNameSetting = name; }

void KwUseTalvexNaming() {
    talvexNamingSetting = true;
    appNameSetting = "Talvex";
}

bool KwUsesTalvexNaming() { return talvexNamingSetting; }

KwStr KwAppValue() { return appValueSetting; }

void KwSetAppValue(const KwStr& value) { appValueSetting = value; }

void KwSetupKestrunDir() {
    KwSystemEnv env;
    KwResolveKestrunDir(env);
}

// Whichever source wins, both variables end up holding it, so a later call finds the same
// directory under the first name.
void KwResolveKestrunDir(KwAbstractEnv& env) {
    KwStr dir = KwGetEnvFrom("VORSK_KESTRUN_DIR", env);
    if (dir.isNull()) dir = KwGetEnvFrom("ORX_KESTRUN_DIR", env);
    if (dir.isNull()) dir = KwJoinPath(KwTempDirectory(), "kestrun");
    KwExportKestrunDir(dir, env);
}

void KwSetKestrunDir(const KwStr& dir) {
    KwSystemEnv env;
    KwExportKestrunDir(dir, env);
}

void KwExportKestrunDir(const KwStr& dir, KwAbstractEnv& env) {
    KwExportDirVariable("VORSK_KESTRUN_DIR", dir, env);
    KwExportDirVariable("ORX_KESTRUN_DIR", dir, env);
}

void KwExportDirVariable(const char* name, const KwStr& dir, KwAbstractEnv& env) {
    env.set(name, kwWithoutTrailingSlash(dir).cStr());
}
