// One counted start of ImageMagick for readers, writers and encoders: an
// inner session ends without stopping the outer one.
#include "KwMagickSession.h"

#include "KwEncodeImage.h"
#include "KwReadImage.h"
#include "KwWriteImage.h"

#include "TestSupport.h"

#include <magick/MagickCore.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Asks ImageMagick itself rather than the session's count, so the tests see the real effect of a
// start or stop.
bool running() { return IsMagickCoreInstantiated() != MagickFalse; }

TEST(KwMagickSession, LastSessionStopsImageMagick) {
    // The test needs a process in which ImageMagick is stopped; if it were already running, the
    // final check could not tell who ended it.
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

// Each call here may open a session of its own inside the outer one. Should one of them stop
// ImageMagick on leaving, a running() check after it would fail, and the outer session would lose
// the library while still in scope.
TEST(KwMagickSession, ReadersWritersAndEncodersNestInsideOne) {
    kwGlobalMessages.clear();
    testsupport::TempDir dir;
    const uint32_t words[4] = {0xFF0000FF, 0x00FF00FF, 0x0000FFFF, 0xFFFFFFFF};
    const std::string path = dir.file("x.png");
    {
        KwMagickSession outer;
        KwWriteImage(path.c_str(), 2, 2, 100, words, 6);
        int width = 0, height = 0;
        delete[] KwReadImage(path.c_str(), &width, &height);
        EXPECT_TRUE(running());
        char* blob = nullptr;
        long length = 0;
        KwEncodeXpm(&blob, &length, words, 2, 2);
        EXPECT_NE(blob, nullptr);
        KwFreeEncodedImage(&blob);
        EXPECT_TRUE(running());
    }
    // The count must also come back to zero, which shows that the nested calls left no session
    // open.
    EXPECT_FALSE(running());
    EXPECT_FALSE(kwGlobalMessages.hasMessages());
}

}  // namespace
