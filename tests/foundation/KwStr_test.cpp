// KwStr's core: null versus empty, exact buffer sizes, sharing and
// copy-on-write, front removal by offset, text from the string's own
// buffer, comparisons, concatenation, formatting and the locale set-up.
#include <gtest/gtest.h>

#include <Kw/str>

#include <clocale>
#include <cstdlib>
#include <sstream>
#include <string>

#include "KwStrProbe.h"

namespace {

// A null string and an empty one must stay apart in each form of comparison: operand order, ==
// against !=, and handle against handle. Null equals only null here, so code that treats "" and a
// null pointer as the same would break these rows.
TEST(KwStr, NullIsDistinctFromEmpty)
{
    KwStr byDefault;
    KwStr fromNullPointer(static_cast<const char*>(nullptr));
    KwStr empty("");
    EXPECT_TRUE(byDefault.isNull());
    EXPECT_TRUE(fromNullPointer.isNull());
    EXPECT_FALSE(empty.isNull());
    EXPECT_EQ(empty.length(), 0);

    // The rows hold references, so the handles made above are compared themselves and no copy is
    // involved.
    struct Case {
        const KwStr& s;
        const char* text;
        bool equal;
    } cases[] = {
        {byDefault, nullptr, true},
        {byDefault, "", false},
        {empty, nullptr, false},
        {empty, "", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.s == c.text, c.equal) << (c.text ? c.text : "(null)");
        EXPECT_EQ(c.s != c.text, !c.equal);
        EXPECT_EQ(c.text == c.s, c.equal);
    }
    EXPECT_TRUE(byDefault == fromNullPointer);
    EXPECT_FALSE(byDefault == empty);
    EXPECT_FALSE(empty == byDefault);
    EXPECT_TRUE(empty == KwStr(""));

    KwStr copyOfNull(byDefault);
    EXPECT_TRUE(copyOfNull.isNull());
    KwStr assigned("x");
    assigned = byDefault;
    EXPECT_TRUE(assigned.isNull());
    // Text is put back first. The handle is already null at this point, so without this step the
    // next assignment would have nothing to drop and the check would pass whatever it did.
    assigned = "y";
    assigned = static_cast<const char*>(nullptr);
    EXPECT_TRUE(assigned.isNull());
}

// The size counts the terminator and the capacity is that size rounded up to a multiple of four.
// "abcd" takes 4 + 1 = 5 bytes and so gets 8, while "abc" fills its 4 bytes exactly.
TEST(KwStr, BuffersAreSizedToTheNextMultipleOfFour)
{
    struct Case {
        const char* text;
        long size;
        long capacity;
    } cases[] = {
        {"", 1, 4},
        {"abc", 4, 4},
        {"abcd", 5, 8},
        {"abcdefg", 8, 8},
        {"abcdefgh", 9, 12},
    };
    for (const Case& c : cases) {
        KwStr s(c.text);
        EXPECT_EQ(KwStrProbe::size(s), c.size) << c.text;
        EXPECT_EQ(KwStrProbe::capacity(s), c.capacity) << c.text;
        EXPECT_EQ(s.byteSize(), c.size);
    }
}

TEST(KwStr, GrowthReallocatesOnlyWhenTheCapacityChanges)
{
    KwStr s("ab");
    // Kept for comparing addresses only. Once an append has reallocated, this pointer must not be
    // read through.
    const char* before = KwStrProbe::buffer(s);
    s.append("c");  // size 4 still fits the 4-byte buffer
    EXPECT_EQ(KwStrProbe::buffer(s), before);
    s.append("d");  // size 5 needs 8
    EXPECT_EQ(s, "abcd");
    // The address is not compared after this growth, because a reallocation may hand back the same
    // one. The capacity shows the change reliably.
    EXPECT_EQ(KwStrProbe::capacity(s), 8);
}

// Copying adds a reference to the same record. The first write through one handle gives that
// handle a record of its own, so the count of 2 becomes 1 on both sides and the other handle keeps
// its text.
TEST(KwStr, CopiesShareUntilOneChanges)
{
    KwStr a("abc");
    KwStr b = a;
    EXPECT_EQ(KwStrProbe::record(a), KwStrProbe::record(b));
    EXPECT_EQ(KwStrProbe::refCount(a), 2);

    b.setChar(0, 'x');
    EXPECT_EQ(a, "abc");
    EXPECT_EQ(b, "xbc");
    EXPECT_NE(KwStrProbe::record(a), KwStrProbe::record(b));
    EXPECT_EQ(KwStrProbe::refCount(a), 1);
    EXPECT_EQ(KwStrProbe::refCount(b), 1);
}

TEST(KwStr, EveryChangeOfASharedStringLeavesTheOtherHandleIntact)
{
    struct Case {
        const char* name;
        // Lambdas without captures convert to a plain function pointer, so a new row needs no more
        // than the change and the expected text.
        void (*change)(KwStr&);
        const char* changed;
    } cases[] = {
        {"insert", [](KwStr& s) { s.insert(1, "XY"); }, "aXYbcdef"},
        {"insert char", [](KwStr& s) { s.insert(0, 'Z'); }, "Zabcdef"},
        {"append", [](KwStr& s) { s.append("g"); }, "abcdefg"},
        {"remove middle", [](KwStr& s) { s.remove(2, 2); }, "abef"},
        {"remove front", [](KwStr& s) { s.remove(0, 2); }, "cdef"},
        {"setChar", [](KwStr& s) { s.setChar(5, '!'); }, "abcde!"},
        {"appendFormat", [](KwStr& s) { s.appendFormat("%d", 42); }, "abcdef42"},
    };
    for (const Case& c : cases) {
        KwStr original("abcdef");
        // The copy has to be made before the change, as only then do both handles stand on one
        // record when the operation starts. Each row builds a fresh pair, so no row sees the
        // effects of an earlier one.
        KwStr copy = original;
        c.change(copy);
        EXPECT_EQ(copy, c.changed) << c.name;
        EXPECT_EQ(original, "abcdef") << c.name;
    }
}

// The offset belongs to the handle and not to the shared record. Handle a can therefore start at
// byte 1 of the common text while b still reads from byte 0, and no bytes are copied although the
// record is shared.
TEST(KwStr, RemovingFromTheFrontOfASharedStringMovesOnlyTheOffset)
{
    KwStr a("abcdef");
    KwStr b = a;
    a.remove(0, 1);
    EXPECT_EQ(a, "bcdef");
    EXPECT_EQ(b, "abcdef");
    EXPECT_EQ(KwStrProbe::record(a), KwStrProbe::record(b));
    EXPECT_EQ(KwStrProbe::offset(a), 1);
}

TEST(KwStr, FrontRemovalMovesTextOnlyOnceTheSkipReachesHalf)
{
    KwStr s("abcdefgh");  // size 9: the limit is (9 - 1) / 2 = 4
    const KwStr_LocalData* record = KwStrProbe::record(s);
    s.remove(0, 3);  // 0 + 3 < 4
    EXPECT_EQ(s, "defgh");
    EXPECT_EQ(KwStrProbe::offset(s), 3);
    // Skipped bytes stay part of the size, so the length is size - 1 - offset: 9 - 1 - 3 = 5 for
    // "defgh".
    EXPECT_EQ(KwStrProbe::size(s), 9);

    s.remove(0, 1);  // 3 + 1 is not below 4: the text moves down
    EXPECT_EQ(s, "efgh");
    EXPECT_EQ(KwStrProbe::offset(s), 3);
    // Moving the text down shortens the size and leaves the offset alone: 3 skipped bytes, 4
    // characters and the terminator make 8. The record is still the same one, so the move happens
    // in place.
    EXPECT_EQ(KwStrProbe::size(s), 8);
    EXPECT_EQ(KwStrProbe::record(s), record);
    EXPECT_EQ(s.length(), 4);
}

// The source pointer lies inside the buffer that the assignment is about to replace. A tail of the
// text can be reached by moving the offset alone, but a piece that stops before the terminator
// needs a buffer of its own, and it must be copied while the old one still exists.
TEST(KwStr, AssigningFromTheOwnBuffer)
{
    KwStr s("abcdef");
    const KwStr_LocalData* record = KwStrProbe::record(s);
    s.assign(s.cStr() + 2, 4);  // runs exactly to the terminator
    EXPECT_EQ(s, "cdef");
    // The same record with offset 2 shows that no text was copied: "cdef" is the end of "abcdef",
    // terminator included.
    EXPECT_EQ(KwStrProbe::record(s), record);
    EXPECT_EQ(KwStrProbe::offset(s), 2);

    s.assign(s.cStr() + 1, 2);  // shorter: copied before the release
    EXPECT_EQ(s, "de");
    EXPECT_EQ(KwStrProbe::offset(s), 0);
    EXPECT_EQ(KwStrProbe::size(s), 3);

    KwStr t("xyz");
    // Self-assignment would lose the text if the old record were released before the new reference
    // was taken.
    t = t;
    EXPECT_EQ(t, "xyz");
    t.assign(t);
    EXPECT_EQ(t, "xyz");
}

TEST(KwStr, ConstructionFromCountedText)
{
    KwStr part("abcdef", 3);
    EXPECT_EQ(part, "abc");
    EXPECT_EQ(part.length(), 3);
    // A null pointer gives a null string even with a count above zero, whereas a count of 0 on
    // real text gives an empty string that is not null.
    EXPECT_TRUE(KwStr(nullptr, 4).isNull());
    EXPECT_EQ(KwStr("abc", 0), "");
}

// The inserted text comes from the string being changed. Opening the gap moves or reallocates
// those bytes, so reading them afterwards would insert the wrong characters.
TEST(KwStr, InsertingTheOwnTextUsesACopy)
{
    KwStr s("abc");
    s = s + s;
    EXPECT_EQ(s, "abcabc");

    KwStr t("abc");
    t.insert(0, t.cStr() + 1);
    EXPECT_EQ(t, "bcabc");

    KwStr u("abcd");
    // Takes "ab" from the front and puts it at index 2, giving "ab" + "ab" + "cd". The source lies
    // before the gap here, while in the case above it lies behind it.
    u.insert(2, u.cStr(), 2);
    EXPECT_EQ(u, "ababcd");
}

TEST(KwStr, Concatenation)
{
    KwStr left("ab");
    KwStr right("cd");
    EXPECT_EQ(left + "cd", "abcd");
    EXPECT_EQ(left + right, "abcd");
    EXPECT_EQ("xy" + right, "xycd");
    EXPECT_EQ(left + "", "ab");

    KwStr sum = left + "!";
    // The sum needs a record of its own, otherwise building it would have changed the left
    // operand.
    EXPECT_NE(KwStrProbe::record(sum), KwStrProbe::record(left));
    EXPECT_EQ(left, "ab");
    EXPECT_EQ(right, "cd");
}

// Output beyond 1023 characters is dropped without an error, and with the terminator the result
// fills 1024 bytes. format replaces the earlier text, while appendFormat keeps it and adds to its
// end.
TEST(KwStr, FormatCutsAt1023Characters)
{
    std::string longText(2000, 'q');
    KwStr s;
    s.format("%s", longText.c_str());
    EXPECT_EQ(s.length(), 1023);
    EXPECT_EQ(std::string(s.cStr()), longText.substr(0, 1023));

    s.format("%d-%s", 7, "x");
    EXPECT_EQ(s, "7-x");
    s.appendFormat("[%03d]", 5);
    EXPECT_EQ(s, "7-x[005]");
}

TEST(KwStr, CopiesOfTheText)
{
    KwStr s("abcdef");
    // Leaves an offset of 2, since 0 + 2 is below the limit (7 - 1) / 2 = 3. The copies below must
    // therefore start at the offset and not at the beginning of the buffer.
    s.remove(0, 2);
    char* copy = s.newCStr();
    EXPECT_STREQ(copy, "cdef");
    // newCStr hands over an array that the caller owns, to be freed with delete[].
    delete[] copy;

    std::ostringstream out;
    // A null string prints nothing, so the output ends at the bar.
    out << s << '|' << KwStr();
    EXPECT_EQ(out.str(), "cdef|");

    EXPECT_TRUE(s.isValidIndex(0));
    EXPECT_TRUE(s.isValidIndex(3));
    // Four characters are left, so 3 is the last valid index. The position of the terminator does
    // not count as one.
    EXPECT_FALSE(s.isValidIndex(4));
    EXPECT_FALSE(s.isValidIndex(-1));
}

// Reduces a comparison result to -1, 0 or 1, so that the table depends on its sign and not on its
// size: 5 gives 1 - 0 = 1 and -7 gives 0 - 1 = -1.
int sign(int v)
{
    return (v > 0) - (v < 0);
}

TEST(KwStr, ThreeWayComparisons)
{
    // The number in CompareN3 and NoCaseN2 is the count that the switch below passes. A prefix
    // comparison ignores whatever follows the prefix on the left, but a left text shorter than the
    // prefix still sorts before it.
    enum Kind { Compare, CompareN3, Prefix, NoCase, NoCasePrefix, NoCaseN2 };
    struct Case {
        const char* left;
        Kind kind;
        const char* right;
        int sign;
    } cases[] = {
        {"B", Compare, "a", -1},  // byte values, not alphabet
        {"abc", Compare, "abc", 0},
        {"ab", Compare, "abc", -1},
        {"\xe9", Compare, "z", 1},  // bytes compare unsigned
        {"abcX", CompareN3, "abcY", 0},
        {"abX", CompareN3, "abY", -1},
        {"abcdef", Prefix, "abc", 0},
        {"ab", Prefix, "abc", -1},
        {"abc", NoCase, "ABC", 0},
        {"abc", NoCase, "AB", 1},
        {"ab", NoCase, "ABC", -1},
        {"abc", NoCase, "abd", -1},
        {"b", NoCase, "A", 1},
        {"\xe9", NoCase, "z", -1},  // case-blind compares signed bytes
        {"abc", NoCasePrefix, "AB", 0},
        {"a", NoCasePrefix, "AB", -1},
        {"abX", NoCaseN2, "ABY", 0},
        {"", NoCase, "", 0},
    };
    for (const Case& c : cases) {
        KwStr s(c.left);
        int result = 0;
        switch (c.kind) {
        case Compare: result = s.compare(c.right); break;
        case CompareN3: result = s.compareN(c.right, 3); break;
        case Prefix: result = s.comparePrefix(c.right); break;
        case NoCase: result = s.compareNoCase(c.right); break;
        case NoCasePrefix: result = s.compareNoCasePrefix(c.right); break;
        case NoCaseN2: result = s.compareNoCaseN(c.right, 2); break;
        }
        EXPECT_EQ(sign(result), c.sign) << c.left << " kind " << c.kind << " " << c.right;
    }
    // With a count of 0 no characters are compared, so different texts come out equal.
    EXPECT_EQ(KwStr("abc").compareNoCaseN("xyz", 0), 0);
    EXPECT_EQ(KwStr("ab").compareNoCase("aB"), 0);
}

// Each operator is tried with a handle on both sides or with plain text on one of them. "B" is
// byte 66 and "a" is 97, so an order that followed the alphabet would fail here.
TEST(KwStr, OrderingOperatorsAgreeWithStrcmp)
{
    KwStr upperB("B");
    KwStr lowerA("a");
    EXPECT_TRUE(upperB < lowerA);
    EXPECT_TRUE(upperB < "a");
    EXPECT_TRUE("B" < lowerA);
    EXPECT_TRUE(upperB <= "B");
    EXPECT_TRUE("a" <= lowerA);
    EXPECT_TRUE(lowerA > upperB);
    EXPECT_TRUE(lowerA > "B");
    EXPECT_TRUE("a" > upperB);
    EXPECT_TRUE(lowerA >= "a");
    EXPECT_TRUE("B" >= upperB);
    EXPECT_FALSE(lowerA < "a");
    EXPECT_FALSE(upperB > "a");
    EXPECT_FALSE("a" < upperB);
    EXPECT_TRUE(upperB <= lowerA);
    EXPECT_FALSE(upperB >= lowerA);
}

// The locale is set up once per process, so each case runs in a child made
// afresh from this program; the child reports what it saw on stderr, which
// must match exactly.
class KwStrLocale : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The "threadsafe" style runs the program again for the child. A bare fork would pass on
        // the parent's process-wide state, including a locale set-up that had already happened.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        if (!setlocale(LC_ALL, "C.UTF-8"))
            GTEST_SKIP() << "the C.UTF-8 locale is needed to see a change of locale";
        // The probe above changed the locale of the whole process, so it is set back before the
        // test body runs.
        setlocale(LC_ALL, "C");
    }
};

