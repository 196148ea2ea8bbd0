/*
 * Picks one plug-in for an image file and forwards the question to it. The query methods go
 * through _scannedFor, which runs the scan if it is still due and then asks the loaded plug-ins in
 * turn; findFor and closeImage work only with what is already loaded. Once a plug-in claims a file
 * its answer is final: a failure is passed on, and no later plug-in is tried.
 */
#include "KwImageReaderPluginRegistry.h"

#include <Kw/appdirs>
#include <Kw/files>
#include <Kw/directory>

namespace {

KwImageReaderPluginRegistry registry;

}  // namespace

KwImageReaderPluginRegistry* KwImageReaderPluginRegistry::instance() { return &registry; }

KwImageReaderPluginRegistry::KwImageReaderPluginRegistry() : _scanned(false) {}

KwImageReaderPluginRegistry::~KwImageReaderPluginRegistry() { unloadAll(); }

void KwImageReaderPluginRegistry::scan(KwMessageChain* chain) {
    if (_scanned) return;
    // Set before the work starts, so a missing directory or a plug-in that fails to load also
    // counts as scanned and is not retried until unloadAll.
    _scanned = true;
    const KwStr& directory = KwAppPluginDir();
    if (!KwIsDirectory(directory.cStr())) return;

    KwDArray<KwStr> names;
    KwListDirectory(&names, directory.cStr(), 0, 0, "*.so");
    for (int i = 0; i < names.size(); ++i) {
        KwStr path = KwJoinPath(directory, names[i]);
        if (KwImageReaderPlugin* plugin = KwImageReaderPlugin::load(path, chain)) {
            _plugins.append(plugin);
        }
    }
}

KwImageReaderPlugin* KwImageReaderPluginRegistry::findFor(const KwStr& path) {
    for (int i = 0; i < _plugins.size(); ++i) {
        if (_plugins[i]->supports(path)) return _plugins[i];
    }
    return nullptr;
}

KwImageReaderPlugin* KwImageReaderPluginRegistry::_scannedFor(const KwStr& path,
                                                               KwMessageChain* chain) {
    scan(chain);
    return findFor(path);
}

uint32_t* KwImageReaderPluginRegistry::readPixels(const KwStr& path, int* width, int* height,
                                                  KwPixelAllocator allocate, void* user,
                                                  KwMessageChain* chain) {
    KwImageReaderPlugin* plugin = _scannedFor(path, chain);
    return plugin ? plugin->readPixels(path, width, height, allocate, user, chain) : nullptr;
}

bool KwImageReaderPluginRegistry::imageSize(const KwStr& path, int* width, int* height,
                                            KwMessageChain* chain) {
    KwImageReaderPlugin* plugin = _scannedFor(path, chain);
    return plugin && plugin->readSize(path, width, height, &kwGlobalMessages);
}

bool KwImageReaderPluginRegistry::checkReadAccess(const KwStr& path, bool* readable,
                                                  KwMessageChain* chain) {
    KwImageReaderPlugin* plugin = _scannedFor(path, chain);
    *readable = plugin && plugin->checkAccess(path, chain);
    // With no plug-in both the result and readable are false; a plug-in's refusal gives readable
    // false but a true result, so callers must look at both.
    return plugin != nullptr;
}

bool KwImageReaderPluginRegistry::imageTimestamp(const KwStr& path, long* time,
                                                 KwMessageChain* chain) {
    KwImageReaderPlugin* plugin = _scannedFor(path, chain);
    return plugin && plugin->readTimestamp(path, time, chain);
}

KwImageReaderPluginRegistry::OpenedImage KwImageReaderPluginRegistry::openImage(
    const KwStr& path, KwMessageChain* chain) {
    KwImageReaderPlugin* plugin = _scannedFor(path, chain);
    if (!plugin) return OpenedImage{nullptr, -1};
    // A failed open still names the plug-in beside its negative handle, so testing the plug-in
    // pointer alone does not show success.
    return OpenedImage{plugin, plugin->open(path)};
}

void KwImageReaderPluginRegistry::closeImage(KwImageReaderPlugin* plugin, int handle) {
    if (plugin) plugin->close(handle);
}

// Plug-in pointers handed out by findFor or openImage dangle after this. Emptying the list keeps a
// later call, such as the destructor's, from deleting the same plug-ins twice.
void KwImageReaderPluginRegistry::unloadAll() {
    for (int i = 0; i < _plugins.size(); ++i) delete _plugins[i];
    _plugins.setSize(0);
    _scanned = false;
}
