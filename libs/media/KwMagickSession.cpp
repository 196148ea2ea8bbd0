#include "KwMagickSession.h"

#include <magick/MagickCore.h>

namespace {

// ImageMagick's own start is not counted: one stop ends it for everyone.
int openSessions = 0;

}  // namespace

KwMagickSession::KwMagickSession() {
    if (openSessions++ == 0) MagickCoreGenesis("", MagickFalse);
}

KwMagickSession::~KwMagickSession() {
    if (--openSessions == 0) MagickCoreTerminus();
}
