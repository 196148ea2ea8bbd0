// $NAME expansion and reverse substitution over a map-backed environment
// (the process forms in a child), numbered names and splitting.
#include <Kw/strutils>

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "HeapInUse.h"
#include "MapEnv.h"
#include "StrTexts.h"

using testenv::MapEnv;
using testenv::Vars;
using strtest::texts;

namespace {

// Quotes and the <null> mark keep a null string apart from an empty one, in the comparisons as
// well as in the failure messages.
std::string shown(const KwStr& s) { return s.isNull() ? "<null>" : "'" + std::string(s.cStr()) + "'"; }

// Reduces a comparison result to -1, 0 or 1, because only its sign is checked.
int sign(int n) { return (n > 0) - (n < 0); }

// Next to plain values this holds the ones that could keep expansion going forever: a variable
// naming itself, a pair naming each other, one that grows by an 'x' at each step and one that
// doubles.
MapEnv expansionEnv() {
    return MapEnv(Vars{
        {"A", "/x/"},
        {"EMPTY", ""},
        {"NESTED", "$A"},
        {"SELF", "$SELF"},
        {"GROW", "x$GROW"},
        {"PING", "$PONG"},
        {"PONG", "$PING"},
        {"V", "/v"},
        {"DOUBLE", "$DOUBLE/$DOUBLE"},
    });
}

}  // namespace

TEST(KwExpandEnv, ReferencesFromAnEnvironment) {
    struct Case {
        const char* text;
        const char* expanded;      // values as they are
        const char* expandedPath;  // trailing '/' dropped from every value
    };
    // Each step turns "$GROW" into "x$GROW", so stopping 64 deep leaves 64 x's and the unexpanded
    // reference. The string must outlive the table, which holds a pointer into it.
    const std::string grown = std::string(64, 'x') + "$GROW";
    std::string manyReferences, manyValues;
    // 66 references are more than the 64 levels of nesting allowed, which shows that the limit
    // applies to depth and not to the number of references. The table takes its pointers after
    // this loop, since appending can move the text.
    for (int i = 0; i < 66; ++i) {
        manyReferences += "$V/";
        manyValues += "/v/";
    }
    // A name runs up to a '/', a blank, a tab or the end, so a second '$' belongs to it. The path
    // form drops the slash at the end of a value: with A as "/x/", "$A/b" becomes "/x/b" instead
    // of "/x//b".
    const Case cases[] = {
        {"plain/text", "plain/text", "plain/text"},
        {"$A/b", "/x//b", "/x/b"},
        {"$B/c", "$B/c", "$B/c"},                   // unset: left as written
        {"$", "$", "$"},                            // a trailing '$' names nothing
        {"x$", "x$", "x$"},
        {"$/y", "$/y", "$/y"},
        {"$A$B", "$A$B", "$A$B"},                   // the name is "A$B"
        {"$B/$A", "$B//x/", "$B//x"},
        {"$A $B\t$A", "/x/ $B\t/x/", "/x $B\t/x"},
        {"$EMPTY/z", "/z", "/z"},
        {"$NESTED/q", "/x//q", "/x/q"},             // a value's '$' is expanded too
        {"$SELF/s", "$SELF/s", "$SELF/s"},          // refers to itself: stops
        {"$PING", "$PING", "$PING"},                // through another variable
        {"$GROW", grown.c_str(), grown.c_str()},   // grows: stops 64 deep
        {manyReferences.c_str(), manyValues.c_str(), manyValues.c_str()},  // no cap on their count
        {"$DOUBLE/x:$V", "$DOUBLE/x:/v", "$DOUBLE/x:/v"},  // doubles at each step: stays
        {"\x7f", "$", "$"},                         // the unset marker's own byte
    };
    for (const Case& c : cases) {
        MapEnv env = expansionEnv();
        EXPECT_EQ(shown(KwExpandedEnv(c.text, env)), shown(c.expanded)) << c.text;
        EXPECT_EQ(shown(KwExpandedEnvPath(c.text, env)), shown(c.expandedPath)) << c.text;

        KwStr inPlace(c.text), inPlacePath(c.text);
        // The in-place forms must return the very object they were given, not a copy.
        EXPECT_EQ(&KwExpandEnv(inPlace, env), &inPlace);
        EXPECT_EQ(&KwExpandEnvPath(inPlacePath, env), &inPlacePath);
        EXPECT_EQ(shown(inPlace), shown(c.expanded)) << c.text;
        EXPECT_EQ(shown(inPlacePath), shown(c.expandedPath)) << c.text;
    }
}

