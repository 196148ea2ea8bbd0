#include "KwAudioFileErrorCollector.h"

#include <Kw/messages>
#include <Kw/str>

#include <audiofile.h>

namespace {

KwMessageChain* collectingChain = nullptr;

// libaudiofile's texts are pushed as text, never used as a format.
void collectError(long, const char* text) {
    if (collectingChain) KwAddErrorStr(collectingChain, KwStr(text ? text : ""));
}

}  // namespace

KwAudioFileErrorCollector::KwAudioFileErrorCollector(KwMessageChain* chain) {
    collectingChain = chain;
    _previous = afSetErrorHandler(collectError);
}

KwAudioFileErrorCollector::~KwAudioFileErrorCollector() {
    afSetErrorHandler(_previous);
    collectingChain = nullptr;
}
