// Borrowed text and the shared text functions.
#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "TextView.h"

namespace {

// A default view, a null pointer and a zero length over real characters must each give "", not a
// null pointer.
TEST(TextView, CStringOfAnEmptyViewIsEmptyText) {
    EXPECT_STREQ(TextView().cString(), "");
    EXPECT_STREQ(TextView(static_cast<const char*>(nullptr)).cString(), "");
    EXPECT_STREQ(TextView("abc", 0).cString(), "");
}

// EXPECT_EQ on two const char* values compares addresses, so these checks fail if cString()
// returns a copy of text that already ends in a terminator.
TEST(TextView, CStringOfTerminatedTextIsTheTextItself) {
    const char* text = "Artist";
    EXPECT_EQ(TextView(text).cString(), text);
    const std::string owned = "DateTime";
    EXPECT_EQ(TextView(owned).cString(), owned.c_str());
    EXPECT_EQ(TextView(owned).length(), 8u);
}

// The character after the part is '4', not a terminator, so cString() can't hand out the pointer
// into `whole` here: it would read as "channel4".
TEST(TextView, CStringOfPartOfATextEndsWithThePart) {
    const std::string whole = "channel4";
    const TextView part(whole.data(), 7);
    EXPECT_STREQ(part.cString(), "channel");
    EXPECT_EQ(whole, "channel4");  // the characters themselves are not touched
}

TEST(TextView, EqualIgnoringCase) {
    struct Case {
        TextView a, b;
        bool equal;
    };
    // The views in `cases` only borrow characters, so this string has to outlive them; its first 6
    // characters are "Artist", and "XYZ" must not take part in the comparison.
    const std::string part = "ArtistXYZ";
    const Case cases[] = {
        {"Artist", "artist", true},
        {"ARTIST", "artist", true},
        {"Artist", "Artists", false},
        {"", "", true},
        {TextView(), "", true},
        {"", "a", false},
        {TextView(part.data(), 6), "aRTIST", true},
        {"\xC4", "\xE4", false},  // bytes beyond ASCII are compared as they are
    };
    for (const Case& c : cases)
        EXPECT_EQ(equalIgnoringCase(c.a, c.b), c.equal) << c.a.cString() << " / " << c.b.cString();
}

TEST(TextView, OpenFileOpensForReadingAndFailsForAMissingFile) {
    testsupport::TempDir dir;
    const std::string path = dir.file("present");
    testsupport::writeFile(path, "x");
    FILE* file = openFile(path, "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(std::fgetc(file), 'x');
    std::fclose(file);
    EXPECT_EQ(openFile(dir.file("absent"), "rb"), nullptr);
}

TEST(TextView, FormatTextCutsAt1023Characters) {
    EXPECT_EQ(formatText("channel%d", 12), "channel12");
    const std::string longText(1500, 'z');
    // Text past the limit is dropped without an error: 1500 characters go in and the first 1023
    // come back.
    EXPECT_EQ(formatText("%s", longText.c_str()), std::string(1023, 'z'));
}

}  // namespace
