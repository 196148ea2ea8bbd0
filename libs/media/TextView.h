// Borrowed text for names, paths and file modes: a pointer and a length that
// own nothing, so the characters must outlive the view. Also the few text
// functions the image readers share.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

class TextView {
public:
    TextView() = default;
    TextView(const char* text);  // null gives the empty view
    TextView(const std::string& text);
    // Characters that need not be followed by a zero byte.
    TextView(const char* data, size_t length);

    const char* data() const { return _data; }
    size_t length() const { return _length; }

    // "" for an empty view; otherwise zero-terminated characters: the view's
    // own when a zero byte is known to follow them, else a copy held by the
    // view (valid while the view lives and is not changed).
    const char* cString() const;

private:
    const char* _data = nullptr;
    size_t _length = 0;
    bool _terminated = false;
    mutable std::string _terminatedCopy;
};

// Equal character by character after tolower, up to the first zero byte.
bool equalIgnoringCase(TextView a, TextView b);

FILE* openFile(TextView path, TextView mode);

// printf into text of at most 1023 characters (longer results are cut).
std::string formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
