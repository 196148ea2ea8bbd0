// KwStr's life, sharing, comparisons, the insertion and removal primitives,
// concatenation and formatting.
#include <Kw/str>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ostream>

#include "KwCharClass.h"

namespace {

// One vsnprintf into 1024 bytes: formatted texts hold at most 1023 characters.
struct FormattedText {
    FormattedText(const char* fmt, va_list args) { vsnprintf(text, sizeof text, fmt, args); }
    char text[1024];
};

char upperByte(char c)
{
    return kwIsLower(c) ? static_cast<char>(c - 32) : c;
}

}  // namespace

KwStr::KwStr(const char* text) : _data(nullptr), _offset(0)
{
    if (text) {
        _data = new KwStr_LocalData(text);
        _data->addRef();
    }
}

KwStr::KwStr(const char* text, int n) : _data(nullptr), _offset(0)
{
    assign(text, n);
}

KwStr::KwStr(const KwStr& other) : _data(other._data), _offset(other._offset)
{
    if (_data)
        _data->addRef();
}

// Drops this handle's reference and deletes the record if it was the last one. With _data and
// _offset cleared the string is null, so a second call does nothing.
void KwStr::_release()
{
    if (_data) {
        _data->releaseRef();
        if (_data->refCount() == 0)
            delete _data;
    }
    _data = nullptr;
    _offset = 0;
}

// Takes the reference before dropping the old one, so sharing a string
// with itself or with a handle on the same record keeps the record alive.
void KwStr::_share(const KwStr& other)
{
    KwStr_LocalData* data = other._data;
    long offset = other._offset;
    if (data)
        data->addRef();
    _release();
    _data = data;
    _offset = offset;
}

// Copies from the visible start, so the fresh record has no hidden prefix and _offset must return
// to 0. The old record is not deleted here, because _unshareIfShared calls this only while another
// handle still holds it.
void KwStr::_unshare()
{
    KwStr_LocalData* fresh = new KwStr_LocalData(cStr());
    fresh->addRef();
    _data->releaseRef();
    _data = fresh;
    _offset = 0;
}

void KwStr::_unshareIfShared()
{
    if (_data->refCount() > 1)
        _unshare();
}

bool KwStr::_inOwnBuffer(const char* text) const
{
    if (!_data || !text)
        return false;
    // Compared as integers, because ordering pointers into different arrays gives no reliable
    // result.
    uintptr_t start = reinterpret_cast<uintptr_t>(_data->text());
    uintptr_t p = reinterpret_cast<uintptr_t>(text);
    return p >= start && p < start + _data->capacity();
}

// A change may move or free this buffer, so a text inside it is first
// copied into holder.
const char* KwStr::_outsideText(const char* text, KwStr& holder) const
{
    if (!_inOwnBuffer(text))
        return text;
    holder.assign(text);
    return holder.cStr();
}

KwStr& KwStr::assign(const char* text, int n)
{
    if (!text) {
        _release();
        return *this;
    }
    // A suffix of this very buffer needs no copy: with "abcdef" held, assigning its last 2
    // characters only sets _offset to 4. This also works on a shared record, because the offset
    // belongs to the handle.
    if (_inOwnBuffer(text) && text + n == _data->text() + _data->size() - 1) {
        _offset = text - _data->text();
        return *this;
    }
    KwStr_LocalData* fresh = new KwStr_LocalData(text, n);
    fresh->addRef();
    // Released only after the copy is made, because text may point into the old buffer.
    _release();
    _data = fresh;
    return *this;
}

KwStr& KwStr::assign(const char* text)
{
    if (!text) {
        _release();
        return *this;
    }
    return assign(text, static_cast<int>(strlen(text)));
}

KwStr& KwStr::assign(const KwStr& other)
{
    _share(other);
    return *this;
}

KwStr& KwStr::operator=(const KwStr& other)
{
    if (&other != this)
        assign(other);
    return *this;
}

char* KwStr::newCStr() const
{
    // The caller owns the copy and must free it with delete[].
    char* copy = new char[byteSize()];
    memcpy(copy, cStr(), byteSize());
    return copy;
}

KwStr& KwStr::setChar(int i, char c)
{
    _unshareIfShared();
    cStr()[i] = c;
    return *this;
}

std::ostream& KwStr::print(std::ostream& out) const
{
    if (_data)
        out << cStr();
    return out;
}

bool KwStr::operator==(const char* text) const
{
    // A null string equals only a null text, not an empty one, and strcmp never gets a null
    // pointer.
    if (isNull() || !text)
        return isNull() && !text;
    return strcmp(cStr(), text) == 0;
}

bool KwStr::operator==(const KwStr& other) const
{
    if (isNull() || other.isNull())
        return isNull() && other.isNull();
    return strcmp(cStr(), other.cStr()) == 0;
}

int KwStr::compare(const char* text) const
{
    return strcmp(cStr(), text);
}

int KwStr::compareN(const char* text, int n) const
{
    return strncmp(cStr(), text, n);
}

