// File-to-file copies: the bytes of the range asked for, by each way of
// copying, from an offset or from where the source stands.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "TestSupport.h"
#include "qt_io.h"

namespace {

// Copies ranges between two plain descriptors with quicktime_copy_descriptor, compares the target
// with the source byte for byte, and checks how the way of copying is chosen. The source bytes
// come from this helper: the steps of 13 pass through all 251 values before they repeat, and i /
// 4093 shifts that cycle by one every 4093 bytes, so a piece from a wrong place is likely to
// differ. Byte 4096 is 37, for example, while byte 0 is 0. The tests that copy start from a zeroed
// io record and release its copy buffer themselves.
std::string pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; i++) bytes[i] = static_cast<char>((i * 13 + i / 4093) % 251);
    return bytes;
}

// The lengths below are built from the buffer's size, so they still cross the ends of pieces when
// that size changes.
const int64_t kBuffer = quicktime_copy_buffer_size;

}  // namespace

TEST(FileCopy, TheRangeAskedForFromAnOffsetOrFromWhereTheSourceStands) {
    const std::string source = pattern(static_cast<size_t>(3 * kBuffer));
    const struct {
        const char* name;
        int64_t stands, offset, length, copied;  // offset -1: from where it stands
    } cases[] = {
        {"from where it stands", 100, -1, kBuffer + 7, kBuffer + 7},
        {"from where it stands, three pieces", 100, -1, quicktime_copy_first_piece + kBuffer + 1,
         quicktime_copy_first_piece + kBuffer + 1},
        {"from an offset, wherever it stands", 100, 5000, 2 * kBuffer + 3, 2 * kBuffer + 3},
        {"from an offset up to the end", 0, kBuffer * 2 + 11, kBuffer, kBuffer - 11},
        {"from the end", 0, 3 * kBuffer, 10, 0},
        {"nothing", 0, 9, 0, 0},
    };
    const int32_t ways[] = {quicktime_copy_through_buffer, quicktime_copy_in_kernel};
    testsupport::TempDir dir;
    testsupport::writeFile(dir.file("source"), source);
    for (int32_t way : ways) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (way == quicktime_copy_in_kernel ? ", in the kernel" : ""));
            int from = open(dir.file("source").c_str(), O_RDONLY);
            int to = open(dir.file("target").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ASSERT_GE(from, 0);
            ASSERT_GE(to, 0);
            ASSERT_EQ(lseek(from, c.stands, SEEK_SET), c.stands);
            // With four bytes already in the target, a copy that wrote at offset 0 instead of at
            // the target's position would destroy them.
            ASSERT_EQ(write(to, "head", 4), 4);
            quicktime_io_state io = {};
            io.copy_way = way;
            EXPECT_EQ(quicktime_copy_descriptor(&io, from, c.offset, to, c.length), c.copied);
            quicktime_release_copy_buffer(&io);
            // Copying from an offset leaves the source where it stood.
            int64_t start = c.offset < 0 ? c.stands : c.offset;
            // A negative offset moves the source by the bytes copied: in the first case from 100
            // to 100 + kBuffer + 7.
            EXPECT_EQ(lseek(from, 0, SEEK_CUR), c.offset < 0 ? c.stands + c.copied : c.stands);
            close(from);
            close(to);
            // The comparison inside EXPECT_TRUE keeps a failure from printing both contents, which
            // can be buffers long.
            EXPECT_TRUE(testsupport::readFile(dir.file("target")) ==
                        "head" + source.substr(static_cast<size_t>(start), static_cast<size_t>(c.copied)));
        }
    }
}

// A file system type held in a signed 32-bit field turns negative when widened: 0xFF534D42 becomes
// -11317950. Both forms have to be recognised.
TEST(FileCopy, CopiesInTheKernelOnlyWhereTheServerCopies) {
    const struct {
        const char* name;
        int64_t type;
        int copiesItself;
    } cases[] = {
        {"NFS", 0x6969, 1},
        {"SMB2", 0xFE534D42, 1},
        {"CIFS", 0xFF534D42, 1},
        {"CIFS sign-extended", static_cast<int64_t>(static_cast<int32_t>(0xFF534D42)), 1},
        {"ext4", 0xEF53, 0},
        {"tmpfs", 0x01021994, 0},
        {"btrfs", 0x9123683E, 0},
        {"XFS", 0x58465342, 0},
        {"overlay", 0x794C7630, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(quicktime_file_system_copies_itself(c.type), c.copiesItself) << c.name;
}

// A movie on a local file system copies through the buffer, which is made
// once, at the first copy.
TEST(FileCopy, WayIsChosenByTheTargetsFileSystem) {
    // The way expected below holds only while the temporary directory is on a file system that
    // does not copy by itself.
    testsupport::TempDir dir;
    testsupport::writeFile(dir.file("source"), pattern(100));
    int from = open(dir.file("source").c_str(), O_RDONLY);
    int to = open(dir.file("target").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    quicktime_io_state io = {};
    EXPECT_EQ(quicktime_copy_descriptor(&io, from, 0, to, 100), 100);
    EXPECT_EQ(io.copy_way, quicktime_copy_through_buffer);
    unsigned char* buffer = io.copy_buffer;
    EXPECT_NE(buffer, nullptr);
    EXPECT_EQ(quicktime_copy_descriptor(&io, from, 0, to, 100), 100);
    EXPECT_EQ(io.copy_buffer, buffer);
    quicktime_release_copy_buffer(&io);
    close(from);
    close(to);
}
