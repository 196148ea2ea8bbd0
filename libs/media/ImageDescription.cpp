/*
 * Builds image descriptions, computes their byte sizes and keeps their named attributes. Size
 * products that overflow 64 bits become the largest value instead of wrapping, so a caller sees a
 * huge number rather than a small wrong one. Attributes are found by a linear search, and
 * setAttribute uses the same search, so it replaces a matching entry instead of adding a second.
 */
#include "ImageDescription.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint64_t kAllBits = UINT64_MAX;
constexpr uint64_t kMaxPixelBytes = 0xFFFFFFFE;

uint64_t multiplyOrAllBits(uint64_t a, uint64_t b) {
    uint64_t product = 0;
    return __builtin_mul_overflow(a, b, &product) ? kAllBits : product;
}

bool isAnyType(const DataType& type) {
    return type.base == DataType::Unset && type.components == 1 && type.arrayLength == 0;
}

bool sameType(const DataType& a, const DataType& b) {
    return a.base == b.base && a.components == b.components && a.role == b.role &&
           a.arrayLength == b.arrayLength;
}

bool sameName(const std::string& attributeName, TextView name, bool caseSensitive) {
    if (!caseSensitive) return equalIgnoringCase(attributeName, name);
    // Lengths are compared first, so memcmp stays within both strings; at length 0 it is not
    // called, as the view's pointer may be null.
    return attributeName.size() == name.length() &&
           (name.length() == 0 || std::memcmp(attributeName.data(), name.data(), name.length()) == 0);
}

}  // namespace

// The parameter hides the member, so this-> is needed to reach the stored format.
ImageDescription::ImageDescription(DataType format) : format(format) { this->format.reserved = 0; }

ImageDescription::ImageDescription(int width, int height, int channels, DataType format)
    : width(width), height(height), displayWidth(width), displayHeight(height),
      displayDepth(1), channels(channels), format(format) {
    setDefaultChannelNames();
}

void ImageDescription::setDefaultChannelNames() {
    channelNames.clear();
    alphaChannel = -1;
    zChannel = -1;
    if (channels <= 0) return;
    if (channels == 1) {
        channelNames = {"A"};
    } else if (channels == 2) {
        channelNames = {"I", "A"};
        alphaChannel = 1;
    } else if (channels == 3) {
        channelNames = {"R", "G", "B"};
    } else {
        channelNames = {"R", "G", "B", "A"};
        // Six channels get R, G, B, A, channel4 and channel5.
        for (int channel = 4; channel < channels; ++channel)
            channelNames.push_back(formatText("channel%d", channel));
        alphaChannel = 3;
    }
}

uint64_t ImageDescription::pixelBytes(bool native) const {
    if (channels < 0) return 0;
    if (native && !channelFormats.empty()) {
        // Formats of 2, 2, 2 and 4 bytes give 10. Channels without a format, or formats beyond the
        // channel count, add nothing.
        const size_t used = std::min<size_t>(channels, channelFormats.size());
        uint64_t sum = 0;
        for (size_t channel = 0; channel < used; ++channel)
            sum += uint64_t(channelFormats[channel].size());
        return sum;
    }
    const uint64_t bytes = multiplyOrAllBits(uint64_t(format.size()), uint64_t(channels));
    return bytes > kMaxPixelBytes ? kMaxPixelBytes + 1 : bytes;
}

uint64_t ImageDescription::pixelCount() const {
    // Checked before the casts, which would turn -1 into a huge unsigned number. A depth of 0
    // counts like 1 below.
    if (width < 0 || height < 0 || depth < 0) return 0;
    const uint64_t flat = multiplyOrAllBits(uint64_t(width), uint64_t(height));
    return depth > 1 ? multiplyOrAllBits(flat, uint64_t(depth)) : flat;
}

uint64_t ImageDescription::imageBytes(bool native) const {
    return multiplyOrAllBits(pixelBytes(native), pixelCount());
}

void ImageDescription::setAttribute(TextView name, DataType type, const void* value) {
    // Matches any type and ignores case, so setting "artist" replaces "Artist" even when the types
    // differ.
    ImageAttribute* attribute = findAttribute(name, DataType(), false);
    if (!attribute) {
        // Growing the vector can move the attributes, so pointers got earlier from findAttribute
        // may dangle.
        attributes.emplace_back();
        attribute = &attributes.back();
    }
    attribute->clearValue();
    const std::string text = name.data() ? std::string(name.data(), name.length()) : std::string();
    attribute->set(text, type, 1, 0, value, true);
}

ImageAttribute* ImageDescription::findAttribute(TextView name, DataType type, bool caseSensitive) {
    for (ImageAttribute& attribute : attributes)
        if (sameName(attribute.name, name, caseSensitive) &&
            (isAnyType(type) || sameType(attribute.type, type)))
            return &attribute;
    return nullptr;
}

const ImageAttribute* ImageDescription::findAttribute(TextView name, DataType type,
                                                      bool caseSensitive) const {
    // The cast lets both versions share one search, which changes nothing; the result is const
    // again.
    return const_cast<ImageDescription*>(this)->findAttribute(name, type, caseSensitive);
}