// Null removes the variable, which is not the same as setting it to "": the tests below expect
// different output for the two.
void setLang(const char* value)
{
    if (value)
        setenv("LANG", value, 1);
    else
        unsetenv("LANG");
}

// Collates once from the C.UTF-8 locale with LANG set to lang, then once
// more after LANG and the locale were changed again; writes what each call
// left behind.
[[noreturn]] void collateTwice(const char* lang)
{
    setLang(lang);
    setlocale(LC_ALL, "C.UTF-8");
    int order = KwStr("B").collate("a");
    const char* after = getenv("LANG");
    // setlocale with a null pointer only asks for the current locale. The last number is 1 when
    // "B" sorted before "a".
    fprintf(stderr, "[%s %s %d]", setlocale(LC_ALL, nullptr), after ? after : "(unset)", order < 0);

    // Both values are changed so that a set-up running a second time would show in the second
    // bracket.
    setLang("de_DE.UTF-8");
    setlocale(LC_ALL, "C.UTF-8");
    KwStr("x").collate("y");
    fprintf(stderr, "[%s %s]", setlocale(LC_ALL, nullptr), getenv("LANG"));
    exit(0);
}

TEST_F(KwStrLocale, ALanguageSelectsPosixForEveryCategoryOnce)
{
    // The first call turned both the locale and LANG into "C", and the second left the new values
    // alone. The anchors at both ends make any further output on stderr a failure.
    EXPECT_EXIT(collateTwice("en_US.UTF-8"), ::testing::ExitedWithCode(0),
                "^\\[C C 1\\]\\[C\\.UTF-8 de_DE\\.UTF-8\\]$");
}

