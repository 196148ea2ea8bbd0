// One image-reader plug-in: a shared object from the plug-in directory and
// the entry points it exports. KwImageReaderPluginRegistry loads, owns and
// deletes these records; the pixel buffers they fill belong to the caller.
#pragma once

#include "KwPixelAllocator.h"

#include <Kw/messages>
#include <Kw/str>

#include <cstdint>

class KwImageReaderPlugin {
public:
    // Loads the shared object at path, or returns null. A file that is no
    // shared object or lacks vorsk_init_image_reader_plugin is skipped
    // silently; any other failure pushes its messages, the newest of them
    // turned into a warning, so a broken plug-in never stops a run.
    static KwImageReaderPlugin* load(const KwStr& path, KwMessageChain* chain);

    ~KwImageReaderPlugin();

    // Calls the release entry point (only for a completely loaded plug-in)
    // and closes the library; safe to call twice.
    void unload();

    const KwStr& path() const { return _path; }
    bool supports(const KwStr& path);
    // The plug-in's image handle for path: 0 or more, negative on failure.
    int open(const KwStr& path);
    void close(int handle);

    // Each of these pushes the plug-in's own error text onto chain when the
    // plug-in reports a failure.
    bool readTimestamp(const KwStr& path, long* time, KwMessageChain* chain);
    bool checkAccess(const KwStr& path, KwMessageChain* chain);
    bool readSize(const KwStr& path, int* width, int* height, KwMessageChain* chain);
    // The plug-in's pixels in a buffer from allocate; width and height are
    // stored only on success. A buffer obtained before the plug-in failed to
    // fill it is not handed back.
    uint32_t* readPixels(const KwStr& path, int* width, int* height, KwPixelAllocator allocate,
                         void* user, KwMessageChain* chain);

private:
    typedef int (*PathQuery)(const char* path);
    typedef long (*TimestampQuery)(const char* path);
    typedef int (*HandleQuery)(int handle);
    typedef int (*PixelFill)(int handle, uint32_t* pixels, long count);
    typedef void (*HandleRelease)(int handle);
    typedef void (*PluginRelease)();
    typedef const char* (*ErrorText)();

    KwImageReaderPlugin(void* library, const KwStr& path);
    KwImageReaderPlugin(const KwImageReaderPlugin&) = delete;
    KwImageReaderPlugin& operator=(const KwImageReaderPlugin&) = delete;

    static KwImageReaderPlugin* _load(const KwStr& path, KwMessageChain* chain);
    bool _resolveReaderEntryPoints(KwMessageChain* chain);
    int _openReporting(const KwStr& path, KwMessageChain* chain);
    bool _openedSize(int handle, int* width, int* height);
    void _report(KwMessageChain* chain);

    void* _library;
    KwStr _path;
    PathQuery _imageIsSupported;
    PathQuery _checkImageReadAccess;
    PathQuery _openImage;
    TimestampQuery _getImageTimestamp;
    HandleQuery _getImageWidth;
    HandleQuery _getImageHeight;
    PixelFill _fillImagePixelBuffer;
    HandleRelease _closeImage;
    PluginRelease _releasePlugin;
    ErrorText _getErrorMessage;
};