TEST(KwExpandEnv, CopyLeavesTheOriginalAndNullStaysNull) {
    MapEnv env = expansionEnv();
    KwStr original("$A/b");
    // This handle shares the original's text, so an expansion written into the shared buffer would
    // show in both.
    KwStr sharing(original);
    EXPECT_EQ(shown(KwExpandedEnv(sharing, env)), "'/x//b'");
    EXPECT_EQ(shown(original), "'$A/b'");
    EXPECT_EQ(shown(sharing), "'$A/b'");
    EXPECT_TRUE(KwExpandedEnv(KwStr(), env).isNull());
}

// "$A" makes the text grow by the length of what it expands to, less 2.
TEST(KwExpandEnv, GrowthUpTo1MiBExpandsInFull) {
    const size_t mib = 1 << 20;
    std::string hundredReferences, hundredValues;
    for (int i = 0; i < 100; ++i) {
        hundredReferences += "$P ";
        hundredValues += std::string(1000, 'p') + " ";
    }
    struct Case {
        const char* what;
        Vars vars;
        std::string expanded;
    };
    const Case cases[] = {
        {"a value of about 100 KB", {{"A", std::string(100000, 'v')}}, std::string(100000, 'v')},
        {"about 100 KB from nested values", {{"A", hundredReferences}, {"P", std::string(1000, 'p')}}, hundredValues},
        {"a growth of 1 MiB exactly", {{"A", std::string(mib + 2, 'v')}}, std::string(mib + 2, 'v')},
        {"one byte more", {{"A", std::string(mib + 3, 'v')}}, "$A"},
    };
    for (const Case& c : cases) {
        MapEnv env(c.vars);
        const std::string expanded = KwExpandedEnv("$A", env).cStr();
        EXPECT_EQ(expanded.size(), c.expanded.size()) << c.what;
        EXPECT_TRUE(expanded == c.expanded) << c.what;
    }
}

// Refusing a reference that would outgrow the bound costs what refusing the
// first one did, however often the text repeats it.
TEST(KwExpandEnv, RepeatedReferencesThatOutgrowTheBoundCostAboutOne) {
    std::string repeated;
    for (int i = 0; i < 200; ++i) repeated += "$A ";
    for (const char* value : {"$A $A", "$A/$A/$A/$A"}) {
        SCOPED_TRACE(value);
        MapEnv env(Vars{{"A", value}});
        EXPECT_EQ(shown(KwExpandedEnv("$A", env)), "'$A'");
        const long forOne = env.lookups;
        env.lookups = 0;
        EXPECT_EQ(KwExpandedEnv(repeated.c_str(), env).cStr(), repeated);
        EXPECT_LE(env.lookups, 2 * forOne) << "for one reference: " << forOne;
    }
}

// The growth is what the result has more than the text: the text's own
// length gives no room, and a value shorter than its reference makes some.
TEST(KwExpandEnv, GrowthIsCountedFromTheTextsLength) {
    const size_t mib = 1 << 20;
    const std::string tail = "/" + std::string(32, 't');  // "$A" and the tail: 35 bytes
    struct Case {
        const char* what;
        Vars vars;
        std::string text;
        std::string expanded;
    };
    const Case cases[] = {
        {"a growth of 1 MiB exactly", {{"A", std::string(mib + 2, 'v')}}, "$A" + tail,
         std::string(mib + 2, 'v') + tail},
        {"one byte more", {{"A", std::string(mib + 3, 'v')}}, "$A" + tail, "$A" + tail},
        {"as long again as the text", {{"A", std::string(mib + 35, 'v')}}, "$A" + tail, "$A" + tail},
        {"room made by an empty value", {{"E", ""}, {"A", std::string(mib + 4, 'v')}}, "$E/$A" + tail,
         "/" + std::string(mib + 4, 'v') + tail},
        {"half each", {{"H", std::string(mib / 2 + 2, 'h')}}, "$H $H",
         std::string(mib / 2 + 2, 'h') + " " + std::string(mib / 2 + 2, 'h')},
        {"half and a byte each", {{"H", std::string(mib / 2 + 3, 'h')}}, "$H $H",
         std::string(mib / 2 + 3, 'h') + " $H"},
    };
    for (const Case& c : cases) {
        MapEnv env(c.vars);
        const std::string expanded = KwExpandedEnv(c.text.c_str(), env).cStr();
        EXPECT_EQ(expanded.size(), c.expanded.size()) << c.what;
        EXPECT_TRUE(expanded == c.expanded) << c.what;
    }
}

