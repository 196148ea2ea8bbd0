// The type of a value in an image description: a base type, how many of it
// make one element (vector or matrix), what a composite stands for, and an
// optional array length. Passed and copied as a whole 8-byte value.
#pragma once

#include <cstdint>

struct DataType {
    enum Base : uint8_t {
        Unset = 0,
        None = 1,
        UInt8 = 2,
        Int8 = 3,
        UInt16 = 4,
        Int16 = 5,
        UInt32 = 6,
        Int32 = 7,
        UInt64 = 8,
        Int64 = 9,
        Half = 10,
        Float = 11,
        Double = 12,
        String = 13,   // the address of zero-terminated characters
        Pointer = 14,
    };

    enum Role : uint8_t {
        NoRole = 0,
        Point = 1,
        Vector = 2,
        Normal = 3,
        Colour = 4,
        Timecode = 5,
        Keycode = 6,
    };

    uint8_t base = Unset;
    uint8_t components = 1;   // 1 scalar, 2..4 vector, 9 and 16 matrices
    uint8_t role = NoRole;
    uint8_t reserved = 0;
    int32_t arrayLength = 0;  // 0 for a single element

    constexpr DataType() = default;
    constexpr DataType(uint8_t base, uint8_t components = 1, uint8_t role = NoRole,
                       int32_t arrayLength = 0)
        : base(base), components(components), role(role), arrayLength(arrayLength) {}

    // Bytes of one value of the base type; 0 for a code outside the table.
    int64_t baseSize() const;
    bool isFloat() const;
    // components x max(arrayLength, 1) x baseSize.
    int64_t size() const;
    // Orders by base, components, arrayLength, then role.
    bool operator<(const DataType& other) const;
};

static_assert(sizeof(DataType) == 8, "a DataType is one 8-byte value");

// Fixed descriptors for the common kinds of values.
constexpr DataType kTypeFloat{DataType::Float};
constexpr DataType kTypePoint{DataType::Float, 3, DataType::Point};
constexpr DataType kTypeVector{DataType::Float, 3, DataType::Vector};
constexpr DataType kTypeNormal{DataType::Float, 3, DataType::Normal};
constexpr DataType kTypeColour{DataType::Float, 3, DataType::Colour};
constexpr DataType kTypeMatrix33{DataType::Float, 9};
constexpr DataType kTypeMatrix44{DataType::Float, 16};
constexpr DataType kTypeTransform{DataType::Float, 16};
constexpr DataType kTypeString{DataType::String};
constexpr DataType kTypeInt{DataType::Int32};
constexpr DataType kTypeHalf{DataType::Half};
constexpr DataType kTypeTimecode{DataType::UInt32, 1, DataType::Timecode, 2};
constexpr DataType kTypeKeycode{DataType::Int32, 1, DataType::Keycode, 7};
constexpr DataType kTypeFloat4{DataType::Float, 4};
