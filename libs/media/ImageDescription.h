// How an image reader describes an image: data and display windows, tiles,
// channels and their format, and named attributes. A description owns its
// lists and every attribute's owned storage; copies are independent (text
// attributes still point at the characters they were given).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DataType.h"
#include "ImageAttribute.h"
#include "TextView.h"

struct ImageDescription {
    int32_t x = 0, y = 0, z = 0;
    int32_t width = 0, height = 0, depth = 1;
    int32_t displayX = 0, displayY = 0, displayZ = 0;
    int32_t displayWidth = 0, displayHeight = 0, displayDepth = 0;
    int32_t tileWidth = 0, tileHeight = 0, tileDepth = 1;  // 0 x 0: not tiled
    int32_t channels = 0;
    DataType format;
    std::vector<DataType> channelFormats;  // empty when every channel uses format
    std::vector<std::string> channelNames;
    int32_t alphaChannel = -1;
    int32_t zChannel = -1;
    std::vector<ImageAttribute> attributes;  // in the order first set

    explicit ImageDescription(DataType format = DataType());
    // A flat image whose display window equals its data window, with the
    // default channel names.
    ImageDescription(int width, int height, int channels, DataType format);

    // "R", "G", "B", "A", "channel4", ... (or "A" / "I", "A" for one or two
    // channels); sets alphaChannel to match and zChannel to -1.
    void setDefaultChannelNames();

    // Bytes of one pixel: per-channel formats when native and given, else
    // channels x format size (all bits of 32 set when that exceeds them).
    uint64_t pixelBytes(bool native) const;
    // width x height x depth; 0 for a negative size, all bits set on overflow.
    uint64_t pixelCount() const;
    // pixelBytes x pixelCount; all bits set on overflow.
    uint64_t imageBytes(bool native) const;

    void setFormat(DataType newFormat) { format = newFormat; }

    // Sets one value, replacing the value (and the name's spelling) of an
    // attribute whose name matches without regard to case.
    void setAttribute(TextView name, DataType type, const void* value);
    // First attribute with this name and type (DataType() matches any type).
    // The pointer lasts until the attribute list changes.
    ImageAttribute* findAttribute(TextView name, DataType type, bool caseSensitive);
    const ImageAttribute* findAttribute(TextView name, DataType type,
                                        bool caseSensitive) const;
};
