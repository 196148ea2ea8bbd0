/*
 * Implements a non-owning text view that copies its characters only when a C string is needed and
 * no zero byte is known to follow them, and a few text helpers built on it.
 */
#include "TextView.h"

#include <cctype>
#include <cstdarg>
#include <cstring>

TextView::TextView(const char* text)
    : _data(text), _length(text ? std::strlen(text) : 0), _terminated(text != nullptr) {}

TextView::TextView(const std::string& text)
    : _data(text.c_str()), _length(text.size()), _terminated(true) {}

TextView::TextView(const char* data, size_t length)
    : _data(data), _length(data ? length : 0) {}

const char* TextView::cString() const {
    // Tested first because the data pointer may be null when the length is 0.
    if (_length == 0) return "";
    if (_terminated) return _data;
    // Refilled on each call, so a pointer from an earlier call should not be kept across a later
    // one.
    _terminatedCopy.assign(_data, _length);
    return _terminatedCopy.c_str();
}

// The views are taken by value, so copies made by cString last through the whole loop.
bool equalIgnoringCase(TextView a, TextView b) {
    const char* left = a.cString();
    const char* right = b.cString();
    for (;; ++left, ++right) {
        if (std::tolower(static_cast<unsigned char>(*left)) !=
            std::tolower(static_cast<unsigned char>(*right)))
            return false;
        if (*left == '\0') return true;
    }
}

FILE* openFile(TextView path, TextView mode) {
    return std::fopen(path.cString(), mode.cString());
}

std::string formatText(const char* format, ...) {
    char buffer[1024];
    va_list arguments;
    va_start(arguments, format);
    const int written = std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    return written < 0 ? std::string() : std::string(buffer);
}
