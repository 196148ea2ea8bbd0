#include "KwImageTimestamp.h"

#include "KwImageReaderPluginRegistry.h"

#include <Kw/files>
#include <Kw/messages>

long KwImageTimestamp(const char* path) {
    KwMessageChain chain;  // warnings of the plug-in scan are dropped with it
    long time = 0;
    if (KwImageReaderPluginRegistry::instance()->imageTimestamp(path, &time, &chain) && time != 0)
        return time;
    if (!chain.hasError()) return KwFileModificationTime(path, false);
    KwFlushMessages(&chain);
    return 0;
}
