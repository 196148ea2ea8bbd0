// Turning a bottom-row-first buffer into a top-row-first one, or back.
#pragma once

#include <cstring>
#include <memory>
#include <new>

// A copy of width x height values (count = width x height, already checked)
// whose last row comes first; null when memory runs out.
template <typename T>
std::unique_ptr<T[]> KwReversedRows(const T* values, int width, int height) {
    std::unique_ptr<T[]> copy(new (std::nothrow) T[static_cast<size_t>(width) * height]);
    if (!copy) return copy;
    const size_t rowLength = static_cast<size_t>(width);
    for (int row = 0; row < height; ++row) {
        std::memcpy(&copy[(height - 1 - row) * rowLength], values + row * rowLength,
                    rowLength * sizeof(T));
    }
    return copy;
}