int KwStr::comparePrefix(const char* text) const
{
    return strncmp(cStr(), text, strlen(text));
}

int KwStr::compareNoCaseN(const char* text, int n) const
{
    const char* mine = cStr();
    for (int i = 0; i < n; ++i) {
        if (mine[i] == '\0')
            return text[i] != '\0' ? -1 : 0;
        if (text[i] == '\0')
            return 1;
        // Bytes compare as signed char after upper-casing, so those from 128 up sort before ASCII.
        signed char a = static_cast<signed char>(upperByte(mine[i]));
        signed char b = static_cast<signed char>(upperByte(text[i]));
        if (a != b)
            return a < b ? -1 : 1;
    }
    return 0;
}

int KwStr::compareNoCasePrefix(const char* text) const
{
    return compareNoCaseN(text, static_cast<int>(strlen(text)));
}

int KwStr::compareNoCase(const char* text) const
{
    long theirs = static_cast<long>(strlen(text));
    // Taking the longer length lets the loop reach the shorter text's terminator: "ab" against
    // "abc" runs to index 2 and gives -1.
    long n = length() > theirs ? length() : theirs;
    return compareNoCaseN(text, static_cast<int>(n));
}

void KwStr::_insert(int pos, const char* text, int n)
{
    _unshareIfShared();
    long oldSize = _data->size();
    _data->resize(oldSize + n);
    char* visible = cStr();
    // Moves the tail together with its terminator: inserting 2 characters at 1 in "abcd" (size 5,
    // offset 0) moves 5 - 0 - 1 = 4 bytes.
    memmove(visible + pos + n, visible + pos, oldSize - _offset - pos);
    memcpy(visible + pos, text, n);
}

KwStr& KwStr::insert(int pos, const char* text, int n)
{
    // _insert resizes the buffer before it reads text, so a text inside it needs its own copy
    // first.
    if (_inOwnBuffer(text)) {
        KwStr copy(text, n);
        _insert(pos, copy.cStr(), n);
    } else {
        _insert(pos, text, n);
    }
    return *this;
}

KwStr& KwStr::insert(int pos, const char* text)
{
    return insert(pos, text, static_cast<int>(strlen(text)));
}

KwStr& KwStr::insert(int pos, char c)
{
    _insert(pos, &c, 1);
    return *this;
}

KwStr& KwStr::append(const char* text)
{
    return insert(static_cast<int>(length()), text);
}

KwStr& KwStr::remove(int pos, int n)
{
    bool shared = _data->refCount() > 1;
    // Removal from the front can just hide the characters by moving the offset. A shared record is
    // always treated so, as other handles still need the text; an unshared one only while the
    // hidden part stays under half: of 10 characters, 4 are hidden, but 5 are moved out.
    if (pos == 0 && (shared || _offset + n < (_data->size() - 1) / 2)) {
        _offset += n;
        return *this;
    }
    if (pos != 0)
        _unshareIfShared();
    char* visible = cStr();
    memmove(visible + pos, visible + pos + n, length() - pos - n);
    // The move leaves out the terminator; extend with a negative count lowers the size and writes
    // a new one: "abcdef" without 2 characters at 1 becomes "adef", size 5.
    _data->extend(-n);
    return *this;
}

KwStr& KwStr::format(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    FormattedText formatted(fmt, args);
    va_end(args);
    // Formatting is finished before the string changes, so the arguments may point into its own
    // text.
    return assign(formatted.text);
}

KwStr& KwStr::appendFormat(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    FormattedText formatted(fmt, args);
    va_end(args);
    return append(formatted.text);
}

bool operator==(const char* text, const KwStr& s) { return s == text; }
bool operator!=(const char* text, const KwStr& s) { return s != text; }
bool operator<(const char* text, const KwStr& s) { return s.compare(text) > 0; }
bool operator<=(const char* text, const KwStr& s) { return s.compare(text) >= 0; }
bool operator>(const char* text, const KwStr& s) { return s.compare(text) < 0; }
bool operator>=(const char* text, const KwStr& s) { return s.compare(text) <= 0; }

KwStr operator+(const KwStr& left, const char* right)
{
    KwStr result(left.cStr());
    result.append(right);
    return result;
}

namespace {

KwStr& appendVisibleText(KwStr& result, const KwStr& right)
{
    // right.cStr() may lie in result's own buffer, as in s + s; insert copies it then.
    return result.insert(static_cast<int>(result.length()), right.cStr(),
                         static_cast<int>(right.length()));
}

}  // namespace

KwStr operator+(const KwStr& left, const KwStr& right)
{
    // Shares left's record at first; the insert un-shares it, so left keeps its text.
    KwStr result(left);
    return appendVisibleText(result, right);
}

KwStr operator+(const char* left, const KwStr& right)
{
    KwStr result(left);
    return appendVisibleText(result, right);
}

std::ostream& operator<<(std::ostream& out, const KwStr& s)
{
    return s.print(out);
}
