// Base of the image readers: a reader describes the image it opened in its
// own description, which it owns.
#pragma once

#include "ImageDescription.h"

class ImageInput {
public:
    ImageInput();
    ImageInput(const ImageInput&) = delete;
    ImageInput& operator=(const ImageInput&) = delete;
    virtual ~ImageInput();

    virtual bool close() = 0;

    ImageDescription description;
};
