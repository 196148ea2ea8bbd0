/*
 * Works on C strings: copies and appends bounded by the size of the target, formatting, malloc'ed
 * duplicates, trimming in place and comparison without regard to case. The bounded copies cut text
 * that does not fit and still terminate it.
 */
#include <Kw/cstring>

#include "KwCharClass.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// toupper takes unsigned byte values; a plain char may be negative.
int upper(char c) { return std::toupper(static_cast<unsigned char>(c)); }

// The result is b's byte minus a's at the first difference, taken before upper-casing: "abc"
// against "abd" gives 1, "a" against "B" gives 66 - 97 = -31. Strings that end together give 0.
int compareNoCase(const char* a, const char* b, size_t limit) {
    for (size_t i = 0; i < limit; ++i) {
        if (a[i] == '\0' || b[i] == '\0' || upper(a[i]) != upper(b[i])) {
            return static_cast<signed char>(b[i]) - static_cast<signed char>(a[i]);
        }
    }
    return 0;
}

}  // namespace

char* KwCopyString(char* dst, size_t dstSize, const char* src) {
    if (dstSize == 0) return dst;
    size_t n = std::strlen(src);
    if (n >= dstSize) n = dstSize - 1;
    std::memcpy(dst, src, n);
    dst[n] = '\0';
    return dst;
}

// src needs no terminator if it has n bytes. strncpy fills the rest of the n bytes with zeros when
// src is shorter.
char* KwCopyStringN(char* dst, size_t dstSize, const char* src, size_t n) {
    if (dstSize == 0) return dst;
    if (n >= dstSize) n = dstSize - 1;
    std::strncpy(dst, src, n);
    dst[n] = '\0';
    return dst;
}

char* KwAppendString(char* dst, size_t dstSize, const char* src) {
    size_t used = strnlen(dst, dstSize);
    if (used == dstSize) return dst;  // no terminator inside dst: no room to trust
    // With dstSize 8, "abcde" leaves room for 3 bytes, so appending "xyz" gives "abcdexy".
    KwCopyString(dst + used, dstSize - used, src);
    return dst;
}

// Returns the length the whole text needs, so a result of size or more means it was cut.
int KwVFormatString(char* buf, size_t size, const char* fmt, va_list args) {
    return std::vsnprintf(buf, size, fmt, args);
}

int KwFormatString(char* buf, size_t size, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    int n = KwVFormatString(buf, size, fmt, args);
    va_end(args);
    return n;
}

// str must come from malloc, and the caller must go on with the returned pointer, as realloc may
// move the block.
char* KwAppendStringRealloc(char* str, const char* text) {
    size_t had = std::strlen(str);
    size_t more = std::strlen(text);
    char* grown = static_cast<char*>(std::realloc(str, had + more + 1));
    std::memcpy(grown + had, text, more + 1);
    return grown;
}

const char* KwFindLastChar(const char* str, char c) {
    // strrchr would find the terminator itself.
    if (c == '\0') return nullptr;
    return std::strrchr(str, c);
}

char* KwDuplicateString(const char* str) {
    size_t n = std::strlen(str) + 1;
    char* copy = static_cast<char*>(std::malloc(n));
    std::memcpy(copy, str, n);
    return copy;
}

char* KwTrimTrailingWhite(char* str) {
    size_t length = std::strlen(str);
    size_t n = length;
    while (n > 0 && kwIsWhite(str[n - 1])) --n;
    if (n < length) str[n] = '\0';
    return str;
}

char* KwTrimLeadingWhite(char* str) {
    size_t skip = 0;
    while (str[skip] != '\0' && kwIsWhite(str[skip])) ++skip;
    // The ranges overlap, so memcpy would not do; the extra byte moves the terminator.
    if (skip > 0) std::memmove(str, str + skip, std::strlen(str + skip) + 1);
    return str;
}

char* KwTrimWhite(char* str) { return KwTrimTrailingWhite(KwTrimLeadingWhite(str)); }

int KwCompareNoCaseN(const char* a, const char* b, int n) {
    // A negative n would turn into a huge size_t, so it compares nothing and counts as equal.
    return n > 0 ? compareNoCase(a, b, static_cast<size_t>(n)) : 0;
}

int KwCompareNoCase(const char* a, const char* b) { return compareNoCase(a, b, SIZE_MAX); }
