/*
 * Works out byte sizes, the float test and a sort order for DataType, with two tables indexed by
 * the base code.
 */
#include "DataType.h"

#include <algorithm>

namespace {

constexpr uint8_t kBaseCount = DataType::Pointer + 1;
// One entry per Base value in enum order, so a new base needs its place in both tables.
constexpr int64_t kBaseSizes[kBaseCount] = {0, 0, 1, 1, 2, 2, 4, 4, 8, 8, 2, 4, 8, 8, 8};
constexpr bool kBaseIsFloat[kBaseCount] = {false, false, false, false, false,
                                           false, false, false, false, false,
                                           true,  true,  true,  false, false};

}  // namespace

int64_t DataType::baseSize() const { return base < kBaseCount ? kBaseSizes[base] : 0; }

bool DataType::isFloat() const { return base < kBaseCount && kBaseIsFloat[base]; }

int64_t DataType::size() const {
    // A 3x3 float matrix gives 9 * 1 * 4 = 36; an array length of 0 or less counts as one element.
    return int64_t(components) * std::max<int64_t>(arrayLength, 1) * baseSize();
}

bool DataType::operator<(const DataType& other) const {
    if (base != other.base) return base < other.base;
    if (components != other.components) return components < other.components;
    if (arrayLength != other.arrayLength) return arrayLength < other.arrayLength;
    return role < other.role;
}
