// The edit atom "edts" and its edit list "elst".
#include <gtest/gtest.h>

#include "QtTestFile.h"
#include "qt_tkhd.h"

using qttest::hex;
using qttest::QtTestFile;

namespace {

// Checks how an edit atom and its edit list are prepared, parsed, written and printed. The record
// is set to its defaults on construction and released on destruction, so each test starts from an
// empty list and its entries are freed even when an assertion ends it early. Parsing needs the
// "edts" header to be read first, because it takes the atom's bounds from that header. Writing
// takes the track duration as an argument and puts it in the entries.
struct EditAtom {
    quicktime_edts_record edts{};
    EditAtom() { quicktime_edts_defaults(&edts); }
    ~EditAtom() { quicktime_edts_release(&edts); }
};

const std::string elstHeader = hex("00") + hex("00 00 00");  // version, flags

TEST(EditList, NewTrackBytes)
{
    QtTestFile movie;
    EditAtom atom;
    quicktime_edts_prepare(&atom.edts);
    // Emitting returns 0 on success. The list is 8 + 4 + 4 + 12 = 28 bytes and the edit atom 8 +
    // 28 = 36.
    EXPECT_EQ(quicktime_edts_emit(movie.file(), &atom.edts, 6000), 0);
    EXPECT_EQ(movie.bytes(), hex("00 00 00 24") + "edts" +     // size 36
                                 hex("00 00 00 1C") + "elst" +  // size 28
                                 elstHeader + hex("00 00 00 01") +  // one entry
                                 hex("00 00 17 70") +           // duration 6000
                                 hex("00 00 00 00") +           // media time 0
                                 hex("00 01 00 00"));           // rate 1.0
    // Emitting also changes the record: the duration it was given is stored in the entry, not just
    // written to the file.
    EXPECT_EQ(atom.edts.elst.entries[0].duration, 6000);
}

TEST(EditList, PreparingTwiceKeepsOneEntry)
{
    EditAtom atom;
    quicktime_edts_prepare(&atom.edts);
    quicktime_edts_prepare(&atom.edts);
    EXPECT_EQ(atom.edts.elst.total_entries, 1);
}

TEST(EditList, EntriesReadAreWrittenBackWithTheTrackDuration)
{
    // The atom is 8 + 8 + 40 = 56 bytes, with an empty "free" child that must be skipped to reach
    // the list. The second rate, 0x00028000, is 16.16 fixed point: 2 + 0x8000 / 65536 = 2.5.
    QtTestFile movie(hex("00 00 00 38") + "edts" +
                     hex("00 00 00 08") + "free" +  // another child first
                     hex("00 00 00 28") + "elst" + elstHeader + hex("00 00 00 02") +
                     hex("00 00 00 10") + hex("00 00 00 00") + hex("00 01 00 00") +
                     hex("00 00 00 20") + hex("00 00 00 30") + hex("00 02 80 00"));
    EditAtom atom;
    quicktime_atom_header header = movie.readAtom();
    ASSERT_EQ(quicktime_edts_parse(movie.file(), &atom.edts, &header), 0);
    EXPECT_EQ(quicktime_tell(movie.file()), 56);
    ASSERT_EQ(atom.edts.elst.total_entries, 2);
    EXPECT_EQ(atom.edts.elst.entries[1].duration, 32);
    EXPECT_EQ(atom.edts.elst.entries[1].time, 48);
    EXPECT_EQ(atom.edts.elst.entries[1].rate, 2.5f);

    QtTestFile out;
    // Both durations, 16 and 32 as read, become 100, while media times and rates are kept. The
    // "free" child is not written back, so the atom shrinks from 56 to 48 bytes.
    quicktime_edts_emit(out.file(), &atom.edts, 100);
    EXPECT_EQ(out.bytes(), hex("00 00 00 30") + "edts" +
                               hex("00 00 00 28") + "elst" + elstHeader + hex("00 00 00 02") +
                               hex("00 00 00 64") + hex("00 00 00 00") + hex("00 01 00 00") +
                               hex("00 00 00 64") + hex("00 00 00 30") + hex("00 02 80 00"));
}

TEST(EditList, EmptyEditAtomHasNoEntries)
{
    // A sibling atom follows directly. The parser has to stop at offset 8, the end of the empty
    // edit atom, or it would take "mdia" for a child.
    QtTestFile movie(hex("00 00 00 08") + "edts" + hex("00 00 00 08") + "mdia");
    EditAtom atom;
    quicktime_atom_header header = movie.readAtom();
    ASSERT_EQ(quicktime_edts_parse(movie.file(), &atom.edts, &header), 0);
    EXPECT_EQ(atom.edts.elst.total_entries, 0);
    EXPECT_EQ(quicktime_tell(movie.file()), 8);
}

TEST(EditList, MalformedListsAreRefused)
{
    struct BadCase {
        const char* name;
        std::string bytes;
    };
    // In the first case 4 bytes remain for a count of 0xFFFFFFFF. In the second the list would end
    // at 8 + 28 = 36, past the edit atom's 20. In the third the list ends before its count.
    const BadCase cases[] = {
        {"count beyond the atom", hex("00 00 00 1C") + "edts" + hex("00 00 00 14") + "elst" + elstHeader +
                                      hex("FF FF FF FF") + std::string(4, 0)},
        {"list past the edit atom", hex("00 00 00 14") + "edts" + hex("00 00 00 1C") + "elst" + elstHeader +
                                        hex("00 00 00 01") + std::string(12, 0)},
        {"list too short for its count", hex("00 00 00 14") + "edts" + hex("00 00 00 0C") + "elst" + elstHeader},
    };
    for (const auto& c : cases) {
        QtTestFile movie(c.bytes);
        EditAtom atom;
        quicktime_atom_header header = movie.readAtom();
        EXPECT_EQ(quicktime_edts_parse(movie.file(), &atom.edts, &header), 1) << c.name;
        // A refused list must leave no entry count behind, since printing, writing and releasing
        // work from the same record.
        EXPECT_EQ(atom.edts.elst.total_entries, 0) << c.name;
    }
}

TEST(EditList, PrintShowsEachEntry)
{
    EditAtom atom;
    quicktime_edts_prepare(&atom.edts);
    testing::internal::CaptureStdout();
    quicktime_edts_print(&atom.edts);
    // The duration is still 0 because nothing has been emitted; the rate of 1.0 comes from
    // preparing the entry.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "  edit atom (edts)\n   edit list (elst)\n    version 0\n    flags 0\n    total_entries 1\n"
              "    edit list table\n     duration 0\n     time 0\n     rate 1.000000\n");
}

}  // namespace
