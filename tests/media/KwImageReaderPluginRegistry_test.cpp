/*
 * Checks how image reader plug-ins are found, loaded, asked and released, using small test modules
 * copied into a temporary plug-in directory. A test installs a module under some file name, writes
 * an image file whose text tells the module what to report, and then goes through the registry,
 * the loader or the general image readers. Results are judged by three traces: the message chain,
 * the log of init and release calls, and the module's own count of open images. The registry is
 * one instance for the process, so the fixture unloads it around each test.
 */
#include "KwImageReaderPluginRegistry.h"
#include "KwReadImage.h"

#include <Kw/appdirs>
#include <Kw/messages>

#include "TestSupport.h"
#include "Unprivileged.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using testsupport::TempDir;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// The modules are built beforehand in the directory that the build passes in as
// TEST_PLUGIN_MODULES.
std::string module(const std::string& variant) {
    return std::string(TEST_PLUGIN_MODULES) + "/" + variant + ".so";
}

// A copy of one chain entry that can be compared with == and outlives the chain.
struct Message {
    bool warning;
    std::string text;
    bool operator==(const Message& o) const { return warning == o.warning && text == o.text; }
};

// The test framework prints values through this operator, so a failed comparison shows severity
// and text instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Message& m) {
    return out << (m.warning ? "warning " : "error ") << '"' << m.text << '"';
}

// Newest first.
std::vector<Message> messages(KwMessageChain& chain) {
    std::vector<Message> out;
    for (KwMessage* m = chain.newest(); m; m = m->older()) {
        out.push_back({m->isWarning(), m->text().isNull() ? "(null)" : m->text().cStr()});
    }
    return out;
}

// Points the registry at a fresh plug-in directory and a log for the test
// plug-ins' init and release calls; puts everything back afterwards.
class PluginDir : public ::testing::Test {
protected:
    // The log variable is set before a module can run its init. The registry is unloaded after the
    // directory changes, so the next lookup scans the new directory and keeps no plug-in of an
    // earlier test.
    void SetUp() override {
        kwGlobalMessages.clear();
        setenv("TEST_PLUGIN_LOG", log().c_str(), 1);
        mkdir(plugins().c_str(), 0700);
        mkdir(images().c_str(), 0700);
        KwSetAppPluginDir(plugins().c_str());
        registry()->unloadAll();
    }
    // Unloading comes first because release calls write to the log named by the environment
    // variable, and the temporary directory still exists at this point.
    void TearDown() override {
        registry()->unloadAll();
        KwResetAppPluginDir();
        unsetenv("TEST_PLUGIN_LOG");
        kwGlobalMessages.clear();
    }

    KwImageReaderPluginRegistry* registry() { return KwImageReaderPluginRegistry::instance(); }
    std::string plugins() { return temp.file("plugins"); }
    std::string images() { return temp.file("images"); }
    std::string log() { return temp.file("log"); }
    // A log that was not created counts as no calls, so tests can compare with an empty string
    // when no init ran.
    std::string loggedCalls() { return testsupport::fileExists(log()) ? readFile(log()) : ""; }

    // Copies the module, so one variant can appear under several names and a test may change the
    // copy's mode without touching the built file. The returned path is the one expected in
    // messages.
    std::string install(const std::string& variant, const std::string& name) {
        std::string path = plugins() + "/" + name;
        writeFile(path, readFile(module(variant)));
        return path;
    }
    // For the test modules the contents begin with width and height: "3 2" is an image of 3
    // columns and 2 rows.
    std::string image(const std::string& name, const std::string& contents) {
        std::string path = images() + "/" + name;
        writeFile(path, contents);
        return path;
    }

    TempDir temp;
};

// Loads each broken variant directly, without the registry. A module lacking the init function is
// passed over silently, while the others leave an error with the detail and, newer than it, a
// warning naming the file. The expected logs also show how far loading got: a missing release
// function is noticed before init runs, and no release call follows in the rows where init did
// run.
TEST_F(PluginDir, LoadFailuresAreWarningPairs) {
    struct Case {
        const char* variant;
        const char* detail;  // null: skipped without a message
        const char* calls;   // init and release as logged
    } cases[] = {
        {"no_init", nullptr, ""},
        {"no_release",
         "Plugin does not contain the function: vorsk_release_image_reader_plugin.", ""},
        {"init_fails", "Failure status received from vorsk_init_image_reader_plugin.",
         "init init_fails\n"},
        {"no_error_message",
         "Plugin does not contain the function: vorsk_image_reader_get_error_message.",
         "init no_error_message\n"},
    };
    for (const Case& c : cases) {
        std::string path = install(c.variant, std::string(c.variant) + ".so");
        KwMessageChain chain;
        EXPECT_EQ(KwImageReaderPlugin::load(path.c_str(), &chain), nullptr) << c.variant;
        std::vector<Message> expected;
        if (c.detail) {
            expected = {{true, "Error loading image reading plugin: " + path}, {false, c.detail}};
        }
        EXPECT_EQ(messages(chain), expected) << c.variant;
        EXPECT_EQ(loggedCalls(), c.calls) << c.variant;
        // The log is appended to across calls, so it is removed to let the next row compare with
        // its own calls alone.
        std::remove(log().c_str());
    }
}

