// ImageMagick (MagickCore) is started by the first session and stopped when
// the last one ends, so readers, writers and encoders each hold one and can
// run on their own or inside one another. Single-threaded.
#pragma once

class KwMagickSession {
public:
    KwMagickSession();
    ~KwMagickSession();
    KwMagickSession(const KwMagickSession&) = delete;
    KwMagickSession& operator=(const KwMagickSession&) = delete;
};
