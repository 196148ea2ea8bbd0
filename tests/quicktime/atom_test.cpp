// Atom headers: the three forms read, begin/end patching, bounds of children.
#include <gtest/gtest.h>

#include "QtTestFile.h"

using qttest::hex;
using qttest::QtTestFile;

namespace {

// Checks how atom headers are read and written, and how child atoms are kept inside their parent.
// Test bytes go into a QtTestFile, a read or begin call fills a header record, and the record, the
// return code and the file position are compared with fixed values. The calls work from the shared
// file position, so a test seeks first when its atom is not at offset 0. Reading or beginning an
// atom returns 0 on success and 1 on failure, the reverse of quicktime_stream_write, which returns
// 1 when it has written.
struct HeaderCase {
    const char* name;
    std::string bytes;
    int result;
    const char* type;
    int64_t start, size, end;
};

TEST(AtomHeader, ReadsEveryForm)
{
    // A result of 1 does not mean the fields are unset: a type holding a digit or 0xA9 fails, yet
    // type, size and end are still filled in. For the 64-bit form a size under 8 comes out as 8,
    // so 3 and -1 both give 8 while 15 stays 15. The 32-bit form keeps its small size, so 7 stays
    // 7. The "wide" placeholder moves start to 8, which makes end 8 + 100 = 108.
    const HeaderCase cases[] = {
        {"32-bit", hex("00 00 00 10") + "moov" + std::string(8, 0), 0, "moov", 0, 16, 16},
        {"64-bit", hex("00 00 00 01") + "mdat" + hex("00 00 00 01 00 00 00 00"), 0, "mdat", 0,
         4294967296LL, 4294967296LL},
        // size 8 placeholder, then the real header at offset 8
        {"wide", hex("00 00 00 08") + "wide" + hex("00 00 00 64") + "mdat", 0, "mdat", 8, 100, 108},
        {"type with a digit", hex("00 00 00 10") + "co64", 1, "co64", 0, 16, 16},
        {"type with 0xA9", hex("00 00 00 0C") + hex("A9") + "inf", 1, "\xA9inf", 0, 12, 12},
        // sizes below the header are malformed
        {"size 0", hex("00 00 00 00") + "free", 1, "free", 0, 0, 0},
        {"size 7", hex("00 00 00 07") + "free", 1, "free", 0, 7, 7},
        {"64-bit size 3", hex("00 00 00 01") + "mdat" + hex("00 00 00 00 00 00 00 03"), 1, "mdat", 0, 8, 8},
        {"64-bit size 15", hex("00 00 00 01") + "mdat" + hex("00 00 00 00 00 00 00 0F"), 1, "mdat", 0, 15, 15},
        {"64-bit size negative", hex("00 00 00 01") + "mdat" + hex("FF FF FF FF FF FF FF FF"), 1, "mdat", 0, 8, 8},
        {"64-bit size at the limit", hex("00 00 00 01") + "mdat" + hex("7F FF FF FF FF FF FF FF"), 0, "mdat", 0,
         INT64_MAX, INT64_MAX},
    };
    for (const auto& c : cases) {
        QtTestFile movie(c.bytes);
        quicktime_atom_header header{};
        EXPECT_EQ(quicktime_atom_read(movie.file(), &header), c.result) << c.name;
        // The type is four raw bytes with no terminator, so its length has to be given.
        EXPECT_EQ(std::string(header.type, 4), c.type) << c.name;
        EXPECT_EQ(header.start, c.start) << c.name;
        EXPECT_EQ(header.size, c.size) << c.name;
        EXPECT_EQ(header.end, c.end) << c.name;
    }
}

TEST(AtomHeader, CutShortHeaderFails)
{
    // The cuts fall at four points: before any byte, inside the first eight bytes, inside the
    // 64-bit size, and inside the real header that follows a "wide" placeholder. The last two
    // inputs are both 10 bytes long, so the length in a failure message does not tell them apart.
    for (const std::string& bytes : {std::string(), hex("00 00 00"), hex("00 00 00 01") + "mdat" + hex("00 00"),
                                     hex("00 00 00 08") + "wide" + hex("00 00")}) {
        QtTestFile movie(bytes);
        quicktime_atom_header header{};
        EXPECT_EQ(quicktime_atom_read(movie.file(), &header), 1) << bytes.size();
    }
}

TEST(AtomHeader, OffsetFromTheStartOfAHeaderAtAnyOffset)
{
    // The atom starts at 20 and is 12 bytes long, so it ends at 32. Reading consumes just the 8
    // header bytes, which leaves the position at 28, the first byte of the body.
    QtTestFile movie(std::string(20, 0) + hex("00 00 00 0C") + "free" + std::string(4, 0));
    quicktime_seek_to(movie.file(), 20);
    quicktime_atom_header header{};
    ASSERT_EQ(quicktime_atom_read(movie.file(), &header), 0);
    EXPECT_EQ(header.start, 20);
    EXPECT_EQ(header.end, 32);
    EXPECT_EQ(quicktime_tell(movie.file()), 28);
}

TEST(AtomHeader, TypeTestComparesRawBytes)
{
    quicktime_atom_header header{};
    // 0xA9 is negative where char is signed, so the comparison has to work on the bytes as they
    // are.
    memcpy(header.type, "\xA9inf", 4);
    EXPECT_TRUE(quicktime_atom_type_is(&header, "\xA9inf"));
    EXPECT_FALSE(quicktime_atom_type_is(&header, "\xA9nam"));

    char type[4];
    // The first four bytes are the big-endian size and the last four the type, the same layout as
    // a 32-bit header in a file.
    const unsigned char letters[8] = {0, 0, 0, 8, 'f', 'r', 'e', 'e'};
    EXPECT_EQ(quicktime_type_from_bytes(letters, type), 0);
    EXPECT_EQ(quicktime_size_from_bytes(letters), 8);
}

TEST(AtomHeader, ClearKeepsStartSizeAndForm)
{
    // The values go in by position: start 5, end 10, size 5, 64-bit form 1, then the type.
    // Clearing zeroes the end and the type and leaves the other three alone.
    quicktime_atom_header header{5, 10, 5, 1, {'a', 'b', 'c', 'd'}};
    quicktime_atom_clear(&header);
    EXPECT_EQ(header.start, 5);
    EXPECT_EQ(header.size, 5);
    EXPECT_EQ(header.use64, 1);
    EXPECT_EQ(header.end, 0);
    EXPECT_EQ(std::string(header.type, 4), std::string(4, 0));
}

TEST(AtomWriting, EndPatchesTheSizeAndReturnsToTheEnd)
{
    QtTestFile movie;
    quicktime_atom_header atom{};
    ASSERT_EQ(quicktime_atom_begin(movie.file(), &atom, "mdat"), 0);
    std::string payload(992, 'p');
    ASSERT_EQ(quicktime_stream_write(movie.file(), payload.data(), 992), 1);
    // The size is unknown until the payload is written, so ending the atom goes back to the header
    // and fills it in: 8 + 992 = 1000, or 0x3E8. It must then return to the end, or the next write
    // would land on the payload.
    quicktime_atom_end(movie.file(), &atom);
    EXPECT_EQ(quicktime_tell(movie.file()), 1000);
    EXPECT_EQ(atom.end, 1000);
    EXPECT_EQ(movie.bytes(), hex("00 00 03 E8") + "mdat" + payload);
}

TEST(AtomWriting, SixtyFourBitForm)
{
    QtTestFile movie;
    quicktime_atom_header atom{};
    // In this form the 32-bit size field holds the marker 1 and the real size follows the type.
    // The header is therefore 16 bytes, and with the 4-byte value the atom is 20 bytes long.
    ASSERT_EQ(quicktime_atom_begin64(movie.file(), &atom, "mdat"), 0);
    quicktime_put_u32(movie.file(), 7);
    quicktime_atom_end(movie.file(), &atom);
    EXPECT_EQ(movie.bytes(), hex("00 00 00 01") + "mdat" +
                                 hex("00 00 00 00 00 00 00 14") +  // size 20
                                 hex("00 00 00 07"));
    // The position is at the end after writing, so it has to go back to 0 before the header can be
    // read.
    movie.rewind();
    quicktime_atom_header read{};
    EXPECT_EQ(quicktime_atom_read(movie.file(), &read), 0);
    EXPECT_EQ(read.end, 20);
}

TEST(AtomWriting, BeginReportsAFailedWrite)
{
    // The file is opened for reading, so the header cannot be written. The failure shows both in
    // the return code and in the counter kept with the file.
    QtTestFile movie("", "rb");
    quicktime_atom_header atom{};
    EXPECT_EQ(quicktime_atom_begin(movie.file(), &atom, "moov"), 1);
    EXPECT_GT(movie.io().write_failures, 0);
}

TEST(AtomSkipping, EmptyAtomAdvancesOneByte)
{
    QtTestFile movie(std::string(16, 0));
    quicktime_atom_header atom{};
    // Start and end are equal, so seeking to the end would leave a loop over atoms at the same
    // offset for ever. The skip goes to 5 instead of 4.
    atom.start = atom.end = 4;
    quicktime_atom_skip_to_end(movie.file(), &atom);
    EXPECT_EQ(quicktime_tell(movie.file()), 5);
}

TEST(AtomChildren, MustEndInsideTheirParentAndTheData)
{
    struct ChildCase {
        const char* name;
        std::string bytes;
        int64_t parent_end;
        int result;
    };
    // A child has to pass two bounds. With parent end 12 a 16-byte child is too long, and with
    // parent end 1000 a 32-byte child fits the parent but not the 16 bytes of data. Unlike a plain
    // header read, reading a child accepts "co64".
    const ChildCase cases[] = {
        {"inside", hex("00 00 00 10") + "stco" + std::string(8, 0), 16, 0},
        {"digits are fine for children", hex("00 00 00 10") + "co64" + std::string(8, 0), 16, 0},
        {"past the parent", hex("00 00 00 10") + "stco" + std::string(8, 0), 12, 1},
        {"past the data", hex("00 00 00 20") + "stco" + std::string(8, 0), 1000, 1},
        {"below its header", hex("00 00 00 04") + "stco" + std::string(8, 0), 16, 1},
        {"cut short", hex("00 00 00"), 16, 1},
    };
    for (const auto& c : cases) {
        QtTestFile movie(c.bytes);
        quicktime_atom_header parent{};
        // The end is the one parent field set here; the child is read at the current position,
        // offset 0.
        parent.end = c.parent_end;
        quicktime_atom_header child{};
        EXPECT_EQ(quicktime_atom_read_child(movie.file(), &child, &parent), c.result) << c.name;
    }
}

// Writers pad lists of children with zeros: a remainder too short for a
// header ends the list, while a header that does not fit fails it.
TEST(AtomChildren, ListEndsAtARemainderShorterThanAHeader)
{
    const std::string child = hex("00 00 00 0C") + "free" + "abcd";
    const struct {
        const char* name;
        std::string tail;
        int result;
        int children;
    } cases[] = {
        {"no remainder", "", 0, 2},
        {"4 zero bytes", std::string(4, 0), 0, 2},
        {"7 bytes", std::string(7, 'x'), 0, 2},
        {"a header of size 0", std::string(8, 0), 1, 2},
        {"a child past its parent", hex("00 00 00 10") + "free", 1, 2},
    };
    for (const auto& c : cases) {
        std::string list = child + child + c.tail;
        // The parent's own size can stay 0 because its header is never read: the test seeks past
        // it and sets the end by hand.
        QtTestFile movie(hex("00 00 00 00") + "udta" + list);
        quicktime_atom_header parent{};
        parent.end = static_cast<int64_t>(8 + list.size());
        quicktime_seek_to(movie.file(), 8);
        int children = 0;
        // The callback returns 0 to go on and does not read the child's 4-byte body, so moving on
        // to the next child is left to quicktime_parse_children. Children before a bad header are
        // still handed over, which is why the failing cases also count 2.
        auto count = [](quicktime_movie_file*, void* record, const quicktime_atom_header*) {
            ++*static_cast<int*>(record);
            return 0;
        };
        EXPECT_EQ(quicktime_parse_children(movie.file(), &parent, &children, count), c.result) << c.name;
        EXPECT_EQ(children, c.children) << c.name;
    }
}

TEST(AtomChildren, EntriesFitWhatIsLeft)
{
    QtTestFile movie(std::string(24, 0));
    quicktime_atom_header atom{};
    atom.end = 24;
    // From 8 to 24 leaves 16 bytes, room for two 8-byte entries but not three. INT64_MAX entries
    // must be refused without a plain multiplication, since that product would wrap to -8 and seem
    // to fit.
    quicktime_seek_to(movie.file(), 8);
    EXPECT_EQ(quicktime_atom_bytes_left(movie.file(), &atom), 16);
    EXPECT_TRUE(quicktime_entries_fit(movie.file(), &atom, 2, 8));
    EXPECT_FALSE(quicktime_entries_fit(movie.file(), &atom, 3, 8));
    EXPECT_FALSE(quicktime_entries_fit(movie.file(), &atom, -1, 8));
    EXPECT_FALSE(quicktime_entries_fit(movie.file(), &atom, INT64_MAX, 8));
    // A position beyond the end gives 0 bytes left, not -6.
    quicktime_seek_to(movie.file(), 30);
    EXPECT_EQ(quicktime_atom_bytes_left(movie.file(), &atom), 0);
}

}  // namespace