namespace {

// Notes the most heap in use at any of its lookups.
class HeapWatchingEnv : public MapEnv {
public:
    char* get(const char* name) override {
        size_t inUse = heaptest::heapInUse();
        if (inUse > mostInUse) mostInUse = inUse;
        return MapEnv::get(name);
    }

    size_t mostInUse = 0;
};

}  // namespace

// An unset name costs nothing beyond its place in the text and the result.
TEST(KwExpandEnv, UnsetNamesKeepNoMemory) {
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "$u" + std::to_string(100000 + i) + " ";
    HeapWatchingEnv env;
    const size_t before = heaptest::heapInUse();
    EXPECT_EQ(KwExpandedEnv(text.c_str(), env).cStr(), text);
    EXPECT_EQ(env.lookups, 20000);
    const size_t kept = env.mostInUse > before ? env.mostInUse - before : 0;
    EXPECT_LE(kept, 8 * text.size()) << "for a text of " << text.size() << " bytes";
}

namespace {

std::string times(const std::string& piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += piece;
    return text;
}

// Values whose expansion depends on how deep they are met: a chain of 70,
// C0 to C70 ending in "end"; G refers to itself and H to G, one step
// further down; a three-way cycle ONE, TWO, THREE; and a tree in which
// each X holds two references to the next one, down to X64, a lone "/".
MapEnv depthEnv() {
    Vars vars{{"C70", "end"}, {"G", "g$G"}, {"H", "$G"}, {"ONE", "a$TWO"}, {"TWO", "b$THREE"},
              {"THREE", "c$ONE"}, {"X64", "/"}};
    for (int i = 0; i < 70; ++i) vars["C" + std::to_string(i)] = "c$C" + std::to_string(i + 1);
    for (int i = 0; i < 64; ++i) {
        const std::string next = "$X" + std::to_string(i + 1);
        vars["X" + std::to_string(i)] = next + " " + next;
    }
    return MapEnv(vars);
}

// What the X tree gives below `levels` branchings: 2^levels leaves.
std::string tree(int levels, const std::string& leaf) {
    return levels == 0 ? leaf : tree(levels - 1, leaf) + " " + tree(levels - 1, leaf);
}

}  // namespace

// A reference in a value met at depth 64 stays as written, whatever it
// refers to; the same value met higher up expands further.
TEST(KwExpandEnv, ValuesMetAtDifferentDepths) {
    struct Case {
        const char* text;
        std::string expanded;
        std::string expandedPath;
    };
    const std::string c63 = times("c", 63), c64 = times("c", 64), g64 = times("g", 64), g63 = times("g", 63);
    const Case cases[] = {
        {"$C0", c64 + "$C64", c64 + "$C64"},
        {"$C6", c64 + "$C70", c64 + "$C70"},  // C69 is met at depth 64
        {"$C7", c63 + "end", c63 + "end"},    // C70 is
        {"$C7 $C6 $C7", c63 + "end " + c64 + "$C70 " + c63 + "end",
         c63 + "end " + c64 + "$C70 " + c63 + "end"},
        {"$C10", times("c", 60) + "end", times("c", 60) + "end"},
        {"$G $H", g64 + "$G " + g63 + "$G", g64 + "$G " + g63 + "$G"},
        {"$H $G", g63 + "$G " + g64 + "$G", g63 + "$G " + g64 + "$G"},
        {"$ONE", times("abc", 21) + "a$TWO", times("abc", 21) + "a$TWO"},
        {"$TWO", times("bca", 21) + "b$THREE", times("bca", 21) + "b$THREE"},
        // X58 reaches X64 at depth 7; a trailing '/' dropped leaves nothing
        // of it.
        {"$X58", tree(6, "/"), tree(6, "")},
        // X1 reaches X64 at depth 64 and X0 reaches X63 there: 2^63
        // leaves, far beyond the bound.
        {"$X0 $X1", "$X0 $X1", "$X0 $X1"},
        {"$X1/$X58", "$X1/" + tree(6, "/"), "$X1/" + tree(6, "")},
    };
    for (const Case& c : cases) {
        MapEnv env = depthEnv();
        EXPECT_EQ(KwExpandedEnv(c.text, env).cStr(), c.expanded) << c.text;
        EXPECT_EQ(KwExpandedEnvPath(c.text, env).cStr(), c.expandedPath) << c.text;
    }
}

