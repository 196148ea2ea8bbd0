// An image file's time: from the plug-in that supports it, else from the
// file; a plug-in's failure is printed, not left on the global chain.
#include "KwImageTimestamp.h"

#include "KwImageReaderPluginRegistry.h"

#include <Kw/appdirs>
#include <Kw/messages>

#include "TestSupport.h"

#include <sys/stat.h>
#include <utime.h>

#include <gtest/gtest.h>

#include <string>

using testsupport::TempDir;

namespace {

// The good test plug-in, which supports every path holding ".plug", in a
// plug-in directory of the test's own.
class ImageTimes : public ::testing::Test {
protected:
    // The module must be in place and the directory set before a lookup, because the registry
    // scans once and then keeps its result. Unloading last makes it forget any earlier scan.
    void SetUp() override {
        kwGlobalMessages.clear();
        std::string plugins = dir.file("plugins");
        mkdir(plugins.c_str(), 0700);
        testsupport::writeFile(plugins + "/good.so",
                               testsupport::readFile(std::string(TEST_PLUGIN_MODULES) + "/good.so"));
        KwSetAppPluginDir(plugins.c_str());
        KwImageReaderPluginRegistry::instance()->unloadAll();
    }
    void TearDown() override {
        KwImageReaderPluginRegistry::instance()->unloadAll();
        KwResetAppPluginDir();
        kwGlobalMessages.clear();
    }

    // Sets access and modification time to a fixed past second, so a result equal to it cannot
    // come from the clock at the time of writing.
    std::string fileOfTime(const std::string& name, long seconds) {
        std::string path = dir.file(name);
        testsupport::writeFile(path, "1 1");
        struct utimbuf times = {seconds, seconds};
        EXPECT_EQ(utime(path.c_str(), &times), 0);
        return path;
    }

    TempDir dir;
};

// The first name lacks .plug, so its time comes from the file itself; the second goes through the
// plug-in. Different seconds keep the two rows from passing on one shared value.
TEST_F(ImageTimes, FromThePluginOrTheFile) {
    const struct {
        const char* name;
        long seconds;
    } cases[] = {{"photo.jpg", 1000000000}, {"photo.plug", 1234567890}};
    for (const auto& c : cases) {
        EXPECT_EQ(KwImageTimestamp(fileOfTime(c.name, c.seconds).c_str()), c.seconds) << c.name;
    }
    EXPECT_FALSE(kwGlobalMessages.hasMessages());
}

// Zero stands for no time. Without a plug-in to complain, nothing is printed either.
TEST_F(ImageTimes, MissingFileHasNoTime) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(KwImageTimestamp(dir.file("missing.jpg").c_str()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(kwGlobalMessages.hasMessages());
}

TEST_F(ImageTimes, PluginFailureIsPrinted) {
    // An entry made beforehand shows that just the plug-in's error is taken off the chain.
    kwGlobalMessages.addWarning(KwStr("already there"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(KwImageTimestamp(dir.file("missing.plug").c_str()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "\n\nERROR: test plug-in: no time\n\n");
    ASSERT_TRUE(kwGlobalMessages.hasMessages());
    EXPECT_EQ(std::string(kwGlobalMessages.newest()->text().cStr()), "already there");
    // With no older entry, the warning is alone: the printed error was removed and the caller's
    // own message was neither printed nor lost.
    EXPECT_FALSE(kwGlobalMessages.newest()->hasOlder());
}

}  // namespace
