// The handler reference "hdlr".
#include <gtest/gtest.h>

#include "QtTestFile.h"
#include "qt_mdia.h"

using qttest::emitted;
using qttest::hex;
using qttest::parsed;

namespace {

// Checks the handler reference by comparing emitted, parsed and printed records with bytes built
// here. The builder lays out 33 fixed bytes, including the name's length byte, and then the name.
// The caller gives the atom size as hex and it is not checked against the name, which lets tests
// build atoms whose size and contents disagree.
std::string handlerBytes(const char* size, const char* type, const char* subtype, const std::string& name)
{
    std::string length(1, static_cast<char>(name.size()));
    return hex(size) + "hdlr" + hex("00") + hex("00 00 00") +  // version, flags
           type + subtype +                                  // component type and subtype
           std::string(12, 0) +                              // manufacturer, flags, flag mask
           length + name;                                    // counted name
}

TEST(HandlerReference, PreparedHandlers)
{
    struct HandlerCase {
        void (*prepare)(quicktime_hdlr_record*);
        std::string bytes;
    };
    // The sizes are 33 plus the name: 25 letters give 58, or 0x3A, and 24 give 0x39. The last
    // entry prepares nothing and so shows the defaults, a video media handler with a general name.
    const HandlerCase cases[] = {
        {quicktime_hdlr_prepare_video, handlerBytes("00 00 00 3A", "mhlr", "vide", "Linux Video Media Handler")},
        {quicktime_hdlr_prepare_audio, handlerBytes("00 00 00 3A", "mhlr", "soun", "Linux Sound Media Handler")},
        {quicktime_hdlr_prepare_data, handlerBytes("00 00 00 39", "dhlr", "alis", "Linux Alias Data Handler")},
        {[](quicktime_hdlr_record*) {}, handlerBytes("00 00 00 34", "mhlr", "vide", "Linux Media Handler")},
    };
    for (const auto& c : cases) {
        quicktime_hdlr_record hdlr{};
        quicktime_hdlr_defaults(&hdlr);
        c.prepare(&hdlr);
        std::string bytes = emitted([&](auto f) { return quicktime_hdlr_emit(f, &hdlr); });
        EXPECT_EQ(bytes, c.bytes);

        // Reading starts from a zeroed record, so the name and subtype compared below can come
        // only from the bytes.
        quicktime_hdlr_record read{};
        ASSERT_EQ(parsed(bytes, &read, quicktime_hdlr_parse), 0);
        EXPECT_EQ(std::string(read.component_name), std::string(hdlr.component_name));
        EXPECT_EQ(std::string(read.component_subtype, 4), std::string(hdlr.component_subtype, 4));
    }
}

TEST(HandlerReference, NamesAreCutToTheAtom)
{
    struct NameCase {
        const char* name;
        std::string bytes;
        const char* text;
        int result;
    };
    // Cutting at 32 removes the length byte, so a case can supply its own ending. In "Video" the V
    // is taken as a length of 86, but 5 bytes remain, so the name is cut to "ideo" and its
    // terminator. With no byte left for a length the name is empty and parsing still succeeds.
    const NameCase cases[] = {
        // a zero-terminated name as other writers use it: its first letter is no length
        {"terminated name", handlerBytes("00 00 00 26", "mhlr", "vide", "").substr(0, 32) + std::string("Video\0", 6),
         "ideo", 0},
        {"no name at all", handlerBytes("00 00 00 20", "mhlr", "vide", "").substr(0, 32), "", 0},
        {"length 200", handlerBytes("00 00 00 22", "mhlr", "vide", "").substr(0, 32) + hex("C8") + "a", "a", 0},
        {"fields cut short", hex("00 00 00 14") + "hdlr" + std::string(12, 0), "", 1},
    };
    for (const auto& c : cases) {
        quicktime_hdlr_record read{};
        quicktime_hdlr_defaults(&read);
        EXPECT_EQ(parsed(c.bytes, &read, quicktime_hdlr_parse), c.result) << c.name;
        // When the fixed fields are cut short the parse fails and the default name set above must
        // survive.
        EXPECT_EQ(std::string(read.component_name), c.result == 0 ? c.text : "Linux Media Handler") << c.name;
    }
}

TEST(HandlerReference, Print)
{
    quicktime_hdlr_record hdlr{};
    quicktime_hdlr_defaults(&hdlr);
    // Preparing replaces the type, subtype and name of the defaults, and all three show up in the
    // printed text.
    quicktime_hdlr_prepare_data(&hdlr);
    testing::internal::CaptureStdout();
    quicktime_hdlr_print(&hdlr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "   handler reference (hdlr)\n    version 0\n    flags 0\n    component_type dhlr\n"
              "    component_subtype alis\n    component_name Linux Alias Data Handler\n");
}

}  // namespace
