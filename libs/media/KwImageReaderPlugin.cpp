/*
 * Loads an image-reading plug-in from a shared library and forwards questions about images to its
 * C functions. load checks the library, starts it and resolves its entry points, and an object
 * reaches the caller only when all of that worked. Reading an image then follows one path: open a
 * handle, ask its size, perhaps fill pixels, close the handle. Failures are described by the
 * plug-in's own error text, which _report puts on the message chain.
 */
#include "KwImageReaderPlugin.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

namespace {

const char* const loadFailure = "Error loading image reading plugin: %s";

// The symbol, or null when the library does not define it.
void* lookUp(void* library, const char* name) {
    // Clears any older error, so that the dlerror after dlsym speaks of this lookup alone.
    dlerror();
    void* symbol = dlsym(library, name);
    return dlerror() ? nullptr : symbol;
}

template <typename Function>
bool resolve(void* library, const char* name, Function* entry, const KwStr& path,
             KwMessageChain* chain) {
    void* symbol = lookUp(library, name);
    // A symbol that is defined but null counts as missing too. *entry is left as it was, and two
    // messages are pushed: the missing name, then the library's path.
    if (!symbol) {
        KwAddError(chain, "Plugin does not contain the function: %s.", name);
        KwAddError(chain, loadFailure, path.cStr());
        return false;
    }
    *entry = reinterpret_cast<Function>(symbol);
    return true;
}

}  // namespace

KwImageReaderPlugin::KwImageReaderPlugin(void* library, const KwStr& path)
    : _library(library), _path(path), _imageIsSupported(nullptr), _checkImageReadAccess(nullptr),
      _openImage(nullptr), _getImageTimestamp(nullptr), _getImageWidth(nullptr),
      _getImageHeight(nullptr), _fillImagePixelBuffer(nullptr), _closeImage(nullptr),
      _releasePlugin(nullptr), _getErrorMessage(nullptr) {}

KwImageReaderPlugin::~KwImageReaderPlugin() { unload(); }

KwImageReaderPlugin* KwImageReaderPlugin::load(const KwStr& path, KwMessageChain* chain) {
    // Comparing the newest message before and after shows whether this load pushed anything, even
    // when the chain already held messages.
    KwMessage* newestBefore = chain->newest();
    KwImageReaderPlugin* plugin = _load(path, chain);
    // Only a message of this load may be downgraded, never an older error.
    if (chain->newest() != newestBefore && chain->hasError()) chain->newest()->setWarning();
    return plugin;
}

KwImageReaderPlugin* KwImageReaderPlugin::_load(const KwStr& path, KwMessageChain* chain) {
    if (access(path.cStr(), R_OK) != 0) {
        KwAddError(chain, "No read permission.");
        KwAddError(chain, "Error loading plugin: %s", path.cStr());
        return nullptr;
    }
    dlerror();
    void* library = dlopen(path.cStr(), RTLD_LAZY);
    // A file that dlopen refuses gives null without a message, as does a library without the init
    // function below. Null alone therefore does not mean that the chain holds a reason.
    if (!library) return nullptr;
    if (dlerror()) {
        dlclose(library);
        return nullptr;
    }

    void* init = lookUp(library, "vorsk_init_image_reader_plugin");
    if (!init) {
        dlclose(library);  // not an image-reader plug-in at all
        return nullptr;
    }
    PluginRelease release = nullptr;
    // Release is looked up before init is called, so a library that could not be shut down again
    // is never started.
    if (!resolve(library, "vorsk_release_image_reader_plugin", &release, path, chain)) {
        dlclose(library);
        return nullptr;
    }
    // Init reports failure with 0; the library is then closed without a call to release.
    if (reinterpret_cast<int (*)()>(init)() == 0) {
        KwAddError(chain, "Failure status received from vorsk_init_image_reader_plugin.");
        KwAddError(chain, loadFailure, path.cStr());
        dlclose(library);
        return nullptr;
    }

    KwImageReaderPlugin* plugin = new KwImageReaderPlugin(library, path);
    if (!plugin->_resolveReaderEntryPoints(chain)) {
        delete plugin;  // closes the library without calling release
        return nullptr;
    }
    // From here on unload() calls release; until then the null pointer keeps it from doing so.
    plugin->_releasePlugin = release;
    return plugin;
}