// Each variable is looked up once in a call, however often its value is
// met: W's 1000 references to V cost no lookups after the first, nor do V's
// references to a variable with a long name and to an unset one.
TEST(KwExpandEnv, EachVariableIsLookedUpOnce) {
    const std::string longName(5000, 'n');
    MapEnv env(Vars{{longName, ""}, {"V", "$" + longName + "/$UNSET/"}, {"W", times("$V/", 1000)}});
    const std::string v = "/$UNSET/";
    EXPECT_EQ(KwExpandedEnv(times("$W/", 12).c_str(), env).cStr(), times(times(v + "/", 1000) + "/", 12));
    EXPECT_EQ(env.lookups, 4);
    env.lookups = 0;
    // Trailing '/' dropped: V is "$<long name>/$UNSET", W ends in "$V".
    EXPECT_EQ(KwExpandedEnvPath(times("$W/", 12).c_str(), env).cStr(),
              times(times("/$UNSET/", 999) + "/$UNSET/", 12));
    EXPECT_EQ(env.lookups, 4);
}

// The value matches without its trailing slash, and what follows must be a '/' or the end:
// "/home/u/" fits "/home/u/docs/a" but not "/home/user". An empty value, or "/" once its slash is
// gone, fits a path that starts with '/', so "/x" becomes "$ROOT/x".
TEST(KwSubstituteEnv, PathsBelowAVariablesDirectory) {
    struct Case {
        const char* path;
        const char* name;
        const char* result;
        bool done;
    };
    const Case cases[] = {
        {"/home/u/docs/a", "HOME", "$HOME/docs/a", true},
        {"/home/u", "HOME", "$HOME", true},
        {"/home/u/", "HOME", "$HOME", true},
        {"/home/u//x", "HOME", "$HOME/x", true},
        {"/home/user", "HOME", "/home/user", false},  // not a whole component
        {"/hom", "HOME", "/hom", false},
        {"/a/b", "A", "$A/b", true},
        {"/a", "A", "$A", true},
        {"/ab/c", "A", "/ab/c", false},
        {"/x", "ROOT", "$ROOT/x", true},              // "/" loses its only slash
        {"rel/a", "EMPTY", "rel/a", false},
        {"/rel/a", "EMPTY", "$EMPTY/rel/a", true},
        {"/x/y", "UNSET", "/x/y", false},
    };
    MapEnv env(Vars{{"HOME", "/home/u/"}, {"A", "/a"}, {"ROOT", "/"}, {"EMPTY", ""}});
    for (const Case& c : cases) {
        // Starts as the opposite of the expected answer, so a call that does not set it fails the
        // check. The last call shows that a null pointer is accepted.
        bool done = !c.done;
        EXPECT_EQ(shown(KwSubstitutedEnv(c.path, c.name, env, &done)), shown(c.result)) << c.path;
        EXPECT_EQ(done, c.done) << c.path;
        EXPECT_EQ(shown(KwSubstitutedEnv(c.path, c.name, env, nullptr)), shown(c.result)) << c.path;
    }
}

namespace {

// The process forms, run in a child because they set the environment.
int processFormsInChild() {
    const char* name = "TAVISK_STRUTILS_DIR";
    setenv(name, "/p/", 1);
    KwStr inPlace("$TAVISK_STRUTILS_DIR/a"), inPlacePath(inPlace.cStr()), substituted("/p/q");
    bool done = false;
    struct Check { KwStr got; const char* expected; };
    // The rows are evaluated in order while the table is built. The calls that edit in place and
    // the one that sets done have therefore run before the loop looks at the results.
    const Check checks[] = {
        {KwExpandedEnv("$TAVISK_STRUTILS_DIR/a"), "/p//a"},
        {KwExpandedEnvPath("$TAVISK_STRUTILS_DIR/a"), "/p/a"},
        {KwExpandEnv(inPlace), "/p//a"},
        {KwExpandEnvPath(inPlacePath), "/p/a"},
        {KwSubstitutedEnv("/p/b", name, &done), "$TAVISK_STRUTILS_DIR/b"},
        {KwSubstituteEnv(substituted, name) ? substituted : KwStr("not done"),
         "$TAVISK_STRUTILS_DIR/q"},
    };
    // The missing done flag counts as a failure of its own. With six rows the result is at most 7,
    // which fits in an exit status.
    int failures = done ? 0 : 1;
    for (const Check& c : checks) {
        if (c.got == c.expected) continue;
        std::cerr << "got " << shown(c.got) << ", expected " << c.expected << "\n";
        ++failures;
    }
    return failures;
}

}  // namespace

TEST(KwExpandEnv, ProcessFormsUseTheProcessEnvironment) {
    // The statement runs in a child process, so the setenv does not reach the other tests. An exit
    // status of 0 means that no check failed there.
    EXPECT_EXIT(std::exit(processFormsInChild()), testing::ExitedWithCode(0), "");
}

