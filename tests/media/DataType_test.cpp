// Value type descriptors: the base-type tables, sizes of vectors and
// arrays, the ordering and the fixed descriptors.
#include <gtest/gtest.h>

#include "DataType.h"

namespace {

TEST(DataType, BaseTablesGiveSizeAndFloatMarks) {
    struct Case {
        uint8_t base;
        int64_t size;
        bool isFloat;
    };
    // Codes past the end of the table, 15 and 255, must give size 0 and not float, so an unknown
    // code never reads beyond it.
    const Case cases[] = {
        {DataType::Unset, 0, false},  {DataType::None, 0, false},   {DataType::UInt8, 1, false},
        {DataType::Int8, 1, false},   {DataType::UInt16, 2, false}, {DataType::Int16, 2, false},
        {DataType::UInt32, 4, false}, {DataType::Int32, 4, false},  {DataType::UInt64, 8, false},
        {DataType::Int64, 8, false},  {DataType::Half, 2, true},    {DataType::Float, 4, true},
        {DataType::Double, 8, true},  {DataType::String, 8, false}, {DataType::Pointer, 8, false},
        {15, 0, false},               {255, 0, false},  // outside the table
    };
    for (const Case& c : cases) {
        // The cast makes a failure print the code as a number; a uint8_t would be printed as a
        // character.
        EXPECT_EQ(DataType(c.base).baseSize(), c.size) << int(c.base);
        EXPECT_EQ(DataType(c.base).isFloat(), c.isFloat) << int(c.base);
    }
}

TEST(DataType, SizeCountsComponentsAndArrayElements) {
    // The size is base size * components * elements, here 4 * 16 = 64. An array length of 0 or
    // less counts as one element, and the role has no influence: 4 * 1 * 7 = 28 with role 6.
    EXPECT_EQ(DataType(DataType::Float, 16).size(), 64);
    EXPECT_EQ(DataType(DataType::UInt16, 3, 0, 0).size(), 6);   // one element
    EXPECT_EQ(DataType(DataType::UInt16, 3, 0, -4).size(), 6);  // negative counts as one
    EXPECT_EQ(DataType(DataType::Int32, 1, 6, 7).size(), 28);
    // About 4.4 * 10^12, far beyond 32 bits, so the product has to be formed in 64 bits. The LL
    // does the same for the expected value.
    EXPECT_EQ(DataType(DataType::Double, 255, 0, 0x7FFFFFFF).size(), 255LL * 0x7FFFFFFF * 8);
}

TEST(DataType, UnsetTypeIsBaseZeroOfOneComponent) {
    const DataType unset;
    EXPECT_EQ(unset.base, 0);
    EXPECT_EQ(unset.components, 1);
    EXPECT_EQ(unset.role, 0);
    EXPECT_EQ(unset.reserved, 0);
    EXPECT_EQ(unset.arrayLength, 0);
}

TEST(DataType, OrdersByBaseComponentsArrayLengthThenRole) {
    // The constructor takes the role before the array length, but the ordering looks at the length
    // first. The lower-ranked fields often point the other way, as in 9, 9, 9 against 1, 0, 0, so
    // a wrong order of comparison fails.
    EXPECT_TRUE(DataType(2, 9, 9, 9) < DataType(3, 1, 0, 0));
    EXPECT_TRUE(DataType(200, 1) < DataType(201, 1));  // the base compares unsigned
    EXPECT_TRUE(DataType(4, 2, 9, 9) < DataType(4, 3, 0, 0));
    EXPECT_TRUE(DataType(4, 3, 9, -1) < DataType(4, 3, 0, 0));  // the length compares signed
    EXPECT_TRUE(DataType(4, 3, 1, 2) < DataType(4, 3, 2, 2));
    // Equal descriptors are not less than each other, as sorted containers require.
    EXPECT_FALSE(DataType(4, 3, 2, 2) < DataType(4, 3, 2, 2));
}

TEST(DataType, FixedDescriptors) {
    struct Case {
        DataType type;
        int base, components, role, arrayLength;
    };
    // The expected numbers are written out instead of using the named constants, so renumbering a
    // base type or role fails here. Point, vector, normal and colour have the same base and three
    // components and are told apart by role alone.
    const Case cases[] = {
        {kTypeFloat, 11, 1, 0, 0},     {kTypePoint, 11, 3, 1, 0},      {kTypeVector, 11, 3, 2, 0},
        {kTypeNormal, 11, 3, 3, 0},    {kTypeColour, 11, 3, 4, 0},     {kTypeMatrix33, 11, 9, 0, 0},
        {kTypeMatrix44, 11, 16, 0, 0}, {kTypeTransform, 11, 16, 0, 0}, {kTypeString, 13, 1, 0, 0},
        {kTypeInt, 7, 1, 0, 0},        {kTypeHalf, 10, 1, 0, 0},       {kTypeTimecode, 6, 1, 5, 2},
        {kTypeKeycode, 7, 1, 6, 7},    {kTypeFloat4, 11, 4, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.type.base, c.base);
        EXPECT_EQ(c.type.components, c.components);
        EXPECT_EQ(c.type.role, c.role);
        EXPECT_EQ(c.type.arrayLength, c.arrayLength);
        EXPECT_EQ(c.type.reserved, 0);
    }
}

}  // namespace
