// Glob-to-expression conversion and matching, including a pattern that
// does not compile.
#include <gtest/gtest.h>

#include <Kw/matcher>

#include <string>

namespace {

// '*' becomes ".*", '?' becomes '.', and a literal dot is escaped. Each alternative gets its own
// anchors: a single pair around "a|b*" would give "^a|b.*$", which also finds a match in "ab".
TEST(KwStrMatcher, GlobBecomesAnchoredExpression) {
    struct Case { const char* glob; const char* expression; };
    const Case cases[] = {
        {"*.so", "^.*\\.so$"},
        {"a|b*", "^a$|^b.*$"},
        {"?", "^.$"},
        {"a+b(c)$^", "^a\\+b\\(c\\)\\$\\^$"},
        {"[ab]{2}\\x", "^[ab]{2}\\x$"},   // brackets, braces and backslashes stay
        {"", "^$"},
    };
    for (const Case& c : cases) {
        KwStrMatcher matcher;
        // The flags are glob first, then ignore case.
        matcher.setPattern(c.glob, true, false);
        EXPECT_EQ(matcher.pattern(), c.expression) << c.glob;
    }
}

TEST(KwStrMatcher, Matching) {
    struct Case { const char* pattern; bool isGlob, ignoreCase; const char* text; bool matches; };
    const Case cases[] = {
        {"*.so", true, false, "a.so", true},
        {"*.so", true, false, "a.so.1", false},
        {"*.so", true, false, "a_so", false},
        {"*.so", true, false, ".so", true},
        {"?", true, false, "x", true},
        {"?", true, false, "", false},
        {"?", true, false, "xy", false},
        {"a|b*", true, false, "a", true},
        {"a|b*", true, false, "ab", false},
        {"a|b*", true, false, "bcd", true},
        {"*.JPG", true, false, "x.jpg", false},
        {"*.JPG", true, true, "x.jpg", true},
        {"ab+c", false, false, "xabbbcx", true},   // expressions are not anchored
        {"^ab+c$", false, false, "xabbbcx", false},
        {"AB", false, true, "xaby", true},
    };
    for (const Case& c : cases) {
        KwStrMatcher matcher;
        matcher.setPattern(c.pattern, c.isGlob, c.ignoreCase);
        EXPECT_EQ(matcher.match(c.text), c.matches) << c.pattern << " on '" << c.text << "'";
    }
}

// A matcher without a pattern and one whose pattern does not compile both answer false. They
// differ in pattern(): null for the first, the text as given for the second.
TEST(KwStrMatcher, BrokenPatternMatchesNothing) {
    KwStrMatcher fresh;
    EXPECT_TRUE(fresh.pattern().isNull());
    EXPECT_FALSE(fresh.match("anything"));

    KwStrMatcher matcher;
    matcher.setPattern("a*", true, false);
    EXPECT_TRUE(matcher.match("abc"));
    matcher.setPattern("img[0-9.jpg", false, false);  // unbalanced '['
    EXPECT_EQ(matcher.pattern(), "img[0-9.jpg");
    EXPECT_FALSE(matcher.match("img[0-9.jpg"));
    EXPECT_FALSE(matcher.match("img1.jpg"));
    matcher.setPattern("img", false, false);  // usable again afterwards
    // "img" is an expression here, not a glob, so it is found inside the longer name.
    EXPECT_TRUE(matcher.match("img1.jpg"));
}

// Edits the string in place and returns the same object. Brackets, braces, bars and backslashes
// are left alone, as in the glob table above, so the result is not a fully literal expression:
// "[ab]" remains a character set.
TEST(KwStrMatcher, RegexEscape) {
    KwStr text("a.b*");
    EXPECT_EQ(&KwRegexEscape(&text), &text);
    EXPECT_EQ(text, "a\\.b\\*");
    KwStr all("+$^?()[]{}|\\");
    KwRegexEscape(&all);
    EXPECT_EQ(all, "\\+\\$\\^\\?\\(\\)[]{}|\\");
}

}  // namespace
