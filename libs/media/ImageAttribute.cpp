/*
 * Keeps a typed value either inside the attribute or behind a pointer, and tracks who has to free
 * it. Assignment, set and the destructor release an old value through clearValue; a copy then
 * duplicates owned storage, while a move takes it over. Storage is freed when owned and external
 * are both set, so the flags must change together with the address.
 */
#include "ImageAttribute.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

ImageAttribute::ImageAttribute(const ImageAttribute& other) { takeCopyOf(other); }

// The default member values leave both flags false, so the assignment finds nothing to free.
ImageAttribute::ImageAttribute(ImageAttribute&& other) noexcept { *this = std::move(other); }

ImageAttribute& ImageAttribute::operator=(const ImageAttribute& other) {
    if (this != &other) {
        clearValue();
        takeCopyOf(other);
    }
    return *this;
}

ImageAttribute& ImageAttribute::operator=(ImageAttribute&& other) noexcept {
    if (this != &other) {
        clearValue();
        name = std::move(other.name);
        copyValue(other);
        // Both attributes hold the same address at this point; clearing the source's flags leaves
        // a single owner.
        other.owned = other.external = false;
        other.value = Value{};
    }
    return *this;
}

ImageAttribute::~ImageAttribute() { clearValue(); }

uint64_t ImageAttribute::byteCount() const {
    const int64_t typeSize = type.size();
    if (count <= 0 || typeSize <= 0) return 0;
    uint64_t bytes = 0;
    return __builtin_mul_overflow(uint64_t(typeSize), uint64_t(count), &bytes) ? UINT64_MAX
                                                                                : bytes;
}

void ImageAttribute::set(const std::string& newName, DataType newType, int newCount,
                         uint8_t newMode, const void* newValue, bool copy) {
    // Runs first, so newValue must not point into this attribute's own value. It also leaves both
    // flags false in case the allocation below throws.
    clearValue();
    name = newName;
    type = newType;
    count = newCount;
    mode = newMode;
    const uint64_t bytes = byteCount();
    // Three 4-byte values take 12 bytes and go to allocated storage; two take 8 and stay inside.
    if (bytes > sizeof value.bytes && copy) {
        void* storage = bytes == UINT64_MAX ? nullptr : std::malloc(bytes);
        if (!storage) throw std::bad_alloc();
        if (newValue)
            std::memcpy(storage, newValue, bytes);
        else
            std::memset(storage, 0, bytes);
        value.address = storage;
        owned = external = true;
    } else if (bytes > sizeof value.bytes) {
        value.address = const_cast<void*>(newValue);
        external = true;
    } else if (newValue) {
        std::memcpy(value.bytes, newValue, bytes);
    }
}

void ImageAttribute::setConstant(const std::string& newName, DataType newType, int newCount,
                                 const void* newValue, bool copy) {
    set(newName, newType, newCount, 0, newValue, copy);
}

void ImageAttribute::clearValue() {
    if (owned && external) std::free(value.address);
    value = Value{};
    owned = external = false;
}

void ImageAttribute::copyValue(const ImageAttribute& other) {
    type = other.type;
    count = other.count;
    mode = other.mode;
    owned = other.owned;
    external = other.external;
    value = other.value;
}

// Expects an attribute that owns nothing, since copyValue overwrites the address without freeing
// it.
void ImageAttribute::takeCopyOf(const ImageAttribute& other) {
    name = other.name;
    copyValue(other);
    if (!(owned && external)) return;
    const uint64_t bytes = byteCount();
    void* storage = std::malloc(bytes);
    if (!storage) {
        // The address still belongs to other; dropping it before the throw keeps this attribute's
        // destructor from freeing it.
        owned = external = false;
        value = Value{};
        throw std::bad_alloc();
    }
    std::memcpy(storage, other.value.address, bytes);
    value.address = storage;
}
