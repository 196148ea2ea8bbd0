// Float-to-int conversions for the audio code, defined for every float: a
// plain (int) cast of NaN, an infinity or a value beyond the int range is
// undefined, and rates of 0 readily make such values.
#pragma once

#include <climits>
#include <cmath>

// (int)value where that is defined; NaN gives 0, values beyond the int range
// the nearest end.
inline int KwTruncateToInt(float value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483648.0f) return INT_MAX;
    if (value < -2147483648.0f) return INT_MIN;
    return static_cast<int>(value);
}

// (int)value into *out when the value is finite and within the int range;
// false otherwise, *out untouched.
inline bool KwTruncateToIntIfDefined(float value, int* out) {
    if (!(value >= -2147483648.0f && value < 2147483648.0f)) return false;
    *out = static_cast<int>(value);
    return true;
}