TEST_F(PluginDir, UnreadablePluginIsReported) {
    std::string path = install("good", "good.so");
    // Permission bits do not stop root from reading, so the load runs in a child without
    // privileges. The directory is handed over first because changing a file's mode takes its
    // owner.
    testsupport::giveToUnprivilegedUser(temp.path());
    testsupport::expectInUnprivilegedChild([&] {
        ASSERT_EQ(chmod(path.c_str(), 0), 0);
        KwMessageChain chain;
        EXPECT_EQ(KwImageReaderPlugin::load(path.c_str(), &chain), nullptr);
        EXPECT_EQ(messages(chain), (std::vector<Message>{{true, "Error loading plugin: " + path},
                                                         {false, "No read permission."}}));
    });
}

TEST_F(PluginDir, FailedLoadLeavesAnOlderErrorAnError) {
    install("good", "good.so");
    KwMessageChain chain;
    // The caller's chain already holds an error. The check must neither add to it nor turn that
    // entry into a warning.
    chain.addError("older");
    bool readable = false;
    registry()->checkReadAccess(image("x.plug", "1 1").c_str(), &readable, &chain);
    EXPECT_TRUE(readable);
    EXPECT_EQ(messages(chain), (std::vector<Message>{{false, "older"}}));
}

// Each entry misses a different condition: a suffix after .so, no dot before so, a directory, a
// file that is no shared object, and a module without the init function. The first two are copies
// of a working module, so loading either would show up in the log. None of the five may leave a
// message.
TEST_F(PluginDir, OnlyLoadableSharedObjectsNamedSoAreLoaded) {
    install("good", "good.so.1");
    install("good", "good_so");
    mkdir((plugins() + "/dir.so").c_str(), 0700);
    writeFile(plugins() + "/junk.so", "not a shared object");
    install("no_init", "other.so");
    KwMessageChain chain;
    // Starts as true so that the check below proves the call wrote false.
    bool readable = true;
    EXPECT_FALSE(registry()->checkReadAccess(image("x.plug", "1 1").c_str(), &readable, &chain));
    EXPECT_FALSE(readable);
    EXPECT_FALSE(chain.hasMessages());
    EXPECT_EQ(loggedCalls(), "");
}

TEST_F(PluginDir, EmptyPluginDirectoryLoadsNothing) {
    // A working module lies in the fixture's directory, so the empty log shows that this directory
    // was no longer searched once the setting changed.
    install("good", "good.so");
    KwSetAppPluginDir("");
    registry()->unloadAll();
    KwMessageChain chain;
    EXPECT_EQ(registry()->openImage(image("x.plug", "1 1").c_str(), &chain).plugin, nullptr);
    EXPECT_FALSE(chain.hasMessages());
    EXPECT_EQ(loggedCalls(), "");
}

TEST_F(PluginDir, ScansOnceAndReleasesOnUnload) {
    install("good", "good.so");
    KwMessageChain chain;
    std::string path = image("x.plug", "2 1");
    ASSERT_NE(registry()->openImage(path.c_str(), &chain).plugin, nullptr);
    install("good", "late.so");  // not seen: the directory was scanned
    long time = 0;
    // This second request goes through the registry after late.so has appeared. A new scan would
    // load that copy too and add another init line, but the log must hold exactly one init and one
    // release.
    EXPECT_TRUE(registry()->imageTimestamp(path.c_str(), &time, &chain));
    EXPECT_GT(time, 0);
    registry()->unloadAll();
    EXPECT_EQ(loggedCalls(), "init good\nrelease good\n");
    EXPECT_FALSE(chain.hasMessages());
}

// Asks the loaded module how many images it holds open. RTLD_NOLOAD yields a handle only if the
// library is already in the process, so -1 means not loaded and 0 means loaded with nothing open.
// The dlclose gives back the reference that this dlopen added, leaving the registry's own in
// place.
int openImagesOf(const std::string& pluginPath) {
    void* library = dlopen(pluginPath.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!library) return -1;
    int open = reinterpret_cast<int (*)()>(dlsym(library, "test_plugin_open_images"))();
    dlclose(library);
    return open;
}

TEST_F(PluginDir, ReadsPixelsSizeAndAccess) {
    std::string plugin = install("good", "good.so");
    // The name holds .plug but ends in .tif, which shows that the plug-in is asked before the
    // ending decides on another reader.
    std::string path = image("frame.plug.tif", "3 2");
    int width = 0, height = 0;
    uint32_t* pixels = KwReadImage(path.c_str(), &width, &height);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 2);
    EXPECT_EQ(pixels[0], 0xA0B0C000u);
    // The low byte carries the pixel's index, so 5 is the last of 3 x 2 = 6 pixels and the whole
    // buffer was filled.
    EXPECT_EQ(pixels[5], 0xA0B0C005u);
    delete[] pixels;

    // Cleared so that the size call cannot pass on values left by the full read.
    width = height = 0;
    KwReadImageSize(path.c_str(), &width, &height);
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 2);
    EXPECT_EQ(openImagesOf(plugin), 0);
    EXPECT_FALSE(kwGlobalMessages.hasMessages());
}

