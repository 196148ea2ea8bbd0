// The shared buffer record behind KwStr: exact-size buffers, reallocated
// whenever the capacity (size rounded up to a multiple of 4) changes.
#include <Kw/str>

#include <cstring>

KwStr_LocalData::KwStr_LocalData() : _text(nullptr), _size(0), _refCount(0) {}

KwStr_LocalData::KwStr_LocalData(const char* text, int n) : KwStr_LocalData()
{
    setText(text, n);
}

KwStr_LocalData::KwStr_LocalData(const char* text) : KwStr_LocalData()
{
    setText(text);
}

KwStr_LocalData::KwStr_LocalData(const KwStr_LocalData& other) : KwStr_LocalData()
{
    setText(other._text);
}

KwStr_LocalData::~KwStr_LocalData()
{
    clear();
}

KwStr_LocalData& KwStr_LocalData::operator=(const char* text)
{
    clear();
    setText(text);
    return *this;
}

void KwStr_LocalData::setText(const char* text, int n)
{
    _size = n + 1;
    long cap = capacityFor(_size);
    _text = new char[cap];
    // strncpy pads with zeros up to n; the spare bytes are zeroed as well
    // so that no byte of the buffer is ever uninitialised.
    strncpy(_text, text, n);
    memset(_text + n, 0, cap - n);
}

void KwStr_LocalData::setText(const char* text)
{
    setText(text, static_cast<int>(strlen(text)));
}

void KwStr_LocalData::clear()
{
    delete[] _text;
    _text = nullptr;
    _size = 0;
}

void KwStr_LocalData::resize(long newSize)
{
    long oldSize = _size;
    _size = newSize;
    long oldCap = capacityFor(oldSize);
    long newCap = capacityFor(newSize);
    if (oldCap == newCap)
        return;

    char* fresh = new char[newCap];
    long limit = newSize - 1 < oldCap ? newSize - 1 : oldCap;
    long kept = 0;
    if (_text && limit > 0) {
        kept = static_cast<long>(strnlen(_text, limit));
        memcpy(fresh, _text, kept);
    }
    memset(fresh + kept, 0, newCap - kept);
    delete[] _text;
    _text = fresh;
}

void KwStr_LocalData::extend(long n)
{
    resize(_size + n);
    _text[_size - 1] = '\0';
}

void KwStr_LocalData::setLength(long n)
{
    resize(n + 1);
    _text[n] = '\0';
}
