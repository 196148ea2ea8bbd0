// Character classes of the C library for plain char values: bytes above 127
// are passed as unsigned char, never as negative ints.
#pragma once

#include <cctype>

inline bool kwIsWhite(char c)
{
    return isspace(static_cast<unsigned char>(c)) != 0;
}

inline bool kwIsLower(char c)
{
    return islower(static_cast<unsigned char>(c)) != 0;
}

inline bool kwIsUpper(char c)
{
    return isupper(static_cast<unsigned char>(c)) != 0;
}