// One image fails when opened and the other only when its pixels are filled, after its size was
// already known. In both cases the plug-in's text is the sole message, and the caller's width
// keeps its -1.
TEST_F(PluginDir, FailuresGiveThePluginText) {
    install("good", "good.so");
    struct Case {
        const char* name;
        const char* contents;
        const char* text;
    } cases[] = {
        {"bad.plug.png", "not numbers", "test plug-in: not a test image"},
        {"fill.plug", "2 2 fillfail", "test plug-in: fill failed"},
    };
    for (const Case& c : cases) {
        int width = -1, height = -1;
        EXPECT_EQ(KwReadImage(image(c.name, c.contents).c_str(), &width, &height), nullptr);
        EXPECT_EQ(messages(kwGlobalMessages), (std::vector<Message>{{false, c.text}})) << c.name;
        EXPECT_EQ(width, -1);
        kwGlobalMessages.clear();
    }
}

// The module opens the image but cannot tell its width. Reading the pixels and reading the size
// each add one error, and each must close the image it opened, or the count at the end would not
// be 0.
TEST_F(PluginDir, SizeFailureClosesTheHandle) {
    std::string plugin = install("zero_width", "zero.so");
    std::string path = image("x.plug", "2 2");
    int width = -1, height = -1;
    EXPECT_EQ(KwReadPluginImage(path.c_str(), &width, &height), nullptr);
    KwReadImageSize(path.c_str(), &width, &height);
    EXPECT_EQ(width, -1);
    EXPECT_EQ(messages(kwGlobalMessages),
              (std::vector<Message>{{false, "test plug-in: width unknown"},
                                    {false, "test plug-in: width unknown"}}));
    EXPECT_EQ(openImagesOf(plugin), 0);
}

TEST_F(PluginDir, NullErrorTextBecomesEmpty) {
    install("null_error", "null.so");
    int width = 0, height = 0;
    EXPECT_EQ(KwReadPluginImage(image("x.plug", "junk").c_str(), &width, &height), nullptr);
    // The helper shows a null text as "(null)", so the empty string here means the message got a
    // real, empty text.
    EXPECT_EQ(messages(kwGlobalMessages), (std::vector<Message>{{false, ""}}));
}

TEST_F(PluginDir, AccessVerdictComesFromThePlugin) {
    install("good", "good.so");
    std::string missing = images() + "/missing.plug";
    KwMessageChain chain;
    EXPECT_FALSE(KwCheckImageReadable(missing.c_str(), &chain));
    // The message naming the file is newer than the plug-in's own reason, which stays beneath it
    // as the cause.
    EXPECT_EQ(messages(chain),
              (std::vector<Message>{{false, "Unable to open \"" + missing + "\"."},
                                    {false, "test plug-in: no access"}}));
}

// Plays an allocator that has run out of memory.
uint32_t* noBuffer(int, void*) { return nullptr; }

// Counts requests and keeps the buffer in its own vector, so the storage lives as long as this
// object and the reader's caller has nothing to delete. The user pointer carries the object into
// the static function.
struct CountingAllocator {
    int calls = 0;
    std::vector<uint32_t> storage;
    static uint32_t* allocate(int count, void* user) {
        auto* self = static_cast<CountingAllocator*>(user);
        ++self->calls;
        self->storage.assign(count, 0);
        return self->storage.data();
    }
};

// With a null buffer the reader must stop before the plug-in writes through it. For the huge image
// the product is 2^32, more than the allocator's int count can hold, so the size has to be refused
// before the allocator is called. Both paths must still close the image and leave the width alone.
TEST_F(PluginDir, PixelBufferIsCheckedBeforeTheFill) {
    std::string plugin = install("good", "good.so");
    int width = -1, height = -1;
    std::string small = image("small.plug", "2 2");
    EXPECT_EQ(KwReadPluginImage(small.c_str(), &width, &height, noBuffer, nullptr), nullptr);
    EXPECT_EQ(messages(kwGlobalMessages),
              (std::vector<Message>{{false, "No memory for the pixels of \"" + small + "\"."}}));
    kwGlobalMessages.clear();

    CountingAllocator allocator;
    std::string huge = image("huge.plug", "65536 65536");
    EXPECT_EQ(KwReadPluginImage(huge.c_str(), &width, &height, CountingAllocator::allocate,
                                &allocator),
              nullptr);
    EXPECT_EQ(allocator.calls, 0);
    EXPECT_EQ(messages(kwGlobalMessages),
              (std::vector<Message>{
                  {false, "Image \"" + huge + "\" of 65536 x 65536 pixels is too large."}}));
    EXPECT_EQ(width, -1);
    EXPECT_EQ(openImagesOf(plugin), 0);
}

}  // namespace
