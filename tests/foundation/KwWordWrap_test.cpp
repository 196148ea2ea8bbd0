// KwWordWrap: where lines break, how tabs count, and what happens to the
// text's own line feeds.
#include <gtest/gtest.h>

#include <Kw/messages>

#include <string>

namespace {

TEST(KwWordWrap, BreaksAtTheLastBreakPointThatFits)
{
    // Wider than any width used below and without a blank, so it can never fit and has to overflow
    // its line.
    const std::string longWord(80, 'x');
    struct Case {
        const char* name;
        std::string text;
        int width;
        std::string wrapped;
    } cases[] = {
        {"fits", "aa bb cc", 8, "aa bb cc"},
        {"one break", "aa bb cc", 7, "aa bb\ncc"},
        {"break character dropped", "aaaa bbbb", 6, "aaaa\nbbbb"},
        // Blanks before the last break point stay, those after it go.
        {"runs of blanks", "aaaa  \t bbbb", 6, "aaaa  \nbbbb"},
        {"tab column is 9 after a, tab, b", "a\tb", 8, "a\nb"},
        {"tab column 9 fits in 9", "a\tb", 9, "a\tb"},
        {"trailing line feed kept", "abc\n", 70, "abc\n"},
        {"empty line survives", "a\n\nb", 70, "a\n\nb"},
        {"line feed ends a line", "aa\nbb cc", 70, "aa\nbb cc"},
        {"long word alone", "short " + longWord + " tail", 70, "short\n" + longWord + "\ntail"},
        {"long word without break", longWord, 70, longWord},
        {"break at the line start does not count", " " + longWord, 10, " " + longWord},
        {"empty", "", 70, ""},
    };
    // The last argument is the tab width: with 8, the tab after "a" fills up to column 8 and "b"
    // lands in column 9.
    for (const Case& c : cases)
        EXPECT_EQ(KwWordWrap(c.text.c_str(), c.width, 8).cStr(), c.wrapped) << c.name;
}

TEST(KwWordWrap, NoLineIsWiderThanTheWidth)
{
    std::string text;
    // 14 long words of 11 characters and 26 short ones of 5 make 284 characters, with no tabs, so
    // length and column agree.
    for (int i = 0; i < 40; ++i)
        text += (i % 3 ? "word " : "longerword ");
    KwStr wrapped = KwWordWrap(text.c_str(), 70, 8);
    int lines = 0;
    // popLine takes lines off the front until it returns the null string; an empty line is not
    // null and would not end the loop.
    for (KwStr line = wrapped.popLine(); !line.isNull(); line = wrapped.popLine()) {
        EXPECT_LE(line.length(), 70) << line;
        ++lines;
    }
    // Keeps the test from passing on an empty or cut-off result, for which the loop would check
    // little or nothing.
    EXPECT_GE(lines, 4);
}

}  // namespace
