// One named value of an image description. A value of up to 8 bytes lives
// inside the record; a larger one lives in external storage, which the
// attribute frees only when it allocated it ("owned"). A copy of an owning
// attribute gets storage of its own. A text value (DataType::String) is the
// address of characters that must outlive the attribute and its copies.
#pragma once

#include <cstdint>
#include <string>

#include "DataType.h"

struct ImageAttribute {
    std::string name;
    DataType type;
    int32_t count = 0;
    uint8_t mode = 0;
    bool owned = false;     // the attribute allocated the external storage
    bool external = false;  // value.address points at the value
    union Value {
        unsigned char bytes[8];
        void* address;
    } value{};

    ImageAttribute() = default;
    ImageAttribute(const ImageAttribute& other);
    ImageAttribute(ImageAttribute&& other) noexcept;
    ImageAttribute& operator=(const ImageAttribute& other);
    ImageAttribute& operator=(ImageAttribute&& other) noexcept;
    ~ImageAttribute();

    // Fills every field with count values of the type read from value (zeros
    // when value is null). A value over 8 bytes is copied into owned storage
    // when copy is true, else referenced where it lies. An earlier owned
    // value is released first.
    void set(const std::string& name, DataType type, int count, uint8_t mode,
             const void* value, bool copy);
    void setConstant(const std::string& name, DataType type, int count, const void* value,
                     bool copy);
    // Frees owned storage; the value becomes 0 and both flags false.
    void clearValue();

    // Where the value's bytes are: inside the record or in external storage.
    const void* data() const { return external ? value.address : value.bytes; }
    // Bytes of the whole value, type size x count; all bits set on overflow.
    uint64_t byteCount() const;

private:
    // Every field but the name, as it stands.
    void copyValue(const ImageAttribute& other);
    // The name and copyValue, then storage of its own for an owned value.
    void takeCopyOf(const ImageAttribute& other);
};
