/*
 * Drives a byte buffer made of two raw pointers, begin and end, through growing, loading and
 * saving. Load and save are judged by the buffer, by the file written and by the process-wide
 * message list, so the fixture empties that list around each case. The fixture also frees the
 * array behind begin, whichever call left it there. Bytes go in through fill() and come out as a
 * string through contents().
 */
#include <Kw/bytebuffer>

#include <Kw/messages>

#include "TestSupport.h"
#include "Unprivileged.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

using testsupport::TempDir;

namespace {

// Goes from the newest message to older ones, so the general "Unable to open" text at the front of
// an expected list was added after the cause that follows it.
std::vector<std::string> messageTexts() {
    std::vector<std::string> out;
    for (const KwMessage* m = kwGlobalMessages.newest(); m; m = m->older()) out.push_back(m->text().cStr());
    return out;
}

class KwByteBufferTest : public ::testing::Test {
protected:
    void SetUp() override { kwGlobalMessages.clear(); }
    void TearDown() override {
        kwGlobalMessages.clear();
        delete[] buffer.begin;
    }

    // The array is exactly as long as the bytes, with no terminator; the length lives only in the
    // distance from begin to end.
    void fill(const std::string& bytes) {
        delete[] buffer.begin;
        buffer.begin = new char[bytes.size()];
        buffer.end = buffer.begin + bytes.size();
        std::memcpy(buffer.begin, bytes.data(), bytes.size());
    }
    std::string contents() const { return std::string(buffer.begin, buffer.end - buffer.begin); }

    KwByteBuffer buffer = {nullptr, nullptr};
    TempDir dir;
};

}  // namespace

// The new size is the cursor's offset plus the bytes asked for, not the old size plus them: 40 +
// 10 turns 100 bytes into 50. The cursor is passed by address because the array moves, and it must
// keep its offset in the new one.
TEST_F(KwByteBufferTest, GrowKeepsTheBytesBeforeTheCursor) {
    char* cursor = buffer.begin;
    buffer.grow(&cursor, 10);
    EXPECT_EQ(10, buffer.end - buffer.begin);
    EXPECT_EQ(buffer.begin, cursor);

    std::string hundred;
    for (int i = 0; i < 100; ++i) hundred += static_cast<char>(i);
    fill(hundred);
    cursor = buffer.begin + 40;
    buffer.grow(&cursor, 10);
    EXPECT_EQ(50, buffer.end - buffer.begin);
    EXPECT_EQ(buffer.begin + 40, cursor);
    EXPECT_EQ(hundred.substr(0, 40), contents().substr(0, 40));

    char* old = buffer.begin;
    std::string kept = contents();
    cursor = buffer.end;
    buffer.grow(&cursor, 0);
    EXPECT_NE(old, buffer.begin);  // a fresh copy of the same size
    EXPECT_EQ(kept, contents());
    EXPECT_EQ(buffer.end, cursor);
}

TEST_F(KwByteBufferTest, LoadAndSaveRoundTrip) {
    // The explicit length keeps the zero byte after "abc" and what follows it; a plain C string
    // would end there.
    std::string bytes("abc\0def\n\xff", 9);
    testsupport::writeFile(dir.file("in.bin"), bytes);
    buffer.load(dir.file("in.bin").c_str());
    EXPECT_EQ(bytes, contents());
    buffer.save(dir.file("out.bin").c_str());
    EXPECT_EQ(bytes, testsupport::readFile(dir.file("out.bin")));
    EXPECT_FALSE(kwGlobalMessages.hasMessages());
}

TEST_F(KwByteBufferTest, EmptyFilesAndBuffers) {
    testsupport::writeFile(dir.file("empty"), "");
    fill("old");
    buffer.load(dir.file("empty").c_str());
    EXPECT_EQ(buffer.begin, buffer.end);

    testsupport::writeFile(dir.file("full"), "something");
    buffer.save(dir.file("full").c_str());  // an empty buffer truncates the file
    EXPECT_EQ("", testsupport::readFile(dir.file("full")));
    EXPECT_FALSE(kwGlobalMessages.hasMessages());
}

TEST_F(KwByteBufferTest, LoadOfMissingFileLeavesTheBuffer) {
    fill("kept");
    std::string path = dir.file("missing");
    buffer.load(path.c_str());
    EXPECT_EQ("kept", contents());
    EXPECT_EQ((std::vector<std::string>{"Unable to open \"" + path + "\".", "File does not exist."}), messageTexts());
}

TEST_F(KwByteBufferTest, LoadReadsFilesWithoutAUsableSize) {
    // /proc files report size 0 but have contents.
    std::string expected = testsupport::readFile("/proc/self/cmdline");
    buffer.load("/proc/self/cmdline");
    EXPECT_FALSE(kwGlobalMessages.hasMessages());
    EXPECT_EQ(expected, contents());
}

// The 300000 bytes exceed a pipe's usual 64 KiB capacity, so the writer has to run beside the
// load.
TEST_F(KwByteBufferTest, LoadReadsAPipeToItsEnd) {
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    std::string bytes;
    for (int i = 0; i < 300000; ++i) bytes += static_cast<char>('a' + i % 26);
    pid_t writer = fork();
    if (writer == 0) {
        close(fds[0]);
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = write(fds[1], bytes.data() + done, bytes.size() - done);
            if (n <= 0) _exit(1);
            done += n;
        }
        _exit(0);
    }
    // Load sees the end of the pipe only when no write end is left open, this process's own
    // included.
    close(fds[1]);
    buffer.load(("/proc/self/fd/" + std::to_string(fds[0])).c_str());
    // Closed before the wait, so that a writer whose bytes were not all read fails instead of
    // blocking for good.
    close(fds[0]);
    int status = 0;
    waitpid(writer, &status, 0);
    EXPECT_FALSE(kwGlobalMessages.hasMessages());
    EXPECT_EQ(bytes.size(), contents().size());
    EXPECT_EQ(bytes, contents());
}

TEST_F(KwByteBufferTest, LoadRefusesTwoGigabytes) {
    std::string path = dir.file("huge");
    testsupport::writeFile(path, "");
    // 0x80000000 is 2147483648, one more than a signed 32-bit integer can hold.
    ASSERT_EQ(0, truncate(path.c_str(), 0x80000000L));  // sparse: no disk space used
    fill("kept");
    buffer.load(path.c_str());
    EXPECT_EQ("kept", contents());
    EXPECT_EQ((std::vector<std::string>{"Unable to read \"" + path + "\".", "File is 2 GiB or larger."}),
              messageTexts());
}

// As `nobody`, who could not replace or remove the device should the save
// ever try.
TEST_F(KwByteBufferTest, FailedWriteIsReported) {
    fill("data that does not fit");
    testsupport::expectInUnprivilegedChild([&] {
        buffer.save("/dev/full");
        EXPECT_EQ((std::vector<std::string>{"Unable to write \"/dev/full\".", "Error writing file."}), messageTexts());
    });
}

TEST_F(KwByteBufferTest, SaveIntoMissingDirectoryWritesNothing) {
    fill("x");
    std::string path = dir.file("no/such/file");
    buffer.save(path.c_str());
    EXPECT_TRUE(kwGlobalMessages.hasError());
    EXPECT_EQ("File \"" + path + "\" is unwritable.", messageTexts()[0]);
    EXPECT_FALSE(testsupport::fileExists(path));
}
