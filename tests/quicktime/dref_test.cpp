// The data information "dinf" and its data reference "dref".
#include <gtest/gtest.h>

#include "QtTestFile.h"
#include "qt_mdia.h"

using qttest::emitted;
using qttest::hex;
using qttest::parsed;

namespace {

using DataInformation = qttest::Owned<quicktime_dinf_record, quicktime_dinf_release>;
using DataReference = qttest::Owned<quicktime_dref_record, quicktime_dref_release>;

// Checks the data information atom and the data reference inside it, from parsing and preparing to
// writing and printing. Byte strings are parsed into records or records are emitted into bytes,
// and both directions are held to the same layout. This alias entry is what a prepared record
// writes for a new track, and it also serves as a valid entry in the parsing tests. An entry has
// 12 bytes of size, type, version and flags, and the rest of its size is text.
const std::string aliasEntry = hex("00 00 00 0C") + "alis" + hex("00") + hex("00 00 01");  // size, type, version, flags

TEST(DataReference, NewTrackBytes)
{
    DataInformation dinf;
    quicktime_dinf_defaults(dinf.get());
    quicktime_dinf_prepare(dinf.get());
    // Preparing twice must not add a second entry.
    quicktime_dinf_prepare(dinf.get());
    EXPECT_EQ(dinf->dref.total_entries, 1);
    // The sizes nest: the reference takes 8 + 4 + 4 + 12 = 28 bytes and the atom around it 8 + 28
    // = 36.
    EXPECT_EQ(emitted([&](auto f) { return quicktime_dinf_emit(f, dinf.get()); }),
              hex("00 00 00 24") + "dinf" +                                         // size 36
                  hex("00 00 00 1C") + "dref" + hex("00 00 00 00") + hex("00 00 00 01") +  // version, flags, count
                  aliasEntry);
}

TEST(DataReference, EntryTexts)
{
    struct EntryCase {
        const char* name;
        std::string entry;
        const char* text;
    };
    // The text length is the entry size less 12, so 20 gives 8 characters. Sizes 8 and 0 would
    // give -4 and -12, which have to count as no text and not as a length.
    const EntryCase cases[] = {
        {"size 20 carries eight characters", hex("00 00 00 14") + "url " + hex("00 00 00 01") + "abcdefgh", "abcdefgh"},
        {"size 12 carries none", aliasEntry, ""},
        {"size 8 carries none", hex("00 00 00 08") + "alis" + hex("00 00 00 01"), ""},
        {"size 0 carries none", hex("00 00 00 00") + "alis" + hex("00 00 00 01"), ""},
    };
    for (const auto& c : cases) {
        std::string bytes = hex("00 00 00 00") + "dref" + hex("00 00 00 00 00 00 00 01") + c.entry;
        // Patches the low byte of the atom's size, which is enough while the whole atom is shorter
        // than 256 bytes; the longest here is 36.
        bytes[3] = static_cast<char>(bytes.size());
        DataReference dref;
        ASSERT_EQ(parsed(bytes, dref.get(), quicktime_dref_parse), 0) << c.name;
        ASSERT_EQ(dref->total_entries, 1);
        EXPECT_EQ(std::string(dref->entries[0].data), c.text) << c.name;
    }
}

TEST(DataReference, EntriesRoundTrip)
{
    // The total is 16 + 12 + 16 = 44 bytes, or 0x2C. The second entry's size of 16 covers its 12
    // fixed bytes and the four letters of the path.
    std::string bytes = hex("00 00 00 2C") + "dref" + hex("00 00 00 00 00 00 00 02") + aliasEntry +
                        hex("00 00 00 10") + "url " + hex("00 00 00 01") + "path";
    DataReference dref;
    ASSERT_EQ(parsed(bytes, dref.get(), quicktime_dref_parse), 0);
    EXPECT_EQ(dref->entries[1].size, 16);
    EXPECT_EQ(std::string(dref->entries[1].type, 4), "url ");
    EXPECT_EQ(emitted([&](auto f) { return quicktime_dref_emit(f, dref.get()); }), bytes);
}

TEST(DataReference, MalformedReferencesAreRefused)
{
    // Counts and sizes from the file are checked against the atom before use. The entry size
    // 0xFFFFFFF0 asks for far more text than a 28-byte atom can hold, and the last atom ends where
    // its count should begin.
    const std::string cases[] = {
        hex("00 00 00 1C") + "dref" + hex("00 00 00 00 FF FF FF FF") + aliasEntry,              // huge count
        hex("00 00 00 1C") + "dref" + hex("00 00 00 00 00 00 00 01") +                          // text past the atom
            hex("FF FF FF F0") + "alis" + hex("00 00 00 01"),
        hex("00 00 00 0C") + "dref" + hex("00 00 00 00"),                                       // no count
    };
    for (const auto& bytes : cases) {
        DataReference dref;
        EXPECT_EQ(parsed(bytes, dref.get(), quicktime_dref_parse), 1);
    }
}

TEST(DataInformation, EmptyAtomLeavesNoEntriesAndOtherChildrenAreSkipped)
{
    DataInformation dinf;
    quicktime_dinf_defaults(dinf.get());
    // An atom of 8 bytes has no children, so parsing succeeds and leaves the entry count at 0.
    ASSERT_EQ(parsed(hex("00 00 00 08") + "dinf", dinf.get(), quicktime_dinf_parse), 0);
    EXPECT_EQ(dinf->dref.total_entries, 0);

    // The unknown 16-byte child comes first, so the reference is found only if the parser moves
    // past it by its size: 8 + 16 + 28 = 52.
    ASSERT_EQ(parsed(hex("00 00 00 34") + "dinf" + hex("00 00 00 10") + "junk" + std::string(8, 'j') +
                         hex("00 00 00 1C") + "dref" + hex("00 00 00 00 00 00 00 01") + aliasEntry,
                     dinf.get(), quicktime_dinf_parse),
              0);
    EXPECT_EQ(dinf->dref.total_entries, 1);
}

TEST(DataInformation, Print)
{
    DataInformation dinf;
    quicktime_dinf_prepare(dinf.get());
    testing::internal::CaptureStdout();
    quicktime_dinf_print(dinf.get());
    // The prepared entry has an empty text, so its data line ends in a space.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "    data information (dinf)\n     data reference (dref)\n      version 0\n      flags 0\n"
              "      data reference table (dref)\n       type alis\n       version 0\n       flags 1\n"
              "       data \n");
}

}  // namespace