bool KwImageReaderPlugin::_resolveReaderEntryPoints(KwMessageChain* chain) {
    void* l = _library;
    // The chain of && stops at the first missing function, so only that one is reported. The
    // pointers after it stay null, and the caller deletes the object before they could be used.
    return resolve(l, "vorsk_image_reader_image_is_supported", &_imageIsSupported, _path, chain) &&
           resolve(l, "vorsk_image_reader_check_image_read_access", &_checkImageReadAccess, _path,
                   chain) &&
           resolve(l, "vorsk_image_reader_open_image", &_openImage, _path, chain) &&
           resolve(l, "vorsk_image_reader_get_image_timestamp", &_getImageTimestamp, _path,
                   chain) &&
           resolve(l, "vorsk_image_reader_get_image_width", &_getImageWidth, _path, chain) &&
           resolve(l, "vorsk_image_reader_get_image_height", &_getImageHeight, _path, chain) &&
           resolve(l, "vorsk_image_reader_fill_image_pixel_buffer", &_fillImagePixelBuffer, _path,
                   chain) &&
           resolve(l, "vorsk_image_reader_close_image", &_closeImage, _path, chain) &&
           resolve(l, "vorsk_image_reader_get_error_message", &_getErrorMessage, _path, chain);
}

// Release runs before dlclose because its code lies in the library. Clearing _library makes a
// second call harmless, such as the destructor's after an explicit unload. The entry pointers are
// not cleared, so nothing else may be called on the object afterwards.
void KwImageReaderPlugin::unload() {
    if (!_library) return;
    if (_releasePlugin) _releasePlugin();
    dlclose(_library);
    _library = nullptr;
}

bool KwImageReaderPlugin::supports(const KwStr& path) {
    return _imageIsSupported(path.cStr()) != 0;
}

int KwImageReaderPlugin::open(const KwStr& path) { return _openImage(path.cStr()); }

void KwImageReaderPlugin::close(int handle) { _closeImage(handle); }

void KwImageReaderPlugin::_report(KwMessageChain* chain) {
    // The text is the plug-in's: pushed whole, never used as a format.
    const char* text = _getErrorMessage();
    KwAddErrorStr(chain, KwStr(text ? text : ""));
}

bool KwImageReaderPlugin::readTimestamp(const KwStr& path, long* time, KwMessageChain* chain) {
    *time = _getImageTimestamp(path.cStr());
    // A timestamp of 0 is the failure value, so an image whose time really is 0 would be reported
    // as an error.
    if (*time != 0) return true;
    _report(chain);
    return false;
}

bool KwImageReaderPlugin::checkAccess(const KwStr& path, KwMessageChain* chain) {
    if (_checkImageReadAccess(path.cStr()) != 0) return true;
    _report(chain);
    KwAddError(chain, "Unable to open \"%s\".", path.cStr());
    return false;
}

int KwImageReaderPlugin::_openReporting(const KwStr& path, KwMessageChain* chain) {
    int handle = open(path);
    // Any negative handle is a failure; 0 is a valid handle and has to be closed like the others.
    if (handle < 0) _report(chain);
    return handle;
}

bool KwImageReaderPlugin::_openedSize(int handle, int* width, int* height) {
    *width = _getImageWidth(handle);
    // The height is not asked for when the width is already unusable. *width has been overwritten
    // by then, which is why the callers pass locals.
    if (*width <= 0) return false;
    *height = _getImageHeight(handle);
    return *height > 0;
}

bool KwImageReaderPlugin::readSize(const KwStr& path, int* width, int* height,
                                   KwMessageChain* chain) {
    int handle = _openReporting(path, chain);
    if (handle < 0) return false;
    // Locals keep the caller's width and height untouched when the size turns out to be unknown.
    int w = 0, h = 0;
    bool known = _openedSize(handle, &w, &h);
    if (known) {
        *width = w;
        *height = h;
    } else {
        // The error text is fetched before the handle is closed, so no other plug-in call comes
        // between the failure and its message.
        _report(chain);
    }
    close(handle);
    return known;
}

uint32_t* KwImageReaderPlugin::readPixels(const KwStr& path, int* width, int* height,
                                          KwPixelAllocator allocate, void* user,
                                          KwMessageChain* chain) {
    int handle = _openReporting(path, chain);
    if (handle < 0) return nullptr;
    int w = 0, h = 0;
    uint32_t* pixels = nullptr;
    // Each branch relies on the ones before it: the product of the sides is tested in 64 bits
    // before w * h is computed as an int for the allocator. An image of 50000 x 50000 has
    // 2500000000 pixels, more than INT_MAX, and is refused before any allocation.
    if (!_openedSize(handle, &w, &h)) {
        _report(chain);
    } else if (static_cast<long long>(w) * h > INT_MAX) {
        // The allocator takes a 32-bit count; a larger image cannot be held.
        KwAddError(chain, "Image \"%s\" of %d x %d pixels is too large.", path.cStr(), w, h);
    } else if (!(pixels = allocate(w * h, user))) {
        KwAddError(chain, "No memory for the pixels of \"%s\".", path.cStr());
    } else if (_fillImagePixelBuffer(handle, pixels, static_cast<long>(w) * h) == 0) {
        _report(chain);
        // Null tells the caller that the fill failed; width and height keep their old values.
        pixels = nullptr;
    } else {
        *width = w;
        *height = h;
    }
    // Every outcome after a successful open comes through here, so the handle is closed exactly
    // once.
    close(handle);
    return pixels;
}
