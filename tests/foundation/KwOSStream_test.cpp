// KwOSStream: linear growth of its buffer, the text read back from the start
// of the buffer after growth, setText, and the write-only stream buffer.
#include <gtest/gtest.h>

#include <Kw/sstream>
#include <Kw/str>

#include <string>

namespace {

// Writes texts of chosen lengths into a KwOSStream, once as a whole string and once character by
// character, and checks the buffer's capacity before and after text() is called. The helper's
// letters run through the alphabet again and again, so a block lost or moved while the buffer
// grows shows up as a mismatch in most places. Further tests mix writing, setText and text() on
// one stream, and check that the stream buffer refuses reads but still flushes and dumps.
std::string pattern(int n)
{
    std::string text;
    for (int i = 0; i < n; ++i)
        text += static_cast<char>('a' + i % 26);
    return text;
}

TEST(KwOSStream, GrowsBy1024AndReadsBackFromTheStart)
{
    struct Case {
        int length;
        int capacityWritten;  // after writing
        int capacityTaken;    // after taking the text
    } cases[] = {
        {0, 1024, 1024},
        {1, 1024, 1024},
        {1023, 1024, 1024},
        {1024, 1024, 2048},  // full: taking the text needs room for the zero
        {1025, 2048, 2048},
        {3000, 3072, 3072},
        {5120, 5120, 6144},
    };
    for (const Case& c : cases) {
        const std::string text = pattern(c.length);
        KwOSStream whole;
        whole << text;
        KwOSStream byChar;
        for (char ch : text)
            byChar.put(ch);
        for (KwOSStream* out : {&whole, &byChar}) {
            // This check has to come before text(), which can itself grow the buffer.
            EXPECT_EQ(out->streamBuf()->capacity(), c.capacityWritten) << c.length;
            EXPECT_EQ(std::string(out->text()), text) << c.length;
            EXPECT_EQ(out->streamBuf()->capacity(), c.capacityTaken) << c.length;
        }
    }
}

TEST(KwOSStream, WritingGoesOnAfterTakingTheText)
{
    KwOSStream out;
    out << "count=" << 42;
    EXPECT_STREQ(out.text(), "count=42");
    out << ' ' << 1.5 << ' ' << KwStr("name") << std::endl;
    EXPECT_STREQ(out.text(), "count=42 1.5 name\n");
    KwStr copy;
    copy = out.text();
    EXPECT_EQ(copy, "count=42 1.5 name\n");
}

TEST(KwOSStream, SetTextReplacesTheText)
{
    KwOSStream out;
    out << "old text";
    out.streamBuf()->setText("new");
    EXPECT_STREQ(out.text(), "new");
    out << "er";
    EXPECT_STREQ(out.text(), "newer");

    const std::string longText = pattern(1500);
    out.streamBuf()->setText(longText.c_str());
    // setText leaves a capacity equal to the text's length, not a multiple of 1024, so the single
    // character written next has to make the buffer grow.
    EXPECT_EQ(out.streamBuf()->capacity(), 1500);
    out << "!";
    EXPECT_EQ(std::string(out.text()), longText + "!");
}

TEST(KwOSStream, TheBufferCannotBeReadThroughAStream)
{
    KwOSStream out;
    out << "hidden";
    std::istream in(out.streamBuf());
    EXPECT_EQ(in.get(), std::char_traits<char>::eof());
    EXPECT_TRUE(in.eof());

    // A stream buffer that reports failure from its sync would turn good() false here.
    out.flush();
    EXPECT_TRUE(out.good());
    EXPECT_STREQ(out.text(), "hidden");
}

TEST(KwOSStream, DumpShowsTheText)
{
    KwOSStream out;
    out << "abc";
    testing::internal::CaptureStderr();
    out.streamBuf()->dump();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Buffer is 'abc'\n");
}

}  // namespace
