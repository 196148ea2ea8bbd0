// KwStr conversions to numbers and truth values: the whole text must be
// the number (strtod/strtol may skip leading white space, nothing may
// follow).
#include <Kw/str>

#include <cfloat>
#include <cmath>
#include <cstdlib>

bool KwStr::parseDouble(double* value, bool allowNonFinite) const
{
    char* end;
    *value = strtod(cStr(), &end);
    // The first test rejects a text without a number, such as "", the second one with something
    // left over, such as "1.5x".
    if (end == cStr() || *end != '\0')
        return false;
    // "inf", "nan" and the overflowing "1e999" pass only with allowNonFinite.
    return allowNonFinite || !(std::isnan(*value) || std::fabs(*value) > DBL_MAX);
}

bool KwStr::parseFloat(float* value, bool allowNonFinite) const
{
    double wide;
    bool accepted = parseDouble(&wide, allowNonFinite);
    // "1e39" is finite as a double but above FLT_MAX, about 3.4e38, so parseDouble accepts it and
    // the float range needs its own test.
    if (std::isfinite(wide) && std::fabs(wide) > FLT_MAX) {
        // Narrowing would be undefined; as a float the value is infinite.
        *value = wide > 0 ? HUGE_VALF : -HUGE_VALF;
        return accepted && allowNonFinite;
    }
    *value = static_cast<float>(wide);
    return accepted;
}

namespace {

bool parseWhole(const char* text, int base, long* value)
{
    char* end;
    *value = strtol(text, &end, base);
    return end != text && *end == '\0';
}

}  // namespace

bool KwStr::parseLong(long* value) const
{
    // Base 10 knows no prefix: "010" is 10, and "0x10" is rejected at the x.
    return parseWhole(cStr(), 10, value);
}

bool KwStr::parseInt(int* value) const
{
    long wide;
    bool accepted = parseWhole(cStr(), 10, &wide);
    *value = static_cast<int>(wide);
    return accepted;
}

bool KwStr::parseHexInt(int* value) const
{
    long wide;
    // Base 16 also takes a 0x prefix: "1F" and "0x1F" both give 31.
    bool accepted = parseWhole(cStr(), 16, &wide);
    *value = static_cast<int>(wide);
    return accepted;
}

// Words match in either case, so "yes" is true. For a text that is neither a listed word nor "1"
// or "0" the result is false and *value stays unwritten.
bool KwStr::parseBool(bool* value) const
{
    static const char* const trueWords[] = {"TRUE", "ON", "YES"};
    static const char* const falseWords[] = {"FALSE", "OFF", "NO"};
    if (*this == "1") {
        *value = true;
        return true;
    }
    for (const char* word : trueWords) {
        if (compareNoCase(word) == 0) {
            *value = true;
            return true;
        }
    }
    if (*this == "0") {
        *value = false;
        return true;
    }
    for (const char* word : falseWords) {
        if (compareNoCase(word) == 0) {
            *value = false;
            return true;
        }
    }
    return false;
}
