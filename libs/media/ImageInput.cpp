/*
 * Gives the base reader an empty description and its virtual destructor.
 */
#include "ImageInput.h"

ImageInput::ImageInput() : description(DataType()) {}

ImageInput::~ImageInput() = default;
