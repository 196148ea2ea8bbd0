// KwStr in-place editing: stripping, removal, replacement, padding, widths
// and case. Every change un-shares first; removal from the front goes
// through remove(), which may only move the offset.
#include <Kw/str>

#include <cstring>

#include "KwCharClass.h"

namespace {

bool isLineBreak(char c)
{
    return c == '\r' || c == '\n';
}

void shiftCase(char* text, bool (*inClass)(char), int delta)
{
    for (char* c = text; *c; ++c) {
        if (inClass(*c))
            *c = static_cast<char>(*c + delta);
    }
}

}  // namespace

KwStr& KwStr::stripLeading(bool keepLineBreaks)
{
    const char* text = cStr();
    int n = 0;
    // With keepLineBreaks the strip stops at the first CR or LF, so white space after it stays
    // too.
    while (kwIsWhite(text[n]) && !(keepLineBreaks && isLineBreak(text[n])))
        ++n;
    if (n > 0)
        remove(0, n);
    return *this;
}

KwStr& KwStr::stripTrailing()
{
    const char* text = cStr();
    int end = static_cast<int>(length());
    int n = 0;
    // The bound n < end keeps an all-white text from being read before its start.
    while (n < end && kwIsWhite(text[end - 1 - n]))
        ++n;
    if (n > 0)
        remove(end - n, n);
    return *this;
}

KwStr& KwStr::removeWhite()
{
    int i = 0;
    while (i < length()) {
        int n = 0;
        while (kwIsWhite(cStr()[i + n]))
            ++n;
        // After a removal i stays, because the next character has moved to it. cStr() is read
        // afresh each time, since remove may move the buffer or the offset.
        if (n > 0)
            remove(i, n);
        else
            ++i;
    }
    return *this;
}

KwStr& KwStr::removeAt(int pos)
{
    return remove(pos, 1);
}

KwStr& KwStr::removeRange(int first, int end)
{
    // end is exclusive: removeRange(2, 5) removes 3 characters.
    return remove(first, end - first);
}

KwStr& KwStr::removeFirst(const char* text)
{
    KwStr holder;
    text = _outsideText(text, holder);
    _unshareIfShared();
    int pos;
    if (find(text, &pos))
        remove(pos, static_cast<int>(strlen(text)));
    return *this;
}

KwStr& KwStr::replace(int pos, int n, const char* text)
{
    KwStr holder;
    text = _outsideText(text, holder);
    _unshareIfShared();
    long oldLength = length();
    long m = static_cast<long>(strlen(text));
    long rest = oldLength - pos - n + 1;  // with the terminator
    // Growing makes room before the tail moves; shrinking moves the tail before the size drops, or
    // its end would be lost. Replacing 2 characters at 1 in "abcdef" by "XYZ" takes the size from
    // 7 to 8 and moves 4 bytes, "def" and the terminator.
    if (m > n) {
        _data->resize(_data->size() + m - n);
        memmove(cStr() + pos + m, cStr() + pos + n, rest);
    } else if (m < n) {
        memmove(cStr() + pos + m, cStr() + pos + n, rest);
        _data->resize(_data->size() + m - n);
    }
    memcpy(cStr() + pos, text, m);
    return *this;
}

KwStr& KwStr::replaceFirst(const char* from, const char* to)
{
    KwStr fromHolder, toHolder;
    from = _outsideText(from, fromHolder);
    to = _outsideText(to, toHolder);
    _unshareIfShared();
    int pos;
    if (!find(from, &pos))
        return *this;
    size_t fromLength = strlen(from);
    if (fromLength == strlen(to))
        memcpy(cStr() + pos, to, fromLength);
    else
        replace(pos, static_cast<int>(fromLength), to);
    return *this;
}

KwStr& KwStr::replaceAll(const char* from, const char* to)
{
    KwStr fromHolder, toHolder;
    from = _outsideText(from, fromHolder);
    to = _outsideText(to, toHolder);
    _unshareIfShared();
    // An empty from would match everywhere forever.
    if (*from == '\0')
        return *this;
    int fromLength = static_cast<int>(strlen(from));
    int toLength = static_cast<int>(strlen(to));
    int start = 0;
    while (const char* at = strstr(cStr() + start, from)) {
        int pos = static_cast<int>(at - cStr());
        if (fromLength == toLength) {
            memcpy(cStr() + pos, to, toLength);
        } else {
            remove(pos, fromLength);
            insert(pos, to);
        }
        // The search goes on behind the new text, so a to that contains from is not replaced
        // again: "a" to "aa" comes to an end.
        start = pos + toLength;
    }
    return *this;
}

KwStr& KwStr::padLeft(int n, char fill)
{
    if (n <= 0)
        return *this;
    _unshareIfShared();
    long oldLength = length();
    _data->grow(n);
    // The terminator moves with the text. This must come before the fill, which overwrites the
    // first n characters.
    memmove(cStr() + n, cStr(), oldLength + 1);
    memset(cStr(), fill, n);
    return *this;
}

KwStr& KwStr::padRight(int n, char fill)
{
    if (n <= 0)
        return *this;
    _unshareIfShared();
    long oldLength = length();
    _data->extend(n);
    // extend has written the new terminator, and the fill covers the old one: "ab" padded by 3
    // goes from size 3 to 6, with bytes 2 to 4 filled.
    memset(cStr() + oldLength, fill, n);
    return *this;
}

KwStr& KwStr::setWidth(int width)
{
    if (width < 0)  // would cut before the text
        width = 0;
    long oldLength = length();
    if (oldLength < width) {
        padRight(static_cast<int>(width - oldLength), ' ');
    } else if (oldLength > width) {
        // Must come before the resize: it sets _offset to 0 when it copies, and the new size
        // counts from _offset.
        _unshareIfShared();
        _data->resize(_offset + width + 1);
        cStr()[width] = '\0';
    }
    return *this;
}

KwStr& KwStr::appendPadded(const char* text, int width)
{
    // Works on a copy, so text may lie in this string's buffer. "ab" at width 4 adds "ab" and two
    // spaces; a longer text is cut.
    KwStr piece(text);
    piece.setWidth(width);
    return append(piece.cStr());
}

KwStr& KwStr::toUpper()
{
    _unshareIfShared();
    shiftCase(cStr(), kwIsLower, -32);
    return *this;
}

KwStr& KwStr::toLower()
{
    _unshareIfShared();
    shiftCase(cStr(), kwIsUpper, 32);
    return *this;
}
