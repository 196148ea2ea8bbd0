// KwStr searching, substrings and tokenizing. Substrings share the buffer
// where they can: a suffix is the same record with a larger offset.
#include <Kw/str>

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

bool found(const char* start, const char* at, int* pos)
{
    if (!at)
        return false;
    // pos may be null when only the answer matters, and it is written only on success.
    if (pos)
        *pos = static_cast<int>(at - start);
    return true;
}

}  // namespace

bool KwStr::find(const char* text, int* pos) const
{
    return found(cStr(), strstr(cStr(), text), pos);
}

bool KwStr::find(char c, int* pos) const
{
    return found(cStr(), strchr(cStr(), c), pos);
}

bool KwStr::findNth(char c, int n, int* pos) const
{
    const char* text = cStr();
    for (int i = 0; i < length(); ++i) {
        // n counts from 1: the second ',' in "a,b,c" is at 3, and an n of 0 finds nothing.
        if (text[i] == c && --n == 0)
            return found(text, text + i, pos);
    }
    return false;
}

bool KwStr::findLast(char c, int* pos) const
{
    const char* text = cStr();
    for (long i = length() - 1; i >= 0; --i) {
        if (text[i] == c)
            return found(text, text + i, pos);
    }
    return false;
}

int KwStr::lastIndexOf(char c) const
{
    int pos;
    // INT_MAX, not -1, stands for not found.
    return findLast(c, &pos) ? pos : INT_MAX;
}

int KwStr::count(char c) const
{
    int n = 0;
    const char* text = cStr();
    for (long i = 0; i < length(); ++i)
        n += text[i] == c;
    return n;
}

bool KwStr::endsWith(const KwStr& tail) const
{
    if (tail.length() > length())
        return false;
    return right(static_cast<int>(tail.length())) == tail;
}

KwStr KwStr::left(int n) const
{
    KwStr copy(*this);
    // setWidth pads as well as cuts, so left(4) of "ab" ends in two spaces. It un-shares before it
    // writes, which leaves the original unchanged.
    copy.setWidth(n);
    return copy;
}

KwStr KwStr::right(int n) const
{
    if (n <= 0)
        return KwStr("");
    // More than there is would reach before the text: give all of it.
    long shown = n < length() ? n : length();
    KwStr suffix(*this);
    // right(2) of "abcdef" adds 6 - 2 = 4 to the offset and copies no text.
    suffix._offset += length() - shown;
    return suffix;
}

KwStr KwStr::dropLeft(int n) const
{
    return right(static_cast<int>(length()) - n);
}

KwStr KwStr::dropRight(int n) const
{
    return left(static_cast<int>(length()) - n);
}

KwStr KwStr::mid(int pos, int len) const
{
    // A len of 0 or less gives the whole text, whatever pos is.
    if (len <= 0)
        return *this;
    KwStr part = right(static_cast<int>(length()) - pos);
    part.setWidth(len);
    return part;
}

KwStr KwStr::sub(int pos, int len) const
{
    long available = length() - pos;
    // Cutting len here avoids mid's padding: from 4 in "abcdef" with a len of 5, mid gives "ef"
    // and three spaces, sub just "ef".
    if (len > available)
        len = static_cast<int>(available);
    if (len <= 0)
        return KwStr("");
    return mid(pos, len);
}

KwStr KwStr::without(int pos, int len) const
{
    KwStr copy(*this);
    copy.remove(pos, len);
    return copy;
}

KwStr KwStr::firstToken(const char* delimiters) const
{
    if (isNull())
        return KwStr();
    const char* text = cStr();
    size_t start = strspn(text, delimiters);
    if (text[start] == '\0')
        return KwStr();
    // text[start] is no delimiter, so the length is at least 1 and mid's whole-text case cannot
    // arise: ",,ab,c" with "," gives start 2 and length 2.
    return mid(static_cast<int>(start), static_cast<int>(strcspn(text + start, delimiters)));
}

KwStr KwStr::popLine()
{
    if (isNull())
        return KwStr();
    int end;
    if (!find('\n', &end)) {
        // The rest is the last line, and the string becomes null, which ends a loop over popLine.
        // "a\n" gives "a", then "", then null.
        KwStr whole(*this);
        _release();
        return whole;
    }
    KwStr line(cStr(), end);
    *this = right(static_cast<int>(length()) - end - 1);
    return line;
}

KwStr KwStr::popToken(const char* delimiters)
{
    KwStr token = firstToken(delimiters);
    if (token.isNull()) {
        _release();
        return token;
    }
    long end = strspn(cStr(), delimiters) + token.length();
    // Only one delimiter after the token is dropped: for ",ab,,c" end is 1 + 2 = 3, so 4
    // characters go and ",c" is left.
    if (end == length())
        _release();
    else
        remove(0, static_cast<int>(end + 1));
    return token;
}

char* KwStr::textEnd() const
{
    if (isNull())
        return nullptr;
    char* end = cStr() + strlen(cStr());
    if (end != cStr() + length())
        abort();
    return end;
}
