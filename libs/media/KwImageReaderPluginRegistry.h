// The process-wide list of image-reader plug-ins. The plug-in directory is
// scanned once, at the first question; the registry owns every plug-in it
// loaded and releases and unloads them at process exit. The first plug-in,
// in load order, that supports a file answers for it.
#pragma once

#include "KwImageReaderPlugin.h"
#include "KwPixelAllocator.h"

#include <Kw/array>
#include <Kw/messages>
#include <Kw/str>

#include <cstdint>

class KwImageReaderPluginRegistry {
public:
    struct OpenedImage {
        KwImageReaderPlugin* plugin;  // null when no plug-in supports the file
        int handle;                   // -1 then
    };

    static KwImageReaderPluginRegistry* instance();

    KwImageReaderPluginRegistry();
    ~KwImageReaderPluginRegistry();

    // Loads the *.so files of KwAppPluginDir() on the first call only.
    void scan(KwMessageChain* chain);
    // The first supporting plug-in; does not scan.
    KwImageReaderPlugin* findFor(const KwStr& path);

    // Each of these scans first, reporting load problems onto chain; null,
    // false or (null, -1) when no plug-in supports the file.
    uint32_t* readPixels(const KwStr& path, int* width, int* height, KwPixelAllocator allocate,
                         void* user, KwMessageChain* chain);
    // A plug-in's failure goes onto kwGlobalMessages, whatever chain is.
    bool imageSize(const KwStr& path, int* width, int* height, KwMessageChain* chain);
    // False when no plug-in supports the file; else true with the
    // plug-in's verdict in readable.
    bool checkReadAccess(const KwStr& path, bool* readable, KwMessageChain* chain);
    bool imageTimestamp(const KwStr& path, long* time, KwMessageChain* chain);
    OpenedImage openImage(const KwStr& path, KwMessageChain* chain);
    void closeImage(KwImageReaderPlugin* plugin, int handle);

    // Unloads every plug-in and forgets the scan, so the next question
    // scans the plug-in directory again.
    void unloadAll();

private:
    KwImageReaderPluginRegistry(const KwImageReaderPluginRegistry&) = delete;
    KwImageReaderPluginRegistry& operator=(const KwImageReaderPluginRegistry&) = delete;

    KwImageReaderPlugin* _scannedFor(const KwStr& path, KwMessageChain* chain);

    bool _scanned;
    KwDArray<KwImageReaderPlugin*> _plugins;
};
