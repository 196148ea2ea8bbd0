// KwArray and KwDArray: element life in exact-size storage, assignment
// between sizes, the paired quicksort with its tie order, checked indexing
// and the allocation-failure report.
#include <gtest/gtest.h>

#include <Kw/array>
#include <Kw/str>

#include <sys/resource.h>

#include <cstring>
#include <string>
#include <vector>

#include "KwStrProbe.h"

namespace {

// Counts what the array does to its elements.
struct Tracked {
    // Shared by all instances. A reset while elements exist makes live too small, and their
    // destructors would then take it below zero unless the caller sets it right again.
    static int live, copies, assignments;
    static void reset() { live = copies = assignments = 0; }

    Tracked() : value(0) { ++live; }
    Tracked(const Tracked& other) : value(other.value) { ++live; ++copies; }
    // Assignment leaves live alone, since it neither creates nor ends an element.
    Tracked& operator=(const Tracked& other)
    {
        value = other.value;
        ++assignments;
        return *this;
    }
    ~Tracked() { --live; }
    int value;
};
int Tracked::live, Tracked::copies, Tracked::assignments;

// Gives the elements the values 1 to n, so that a copy can be checked by position. The return may
// or may not copy the array, so callers reset the counters after this call, not before.
KwArray<Tracked> trackedArray(int n)
{
    KwArray<Tracked> a;
    a.setSize(n);
    for (int i = 0; i < n; ++i)
        a[i].value = i + 1;
    return a;
}

TEST(KwArray, SetSizeConstructsAndDestroysInPlace)
{
    KwArray<KwStr> names;
    EXPECT_EQ(names.size(), 0);
    EXPECT_EQ(names.items, nullptr);
    names.setSize(3);
    ASSERT_EQ(names.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(names[i].isNull());

    Tracked::reset();
    {
        KwArray<Tracked> a;
        a.setSize(3);
        EXPECT_EQ(Tracked::live, 3);
        a[0].value = 7;
        // Shrinking destroys from the end: element 0 must keep its 7.
        a.setSize(1);
        EXPECT_EQ(Tracked::live, 1);
        EXPECT_EQ(a[0].value, 7);
        a.setSize(0);
        EXPECT_EQ(Tracked::live, 0);
        EXPECT_EQ(a.items, nullptr);
        // Fills the array again so that its destructor has two elements to end. The check after
        // the block then covers destruction with content left.
        a.setSize(2);
    }
    EXPECT_EQ(Tracked::live, 0);
}

TEST(KwArray, AssignmentBetweenSizes)
{
    struct Case {
        int from, to;
        int copies, assignments;
    } cases[] = {
        {2, 5, 0, 2},  // smaller source: surplus destroyed, the rest assigned
        {5, 2, 5, 0},  // larger source: everything destroyed, then copied
        {3, 3, 0, 3},
        {0, 4, 0, 0},
    };
    for (const Case& c : cases) {
        KwArray<Tracked> source = trackedArray(c.from);
        KwArray<Tracked> target = trackedArray(c.to);
        Tracked::reset();
        // The reset set live to 0 although both arrays hold elements, so the true number is put
        // back before the assignment.
        Tracked::live = c.from + c.to;
        target = source;
        EXPECT_EQ(target.size(), c.from) << c.from << " to " << c.to;
        // Both arrays now hold c.from elements. For 2 to 5, the 7 live ones lose the surplus 3 and
        // leave 4; for 5 to 2, 7 less 2 plus 5 makes 10.
        EXPECT_EQ(Tracked::live, 2 * c.from);
        EXPECT_EQ(Tracked::copies, c.copies);
        EXPECT_EQ(Tracked::assignments, c.assignments);
        for (int i = 0; i < c.from; ++i)
            EXPECT_EQ(target[i].value, i + 1);
    }
}

TEST(KwArray, CopiesShareTheStrings)
{
    KwDArray<KwStr> names;
    names.append("alpha");
    names.append("beta");
    KwDArray<KwStr> copy(names);
    ASSERT_EQ(copy.size(), 2);
    EXPECT_EQ(copy[1], "beta");
    // Copying the array copies the string handles, not their text: both elements point at one
    // record, which counts two holders. This is checked before the assignment to base below, which
    // makes further copies.
    EXPECT_EQ(KwStrProbe::record(copy[0]), KwStrProbe::record(names[0]));
    EXPECT_EQ(KwStrProbe::refCount(names[0]), 2);

    KwArray<KwStr> base;
    base = names;
    EXPECT_EQ(base.size(), 2);
    EXPECT_EQ(base[0], "alpha");
}

TEST(KwDArray, AppendAndGrowKeepExactSize)
{
    KwDArray<int> numbers;
    numbers.append(4);
    numbers.append(9);
    ASSERT_EQ(numbers.size(), 2);
    EXPECT_EQ(numbers[0], 4);
    EXPECT_EQ(numbers[1], 9);

    KwDArray<KwStr> names;
    // Growing an empty array by nothing must not allocate: items stays null.
    names.grow(0);
    EXPECT_EQ(names.items, nullptr);
    names.grow(2);
    ASSERT_EQ(names.size(), 2);
    EXPECT_TRUE(names[1].isNull());
    names[0] = "first";
    // The argument refers into the storage that append replaces, so the element must be copied
    // before the old block is released.
    names.append(names[0]);  // an element of the array itself
    ASSERT_EQ(names.size(), 3);
    EXPECT_EQ(names[2], "first");
}

// One sort with its expected result. Order 0 sorts upwards and 1 downwards; first and last are
// both inclusive. The sorted lists cover the whole array, so elements outside the range are seen
// to stay put.
struct SortCase {
    const char* name;
    std::vector<int> keys;
    std::vector<const char*> names;
    int order, first, last;
    std::vector<int> sortedKeys;
    std::vector<const char*> sortedNames;
};

TEST(KwArray, SortWithCarriesTheCompanion)
{
    const SortCase cases[] = {
        {"ascending", {3, 1, 2}, {"c", "a", "b"}, 0, 0, 2, {1, 2, 3}, {"a", "b", "c"}},
        {"descending", {3, 1, 2}, {"c", "a", "b"}, 1, 0, 2, {3, 2, 1}, {"c", "b", "a"}},
        {"one element range", {3, 1, 2}, {"c", "a", "b"}, 0, 1, 1, {3, 1, 2}, {"c", "a", "b"}},
        {"part of the array", {9, 3, 1, 2, 0}, {"z", "c", "a", "b", "y"}, 0, 1, 3,
         {9, 1, 2, 3, 0}, {"z", "a", "b", "c", "y"}},
        {"first beyond the end", {2, 1}, {"b", "a"}, 0, 2, 5, {2, 1}, {"b", "a"}},
        // Ties: equal keys stay right of the pivot, so the quicksort decides
        // which of two names with one number comes first.
        {"ascending ties", {2, 1, 2, 1}, {"a", "b", "c", "d"}, 0, 0, 3,
         {1, 1, 2, 2}, {"b", "d", "c", "a"}},
        {"descending ties", {1, 2, 1, 2}, {"a", "b", "c", "d"}, 1, 0, 3,
         {2, 2, 1, 1}, {"b", "d", "c", "a"}},
    };
    for (const SortCase& c : cases) {
        KwDArray<int> keys;
        KwDArray<KwStr> names;
        for (size_t i = 0; i < c.keys.size(); ++i) {
            keys.append(c.keys[i]);
            names.append(c.names[i]);
        }
        // Sorts the keys and moves each name along with its key. The sort is not stable, and the
        // cases pin that down: keys 2 1 2 1 with names a b c d end as b d c a, with c before a
        // although a came first.
        keys.sortWith(names, c.order, c.first, c.last);
        for (size_t i = 0; i < c.keys.size(); ++i) {
            EXPECT_EQ(keys[i], c.sortedKeys[i]) << c.name << " at " << i;
            EXPECT_EQ(names[i], c.sortedNames[i]) << c.name << " at " << i;
        }
    }

    KwDArray<int> empty;
    KwDArray<KwStr> none;
    // A last index of -1 is what size() - 1 gives for an empty array, so it must be accepted as an
    // empty range.
    empty.sortWith(none, 0, 0, -1);
    EXPECT_EQ(empty.size(), 0);
}

// 5000000000 does not fit in 32 bits. Cut down to an int it would be 705032704, less than
// 1700000000, and "new" would wrongly come after "mid".
TEST(KwArray, SortWithLongKeys)
{
    KwDArray<long> times;
    KwDArray<KwStr> names;
    const long stamps[] = {1700000000L, 5000000000L, 1L};
    const char* labels[] = {"mid", "new", "old"};
    for (int i = 0; i < 3; ++i) {
        times.append(stamps[i]);
        names.append(labels[i]);
    }
    times.sortWith(names, 1, 0, 2);
    EXPECT_EQ(names[0], "new");
    EXPECT_EQ(names[1], "mid");
    EXPECT_EQ(names[2], "old");
}

// The sort passes pointers to the elements. The sign of the result gives the ascending order,
// which sortBy reverses for order 1.
int byText(const KwStr* a, const KwStr* b)
{
    return strcmp(a->cStr(), b->cStr());
}

TEST(KwArray, SortByAComparison)
{
    struct Case {
        int order;
        std::vector<const char*> sorted;
    } cases[] = {
        {0, {"apple", "fig", "kiwi", "pear"}},
        {1, {"pear", "kiwi", "fig", "apple"}},
    };
    for (const Case& c : cases) {
        KwDArray<KwStr> names;
        for (const char* name : {"pear", "apple", "kiwi", "fig"})
            names.append(name);
        names.sortBy(byText, c.order, 0, names.size() - 1);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(names[i], c.sorted[i]) << "order " << c.order << " at " << i;
    }
}

// An element type of this file only, so the operator[] below is certainly
// the one compiled here, with this file's assertions.
struct Probe {
    int value;
};

TEST(KwArrayDeathTest, IndexOutsideTheArrayAborts)
{
#ifdef NDEBUG
    GTEST_SKIP() << "built with NDEBUG (a release build type): the index checks are assertions";
#endif
    KwArray<Probe> a;
    a.setSize(3);
    // The pattern is the text of the failed assertion, so rewording the condition in operator[]
    // breaks this test. Index 3 is the first one past the end.
    EXPECT_DEATH(a[3].value = 1, "i<_size");
    EXPECT_DEATH(a[-1].value = 1, "i>=0");
    // Goes through a const reference because the const operator[] is a separate overload with its
    // own check.
    const KwArray<Probe>& view = a;
    EXPECT_DEATH((void)view[5], "i<_size");
}

TEST(KwArrayDeathTest, AllocationFailureReport)
{
    EXPECT_DEATH(KwArrayAllocationFailed(1000, 16),
                 "^\nUnable to allocate memory!\n"
                 "Attempted to allocate 1000 elements, total size: 16000\\.\n\n$");
}

#if !defined(__SANITIZE_ADDRESS__)
// Allows 512 MiB of address space, then asks for 100000000 strings of 16 bytes, about 1.6 GB. Call
// it only within a death test: the lowered limit stays with the process, and there that is a child
// which ends anyway.
void allocateBeyondTheAddressSpaceLimit()
{
    rlimit limit = {512L << 20, 512L << 20};
    setrlimit(RLIMIT_AS, &limit);
    KwArray<KwStr> huge;
    huge.setSize(100000000);
}
#endif

TEST(KwArrayDeathTest, StorageThatCannotGrowIsReported)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves more address space than any limit allows";
#else
    EXPECT_DEATH(allocateBeyondTheAddressSpaceLimit(),
                 "Attempted to allocate 100000000 elements, total size: 1600000000\\.");
#endif
}

}  // namespace