// Digit runs at the same place compare by value, everything else by bytes: "x2y10" comes after
// "x2y9", but "a10" before "ab9", since '1' is below 'b'. The long numbers catch a fixed-width
// conversion: 4294967296 is 2 to the 32nd and would wrap to 0, making "img4294967296" equal to
// "img0". Null equals null and comes before a text.
TEST(KwCompareNumbered, NumbersCompareByValue) {
    struct Case {
        KwStr a, b;
        int sign;
    };
    const Case cases[] = {
        {"img9", "img10", -1},
        {"img10", "img9", 1},
        {"f007", "f7", 0},                      // leading zeros do not count
        {"x2y10", "x2y9", 1},
        {"x2", "x2y", -1},
        {"x2y", "x2", 1},
        {"a10", "ab9", -1},                     // digits at different places: bytes
        {"abc", "abd", -1},
        {"b1", "a2", 1},                        // the text before the digits first
        {"", "", 0},
        {"a100000000000000000000", "a5", 1},    // beyond a long: still by value
        {"img2147483648", "img9", 1},           // beyond 32 bits
        {"img4294967296", "img0", 1},
        {"img99999999999999999999", "img100000000000000000000", -1},
        {"f000000000000000000000012x", "f12x", 0},
        {"n18446744073709551616b", "n18446744073709551616a", 1},  // equal numbers: what follows
        {KwStr(), KwStr(), 0},
        {KwStr(), "a", -1},
        {"a", KwStr(), 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sign(KwCompareNumbered(c.a, c.b)), c.sign) << shown(c.a) << " vs " << shown(c.b);
    }
}

// A text without digits is a success with value 0 and nothing consumed, so callers must look at
// the count to tell it from a real 0. The sign counts as consumed: "-5x" uses 2 characters.
TEST(KwCompareNumbered, LeadingNumbers) {
    struct Case {
        const char* text;
        bool read;
        int value, consumed;  // consumed -1: left untouched
    };
    const Case cases[] = {
        {"12ab", true, 12, 2},
        {"-5x", true, -5, 2},
        {"abc", true, 0, 0},
        {"99999999999999999999", false, 0, -1},
    };
    for (const Case& c : cases) {
        int value = 0, consumed = -1;
        EXPECT_EQ(KwStr(c.text).parseLeadingInt(&value, &consumed), c.read) << c.text;
        // The value is checked only after success. A number too large for an int fails, and then
        // it is the untouched count of -1 that matters.
        if (c.read) {
            EXPECT_EQ(value, c.value) << c.text;
        }
        EXPECT_EQ(consumed, c.consumed) << c.text;
    }
}

// Only a number at the very end is raised, so "a1b" gets a 2 appended like a name without a
// number. Leading zeros are lost: "take007" is followed by "take8". The twenty nines need a carry
// into a new digit, beyond what 64 bits hold.
TEST(KwNextName, NextOfANumberedSeries) {
    struct Case { const char* name; const char* next; };
    const Case cases[] = {
        {"shot9", "shot10"},
        {"shot", "shot2"},
        {"take007", "take8"},
        {"take99", "take100"},
        {"", "2"},
        {"7", "8"},
        {"a1b", "a1b2"},
        {"v2147483647", "v2147483648"},  // the largest int has a successor
        {"take2147483648", "take2147483649"},
        {"take4294967295", "take4294967296"},
        {"take99999999999999999999", "take100000000000000000000"},
        {"take000", "take1"},
    };
    for (const Case& c : cases) EXPECT_EQ(shown(KwNextName(c.name)), shown(c.next)) << c.name;
}

// The number of pieces is the number of separators plus one, so neighbouring and final separators
// yield empty pieces and an empty text yields one. KwSplitLines follows the same rule: two
// newlines give three pieces.
TEST(KwSplit, PiecesBetweenSeparators) {
    using Pieces = std::vector<std::string>;
    struct Case { const char* text; char separator; Pieces expected; };
    const Case cases[] = {
        {"a,,b", ',', {"a", "", "b"}},
        {"a,", ',', {"a", ""}},
        {",", ',', {"", ""}},
        {"", ',', {""}},
        {"abc", ',', {"abc"}},
        {"/usr/bin:/bin", ':', {"/usr/bin", "/bin"}},
    };
    for (const Case& c : cases) EXPECT_EQ(texts(KwSplit(c.text, c.separator)), c.expected) << c.text;
    EXPECT_EQ(texts(KwSplitLines("one\ntwo\n")), (Pieces{"one", "two", ""}));
}
