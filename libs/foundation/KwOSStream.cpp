// The growable stream buffer behind KwOSStream. Growth is linear on
// purpose: the texts composed here are short messages and device names.
#include <Kw/sstream>

#include <cstdlib>
#include <cstring>
#include <iostream>

namespace {

const int kGrowth = 1024;

[[noreturn]] void abortWith(const char* report)
{
    std::cerr << report;
    abort();
}

char* reallocOrAbort(char* buffer, int capacity)
{
    char* grown = static_cast<char*>(realloc(buffer, capacity));
    if (!grown)
        abortWith("\nUnable to increase stream buffer size, aborting.\n");
    return grown;
}

}  // namespace

// A failed malloc is not reported here: the put area stays empty, so the first character written
// reaches overflow, which aborts.
KwSStreamBuf::KwSStreamBuf() : _buffer(static_cast<char*>(malloc(kGrowth))), _capacity(0)
{
    if (_buffer) {
        _capacity = kGrowth;
        setp(_buffer, _buffer + _capacity);
    }
}

KwSStreamBuf::~KwSStreamBuf()
{
    free(_buffer);
}

int KwSStreamBuf::overflow(int c)
{
    if (!_buffer)
        abortWith("\nUnable to allocate stream buffer, aborting.\n");
    if (pptr() != epptr())
        return 0;
    _grow(c);
    return c;
}

bool KwSStreamBuf::_grow(int c)
{
    int old = _capacity;
    _capacity += kGrowth;
    _buffer = reallocOrAbort(_buffer, _capacity);
    // realloc may have moved the buffer, so the pointers are set anew. Writing goes on behind the
    // old text: growing from 1024 to 2048 puts c at index 1024. The put area then no longer starts
    // at _buffer, which is why dump counts from _buffer itself.
    setp(_buffer + old, _buffer + _capacity);
    // The eof value asks for room only, as text() does when it needs a place for the terminator.
    if (c != traits_type::eof()) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return true;
}

void KwSStreamBuf::setText(const char* text)
{
    if (!_buffer)
        return;
    int length = static_cast<int>(strlen(text));
    // A text of exactly _capacity characters fits and leaves the buffer full; the terminator gets
    // its room later, in text().
    if (length > _capacity) {
        _capacity = length;
        _buffer = reallocOrAbort(_buffer, _capacity);
    }
    memcpy(_buffer, text, length);
    setp(_buffer, _buffer + _capacity);
    pbump(length);
}

void KwSStreamBuf::dump()
{
    std::cerr << "Buffer is '";
    std::cerr.write(_buffer, pptr() - _buffer);
    std::cerr << "'\n";
}

// The terminator is written without advancing the put pointer, so later output overwrites it. The
// returned pointer belongs to the buffer and may dangle once that grows.
const char* KwSStreamBuf::text()
{
    if (pptr() == epptr())
        _grow(traits_type::eof());
    *pptr() = '\0';
    return _buffer;
}

// The text lives in memory only, so there is nothing to pass on and flushing succeeds.
int KwSStreamBuf::sync()
{
    return 0;
}

// The buffer is for writing only; an attempt to read meets the end at once.
int KwSStreamBuf::underflow()
{
    return traits_type::eof();
}

KwSStreamBase::KwSStreamBase()
{
    init(&_streamBuf);
}

KwSStreamBase::~KwSStreamBase() = default;

// The buffer is a member of KwSStreamBase, so that base has to be built before the ostream base
// gets its address.
KwOSStream::KwOSStream() : KwSStreamBase(), std::basic_ostream<char>(&_streamBuf) {}

KwOSStream::~KwOSStream() = default;
