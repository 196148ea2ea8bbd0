// The sample table "stbl": the order of its children and their routing.
#include <gtest/gtest.h>

#include "MediaTree.h"

using qttest::atomTree;
using qttest::emitted;
using qttest::hex;
using qttest::MediaInformation;
using qttest::parsed;

namespace {

// The emitter wants the media information as well as the table inside it, so one pointer supplies
// both arguments.
std::string emitStbl(quicktime_minf_record* minf)
{
    return emitted([&](auto f) { return quicktime_stbl_emit(f, minf, &minf->stbl); });
}

int parseStbl(const std::string& bytes, quicktime_minf_record* minf)
{
    // The helper passes a single record to its callback; this adapter adds the nested table that
    // the parser also needs.
    return parsed(bytes, minf, [](auto f, auto record, auto header) {
        return quicktime_stbl_parse(f, record, &record->stbl, header);
    });
}

TEST(SampleTable, KeyFramesAddASyncTableInItsPlace)
{
    MediaInformation minf;
    quicktime_minf_defaults(minf.get());
    quicktime_minf_prepare_video(nullptr, minf.get(), 320, 240, 600, 24.0f, "jpeg");
    // The parent's size is its 8-byte header plus the children: 8 + 102 + 24 + 16 + 20 + 16 = 186.
    EXPECT_EQ(atomTree(emitStbl(minf.get())), "stbl(186)[stsd(102) stts(24) stsc(16) stsz(20) co64(16)]");

    quicktime_stss_table& stss = minf->stbl.stss;
    // The table is filled by hand, so the array, the count and the capacity have to be set
    // together; the count is what makes the table appear in the output.
    stss.entries = static_cast<int64_t*>(malloc(sizeof(int64_t)));
    stss.entries[0] = 1;
    stss.entry_count = stss.capacity = 1;
    // One key frame costs 20 bytes: 8 of header, 4 of version and flags, 4 of count and 4 for the
    // entry. That takes the total from 186 to 206, and the new atom stands between stts and stsc.
    EXPECT_EQ(atomTree(emitStbl(minf.get())), "stbl(206)[stsd(102) stts(24) stss(20) stsc(16) stsz(20) co64(16)]");
}

TEST(SampleTable, ChildrenAreRoutedToTheirTables)
{
    std::string bytes = hex("00 00 00 00") + "stbl" +
                        hex("00 00 00 10") + "junk" + std::string(8, 0) +                      // skipped
                        hex("00 00 00 18") + "stts" + hex("00 00 00 00 00 00 00 01 00 00 00 02 00 00 00 19") +
                        hex("00 00 00 14") + "stss" + hex("00 00 00 00 00 00 00 01 00 00 00 01") +
                        hex("00 00 00 1C") + "stsc" + hex("00 00 00 00 00 00 00 01 00 00 00 01 00 00 00 02 00 00 00 01") +
                        hex("00 00 00 14") + "stsz" + hex("00 00 00 00 00 00 00 09 00 00 00 02") +
                        hex("00 00 00 14") + "stco" + hex("00 00 00 00 00 00 00 01 00 00 00 08");
    // The size was left at zero above and is filled in once the length is known. Only the lowest
    // byte is set, which is enough for the 136 bytes here but would fail from 256 on.
    bytes[3] = static_cast<char>(bytes.size());
    MediaInformation minf;
    quicktime_minf_defaults(minf.get());
    ASSERT_EQ(parseStbl(bytes, minf.get()), 0);
    const quicktime_stbl_record& stbl = minf->stbl;
    EXPECT_EQ(stbl.stts.entries[0].duration, 25);
    EXPECT_EQ(stbl.stss.entries[0], 1);
    EXPECT_EQ(stbl.stsc.entries[0].samples, 2);
    EXPECT_EQ(stbl.stsz.sample_size, 9);
    // A common sample size other than 0 means that no list of sizes follows, so the count of 2
    // comes with no entries.
    EXPECT_EQ(stbl.stsz.entry_count, 2);
    EXPECT_EQ(stbl.stco.entries[0], 8);
    // The input has no stsd. A missing child is no error, and its table simply stays empty.
    EXPECT_EQ(stbl.stsd.total_entries, 0);
}

TEST(SampleTable, ParsingAgainReplacesTheTables)
{
    MediaInformation written;
    quicktime_minf_defaults(written.get());
    quicktime_minf_prepare_video(nullptr, written.get(), 320, 240, 600, 24.0f, "jpeg");
    // Gives the offset table an entry, so that a second parse which appended would show as a count
    // of 2.
    quicktime_stco_store(&written->stbl.stco, 1, 8);
    std::string bytes = emitStbl(written.get());
    MediaInformation read;
    quicktime_minf_defaults(read.get());
    ASSERT_EQ(parseStbl(bytes, read.get()), 0);
    // The same record is parsed twice on purpose. Counts of 1 and identical bytes on writing show
    // that the second pass starts the tables over.
    ASSERT_EQ(parseStbl(bytes, read.get()), 0);
    EXPECT_EQ(read->stbl.stco.entry_count, 1);
    EXPECT_EQ(read->stbl.stsd.total_entries, 1);
    EXPECT_EQ(emitStbl(read.get()), bytes);
}

}  // namespace
