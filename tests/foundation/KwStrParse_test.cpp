// KwStr tokenizing, conversions, stream input and dedent, with the cases
// that decide how lines, tokens and numbers are cut.
#include <gtest/gtest.h>

#include <Kw/str>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "KwStrProbe.h"

namespace {

// The successive results of pop until it gives null (at most 10).
template <class Pop>
std::vector<std::string> popAll(KwStr s, Pop pop)
{
    // s is the function's own handle, so popping uses it up without touching the caller's string.
    std::vector<std::string> out;
    // The bound turns a pop that never reaches null into a failed comparison instead of an endless
    // loop.
    for (int i = 0; i < 10; ++i) {
        KwStr piece = pop(s);
        if (piece.isNull()) {
            // A null piece must go together with a null remainder: that is how a used-up string
            // differs from one with an empty piece left.
            EXPECT_TRUE(s.isNull());
            break;
        }
        out.push_back(piece.cStr());
    }
    return out;
}

using Pieces = std::vector<std::string>;

// A newline separates lines here, so "a\n" holds two, the second empty, and an empty string holds
// one empty line. GetLine further down treats a final newline as the end of the line before it.
TEST(KwStrTokens, PopLine)
{
    struct Case {
        const char* text;
        Pieces lines;
    } cases[] = {
        {"a\nb", {"a", "b"}},
        {"a\n", {"a", ""}},
        {"\n\nx", {"", "", "x"}},
        {"", {""}},
        {"one", {"one"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(popAll(c.text, [](KwStr& s) { return s.popLine(); }), c.lines) << c.text;
    EXPECT_TRUE(KwStr().popLine().isNull());
}

// The delimiters are a set of characters, and a run of them counts as one gap. Unlike lines,
// tokens are not empty: "a::b:" gives "a" and "b".
TEST(KwStrTokens, PopToken)
{
    struct Case {
        const char* text;
        const char* delimiters;
        Pieces tokens;
    } cases[] = {
        {"  ab cd", " ", {"ab", "cd"}},
        {"", " ", {}},
        {"   ", " ", {}},
        {"a::b:", ":", {"a", "b"}},
        {"x,y; z", ",; ", {"x", "y", "z"}},
    };
    for (const Case& c : cases) {
        const char* delimiters = c.delimiters;
        EXPECT_EQ(popAll(c.text, [delimiters](KwStr& s) { return s.popToken(delimiters); }), c.tokens)
            << c.text;
    }

    KwStr s("  ab cd");
    EXPECT_EQ(s.popToken(" "), "ab");
    // The delimiter behind the token goes with it, so the rest starts directly at "cd".
    EXPECT_EQ(s, "cd");
    EXPECT_EQ(s.popToken(" "), "cd");
    EXPECT_TRUE(s.isNull());
}

// Each pop takes a letter and the space behind it, so two pops move the offset to 4 while the
// record stays the same.
TEST(KwStrTokens, PopTokenEatsTheFrontByOffset)
{
    KwStr s("a b c d e f g h i j k l");
    const KwStr_LocalData* record = KwStrProbe::record(s);
    s.popToken(" ");
    s.popToken(" ");
    EXPECT_EQ(s, "c d e f g h i j k l");
    EXPECT_EQ(KwStrProbe::offset(s), 4);
    EXPECT_EQ(KwStrProbe::record(s), record);
}

// A look without taking: s is the same afterwards. A text of nothing but delimiters gives null,
// like an empty one.
TEST(KwStrTokens, FirstToken)
{
    EXPECT_TRUE(KwStr().firstToken(" ").isNull());
    EXPECT_TRUE(KwStr("").firstToken(" ").isNull());
    EXPECT_TRUE(KwStr(",,,").firstToken(",").isNull());
    KwStr s(" \tname value");
    EXPECT_EQ(s.firstToken(" \t"), "name");
    EXPECT_EQ(s, " \tname value");
}

// The number parsers store what they could read even when they refuse the text: "1.5 " returns
// false but leaves 1.5. Leading blanks are accepted, trailing ones are not.
TEST(KwStrConvert, Numbers)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* text;
        bool allowNonFinite;
        bool accepted;
        double value;
    } doubles[] = {
        {" 1.5", false, true, 1.5},  {"1.5 ", false, false, 1.5}, {"inf", false, false, inf},
        {"inf", true, true, inf},    {"", false, false, 0},       {"1e999", false, false, inf},
        {"-2e-3", false, true, -0.002}, {"abc", false, false, 0},
    };
    for (const Case& c : doubles) {
        // A value that no row expects, so a parser that stores nothing is noticed.
        double value = -99;
        EXPECT_EQ(KwStr(c.text).parseDouble(&value, c.allowNonFinite), c.accepted) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
    // NaN is unequal to itself, so it cannot be a row in the table.
    double value = 0;
    EXPECT_FALSE(KwStr("nan").parseDouble(&value, false));
    EXPECT_TRUE(std::isnan(value));
    EXPECT_TRUE(KwStr("nan").parseDouble(&value, true));

    float f = 0;
    EXPECT_TRUE(KwStr("2.5").parseFloat(&f));
    EXPECT_EQ(f, 2.5f);
    EXPECT_FALSE(KwStr("2.5x").parseFloat(&f));
    // 1e300 is far above the largest float, about 3.4e38, so it becomes infinite on conversion and
    // is refused unless non-finite values are allowed.
    EXPECT_FALSE(KwStr("1e300").parseFloat(&f));  // finite as a double only
    EXPECT_EQ(f, std::numeric_limits<float>::infinity());
    EXPECT_TRUE(KwStr("-1e300").parseFloat(&f, true));
    EXPECT_EQ(f, -std::numeric_limits<float>::infinity());

    struct IntCase {
        const char* text;
        bool hex;
        bool accepted;
        int value;
    } ints[] = {
        {"12a", false, false, 12}, {"-7", false, true, -7}, {" 42", false, true, 42},
        {"42 ", false, false, 42}, {"", false, false, 0},   {"ff", true, true, 255},
        {"0x1F", true, true, 31},  {"-0x10", true, true, -16}, {"g", true, false, 0},
    };
    for (const IntCase& c : ints) {
        int v = -99;
        KwStr s(c.text);
        // In hexadecimal the "0x" prefix is optional and a sign may precede it: "-0x10" is -16.
        EXPECT_EQ(c.hex ? s.parseHexInt(&v) : s.parseInt(&v), c.accepted) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
    long l = 0;
    // Nine billion does not fit in 32 bits, so this needs a 64-bit long.
    EXPECT_TRUE(KwStr("9000000000").parseLong(&l));
    EXPECT_EQ(l, 9000000000L);
}

// The words are recognized in any case but must match whole: "yess" and "01" are refused.
TEST(KwStrConvert, TruthValues)
{
    struct Case {
        const char* text;
        bool accepted;
        bool value;
    } cases[] = {
        {"1", true, true},      {"TRUE", true, true},  {"on", true, true},   {"yes", true, true},
        {"0", true, false},     {"False", true, false}, {"Off", true, false}, {"NO", true, false},
        {"2", false, false},    {"", false, false},    {"yess", false, false}, {"01", false, false},
    };
    for (const Case& c : cases) {
        // A refused text must leave the value alone, unlike the number parsers. Starting from both
        // false and true exposes a parser that stores a fixed value on refusal.
        for (bool before : {false, true}) {
            bool value = before;
            EXPECT_EQ(KwStr(c.text).parseBool(&value), c.accepted) << c.text;
            EXPECT_EQ(value, c.accepted ? c.value : before) << c.text;
        }
    }
}

std::vector<std::string> allLines(const std::string& input)
{
    std::istringstream in(input);
    std::vector<std::string> lines;
    // One handle serves all reads, so each getLine must replace the previous line, and turn it
    // null at the end of the input.
    KwStr line;
    for (int i = 0; i < 10; ++i) {
        line.getLine(in);
        if (line.isNull())
            break;
        lines.push_back(line.cStr());
    }
    return lines;
}

TEST(KwStrInput, GetLine)
{
    // 600 characters are more than two runs of 255, so the line must be put together from several
    // pieces.
    const std::string longLine(600, 'x');
    const std::string chunk(255, 'c');
    struct Case {
        const char* name;
        std::string input;
        Pieces lines;
    } cases[] = {
        {"CR LF and empty lines", "x\r\n\r\ny", {"x", "", "y"}},
        {"no final line end", "a\nb", {"a", "b"}},
        {"final line end", "a\n", {"a"}},
        {"long line", longLine + "\nz", {longLine, "z"}},
        {"CR right after a full chunk", chunk + "\r\nz", {chunk, "", "z"}},
        {"CR inside a chunk", "a\rb\n", {"a\rb"}},
        {"empty input", "", {}},
        {"only line ends", "\n\n", {"", ""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(allLines(c.input), c.lines) << c.name;
}

TEST(KwStrInput, ReadWords)
{
    std::istringstream in("  one  two");
    KwStr word;
    word.read(in);
    EXPECT_EQ(word, "one");
    in >> word;
    EXPECT_EQ(word, "two");
    // The second word ended at the end of the input, which is not yet a failure. The next read
    // finds no word, so it empties the string and sets the fail state.
    EXPECT_FALSE(in.fail());
    word.read(in);
    EXPECT_EQ(word, "");
    EXPECT_TRUE(in.fail());

    const std::string longWord(300, 'w');
    std::istringstream longIn(longWord + " next");
    KwStr big;
    longIn >> big;
    EXPECT_EQ(big, longWord.c_str());
    // The long word must be taken in full, otherwise its remainder would be read here instead of
    // "next".
    longIn >> big;
    EXPECT_EQ(big, "next");
}

TEST(KwStrInput, ReadUntil)
{
    std::istringstream in("abc;defgh");
    KwStr s;
    s.readUntil(in, 10, ';');
    EXPECT_EQ(s, "abc");
    // The delimiter stays in the stream. This get also removes it; without that, the next
    // readUntil would stop at once with nothing.
    EXPECT_EQ(in.get(), ';');
    // The limit counts the terminator as well, as with istream::get, so 3 yields two characters.
    s.readUntil(in, 3, ';');
    EXPECT_EQ(s, "de");
    std::istringstream empty(";");
    s.readUntil(empty, 10, ';');
    EXPECT_EQ(s, "");
}

// Each pass removes a run of one fill character that the lines share. " \tA\n \tB" loses the space
// in one pass and the tab in the next. " \tA\n  B" loses one space and then stops, because a tab
// meets a space.
TEST(KwStrDedent, RemovesCommonIndentation)
{
    struct Case {
        const char* text;
        const char* dedented;
    } cases[] = {
        {"    a\n      b\n", "a\n  b\n"},
        {"\tx\n  y", "\tx\n  y"},    // no common fill character
        {"\n\n  z", "z"},            // leading empty lines vanish
        {" \tA\n \tB", "A\nB"},      // one run per pass
        {" \tA\n  B", "\tA\n B"},
        {"  a\n\n  b", "a\n\nb"},    // inner empty line kept
        {"a\n  b", "a\n  b"},
        {"", ""},
    };
    for (const Case& c : cases) {
        KwStr s(c.text);
        EXPECT_EQ(s.dedent(), c.dedented) << c.text;
    }
    KwStr null;
    EXPECT_EQ(null.dedent(), "");
}

TEST(KwStrTextEnd, PointsAtTheTerminator)
{
    EXPECT_EQ(KwStr().textEnd(), nullptr);
    KwStr s("abc");
    EXPECT_EQ(s.textEnd(), s.cStr() + 3);
}

// The stored length is still 3 while the text now ends after one character. textEnd aborts on this
// disagreement rather than returning either end.
TEST(KwStrTextEndDeathTest, AZeroInsideTheTextAborts)
{
    KwStr s("abc");
    s.setChar(1, '\0');
    EXPECT_DEATH(s.textEnd(), "");
}

}  // namespace
