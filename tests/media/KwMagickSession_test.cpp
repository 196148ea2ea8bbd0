// One counted start of ImageMagick for readers, writers and encoders: an
// inner session ends without stopping the outer one.
#include "KwMagickSession.h"

#include <magick/MagickCore.h>

#include <gtest/gtest.h>

namespace {

bool running() { return IsMagickCoreInstantiated() != MagickFalse; }

TEST(KwMagickSession, LastSessionStopsImageMagick) {
    ASSERT_FALSE(running());
    {
        KwMagickSession outer;
        EXPECT_TRUE(running());
        {
            KwMagickSession inner;
            EXPECT_TRUE(running());
        }
        EXPECT_TRUE(running());
    }
    EXPECT_FALSE(running());
}

}  // namespace