TEST_F(KwStrLocale, ALanguagePartLongerThan31CharactersStillCounts)
{
    // The part before the dot has 26 letters and 10 digits, 36 characters in all.
    EXPECT_EXIT(collateTwice("abcdefghijklmnopqrstuvwxyz0123456789.UTF-8"),
                ::testing::ExitedWithCode(0), "^\\[C C 1\\]");
}

TEST_F(KwStrLocale, NoLanguagePartChangesNothing)
{
    // Nothing stands before the dot, so neither the locale nor LANG is touched by the first call.
    EXPECT_EXIT(collateTwice(".UTF-8"), ::testing::ExitedWithCode(0),
                "^\\[C\\.UTF-8 \\.UTF-8 1\\]\\[C\\.UTF-8 de_DE\\.UTF-8\\]$");
    // The two spaces in the pattern enclose the empty value of LANG.
    EXPECT_EXIT(collateTwice(""), ::testing::ExitedWithCode(0),
                "^\\[C\\.UTF-8  1\\]\\[C\\.UTF-8 de_DE\\.UTF-8\\]$");
}

TEST_F(KwStrLocale, AnUnsetLangIsReportedOnce)
{
    // The message comes before the first bracket, so the first collate wrote it. That call leaves
    // the locale as it was and LANG unset.
    EXPECT_EXIT(collateTwice(nullptr), ::testing::ExitedWithCode(0),
                "^LANG environment variable is not defined!\n"
                "\\[C\\.UTF-8 \\(unset\\) 1\\]\\[C\\.UTF-8 de_DE\\.UTF-8\\]$");
}

}  // namespace
