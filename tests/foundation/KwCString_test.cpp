// C-text helpers: bounded copies, trims and the case-blind comparison
// with its b-minus-a sign.
#include <gtest/gtest.h>

#include <Kw/cstring>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A buffer with guard bytes behind the part the callee may use, so an
// overrun shows as a changed guard.
struct GuardedBuffer {
    // The guard check reads this many bytes after the usable part, so usable may be at most 64 - 8
    // = 56 or the check would run past bytes.
    static constexpr size_t kGuard = 8;
    char bytes[64];
    size_t usable;

    // strncpy fills exactly the usable part: a shorter text is padded with zeros, while one of
    // usable or more characters leaves no terminator. The bytes after it keep '#', which
    // guardIntact looks for.
    explicit GuardedBuffer(size_t usableBytes, const char* initial = "") : usable(usableBytes) {
        std::memset(bytes, '#', sizeof bytes);
        if (usable > 0) std::strncpy(bytes, initial, usable);
    }
    bool guardIntact() const {
        for (size_t i = usable; i < usable + kGuard; ++i)
            if (bytes[i] != '#') return false;
        return true;
    }
};

TEST(KwCString, CopyCutsToDestinationAndTerminates) {
    struct Case { size_t size; const char* src; const char* expected; };
    const Case cases[] = {
        {8, "abc", "abc"},
        {4, "abc", "abc"},            // exactly fits with its zero
        {4, "abcdef", "abc"},         // cut
        {1, "abcdef", ""},
    };
    for (const Case& c : cases) {
        GuardedBuffer buffer(c.size);
        EXPECT_EQ(KwCopyString(buffer.bytes, c.size, c.src), buffer.bytes);
        EXPECT_STREQ(buffer.bytes, c.expected) << c.src << " into " << c.size;
        EXPECT_TRUE(buffer.guardIntact()) << c.src << " into " << c.size;
    }
    // With size 0 the guard starts at bytes[0], so even a lone terminator written by the call
    // would show.
    GuardedBuffer none(0);
    KwCopyString(none.bytes, 0, "abc");
    EXPECT_TRUE(none.guardIntact());
}

TEST(KwCString, CopyNPadsLikeStrncpyButAlwaysTerminates) {
    // The buffer starts as seven 'z' and a zero. The copy with n = 5 writes "ab", pads with zeros
    // through index 4 and puts the terminator at index 5, so index 6 still holds 'z'.
    GuardedBuffer padded(8, "zzzzzzz");
    KwCopyStringN(padded.bytes, 8, "ab", 5);
    // Building the strings with an explicit length compares the padding too; a C-string comparison
    // would stop at the first zero.
    EXPECT_EQ(std::string(padded.bytes, 6), std::string("ab\0\0\0\0", 6));
    EXPECT_EQ(padded.bytes[6], 'z');  // nothing past n + 1

    GuardedBuffer cutByN(8);
    KwCopyStringN(cutByN.bytes, 8, "abcdef", 3);
    EXPECT_STREQ(cutByN.bytes, "abc");

    // Here n = 10 is larger than the destination, so the size decides: three characters and the
    // terminator.
    GuardedBuffer cutBySize(4);
    KwCopyStringN(cutBySize.bytes, 4, "abcdef", 10);
    EXPECT_STREQ(cutBySize.bytes, "abc");
    EXPECT_TRUE(cutBySize.guardIntact());
}

TEST(KwCString, AppendCutsToDestinationAndTerminates) {
    struct Case { size_t size; const char* start; const char* src; const char* expected; };
    const Case cases[] = {
        {16, "ab", "cd", "abcd"},
        {5, "ab", "cd", "abcd"},      // exactly fits
        {5, "ab", "cdef", "abcd"},    // cut
        {3, "ab", "cd", "ab"},        // already full
    };
    for (const Case& c : cases) {
        // The constructor places c.start with its terminator, which is where the append begins.
        // For size 5, "ab" plus "cdef" leaves room for two more characters and the zero, giving
        // "abcd".
        GuardedBuffer buffer(c.size, c.start);
        EXPECT_EQ(KwAppendString(buffer.bytes, c.size, c.src), buffer.bytes);
        EXPECT_STREQ(buffer.bytes, c.expected) << c.start << "+" << c.src;
        EXPECT_TRUE(buffer.guardIntact()) << c.start << "+" << c.src;
    }
    // A destination without a terminator inside its size is left alone.
    GuardedBuffer unterminated(4);
    // This overwrites all four zeros from the constructor, so the first four bytes hold no
    // terminator and the text has no end inside its size.
    std::memcpy(unterminated.bytes, "wxyz", 4);
    KwAppendString(unterminated.bytes, 4, "q");
    EXPECT_EQ(std::string(unterminated.bytes, 4), "wxyz");
    EXPECT_TRUE(unterminated.guardIntact());
}

TEST(KwCString, FormatCutsAndReportsFullLength) {
    GuardedBuffer buffer(8);
    // The result is the length the whole text would have had, as with snprintf, so a result of at
    // least the buffer size tells the caller that the text was cut.
    EXPECT_EQ(KwFormatString(buffer.bytes, 8, "%s", "01234567890123456789"), 20);
    EXPECT_STREQ(buffer.bytes, "0123456");
    EXPECT_TRUE(buffer.guardIntact());
}

TEST(KwCString, AppendReallocAndDuplicate) {
    char* text = KwDuplicateString("ab");
    // The block may move when it grows, so the result has to replace the old pointer; only the
    // last one is freed.
    text = KwAppendStringRealloc(text, "cde");
    EXPECT_STREQ(text, "abcde");
    std::free(text);
}

TEST(KwCString, FindLastChar) {
    const char* path = "a/b/c";
    EXPECT_EQ(KwFindLastChar(path, '/'), path + 3);
    EXPECT_EQ(KwFindLastChar(path, 'x'), nullptr);
    // The terminator is not part of the search, unlike with strrchr, which would return a pointer
    // to the end of the text.
    EXPECT_EQ(KwFindLastChar(path, '\0'), nullptr);
}

TEST(KwCString, Trims) {
    struct Case { const char* in; const char* leading; const char* trailing; const char* both; };
    const Case cases[] = {
        {"  a b  ", "a b  ", "  a b", "a b"},
        {"   ", "", "", ""},
        {"x", "x", "x", "x"},
        {"", "", "", ""},
        {"\tabc\r\n", "abc\r\n", "\tabc", "abc"},
    };
    for (const Case& c : cases) {
        char buffer[32];
        // Trimming changes the buffer in place, so the input is copied in again before each of the
        // three calls. KwTrimLeadingWhite must return the buffer's own start, which means the
        // remaining text is moved to the front.
        std::strcpy(buffer, c.in);
        EXPECT_EQ(KwTrimLeadingWhite(buffer), buffer);
        EXPECT_STREQ(buffer, c.leading) << '"' << c.in << '"';
        std::strcpy(buffer, c.in);
        EXPECT_EQ(KwTrimTrailingWhite(buffer), buffer);
        EXPECT_STREQ(buffer, c.trailing) << '"' << c.in << '"';
        std::strcpy(buffer, c.in);
        EXPECT_STREQ(KwTrimWhite(buffer), c.both) << '"' << c.in << '"';
    }
}

TEST(KwCString, CompareNoCaseGivesSecondMinusFirst) {
    struct Case { const char* a; const char* b; int n; int expected; };  // n < 0: unbounded
    // The sign is the reverse of strcmp: "abc" against "abd" gives 'd' - 'c' = 1. When one text
    // ends first its zero takes part, so "ab" against "a" gives 0 - 'b'. Case is ignored for
    // equality only: "a" against "B" gives 66 - 97 = -31, where folded letters would give 1.
    const Case cases[] = {
        {"abc", "ABC", -1, 0},
        {"abc", "abd", -1, 1},
        {"abd", "abc", -1, -1},
        {"", "x", -1, 'x'},
        {"ab", "a", -1, -'b'},
        {"a", "B", -1, 'B' - 'a'},    // raw bytes decide, so negative
        {"abcX", "ABCY", 3, 0},
        {"abcX", "ABCY", 4, 1},
        {"abc", "xyz", 0, 0},
        {"ab", "abc", 5, 'c'},
    };
    for (const Case& c : cases) {
        int got = c.n < 0 ? KwCompareNoCase(c.a, c.b) : KwCompareNoCaseN(c.a, c.b, c.n);
        EXPECT_EQ(got, c.expected) << c.a << " / " << c.b << " n=" << c.n;
    }
}

}  // namespace
