#include "FrameFile.h"

#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <algorithm>
#include <new>

namespace {

const long long kLargestFrame = INT_MAX;  // 2 GiB - 1
const long long kFirstBlock = 1 << 16;

// The bytes the file has now, or a first guess when it cannot tell (a pipe).
long long expectedSize(FILE* file) {
    struct stat facts;
    if (fstat(fileno(file), &facts) == 0 && S_ISREG(facts.st_mode)) return facts.st_size;
    return kFirstBlock;
}

}  // namespace

bool FrameFile::_reserve(long long capacity) {
    if (capacity <= _capacity) return true;
    std::unique_ptr<char[]> larger(new (std::nothrow) char[capacity]);
    if (!larger) return false;
    std::copy(_buffer.get(), _buffer.get() + _size, larger.get());
    _buffer = std::move(larger);
    _capacity = capacity;
    return true;
}

FrameFile::Result FrameFile::read(const KwStr& path) {
    FILE* file = std::fopen(path.cStr(), "rb");
    if (!file) return CannotOpen;
    _size = 0;
    Result result = _readAll(file);
    std::fclose(file);
    if (result != Read) _size = 0;
    return result;
}

FrameFile::Result FrameFile::_readAll(FILE* file) {
    long long expected = expectedSize(file);
    if (expected > kLargestFrame) return TooLarge;
    // One byte beyond the expected size shows at once whether the file
    // grew since it was measured.
    long long capacity = expected + 1;
    for (;;) {
        if (!_reserve(capacity)) return ReadFailed;
        size_t wanted = static_cast<size_t>(_capacity - _size);
        size_t got = std::fread(_buffer.get() + _size, 1, wanted, file);
        if (_size + static_cast<long long>(got) > kLargestFrame) return TooLarge;
        _size += static_cast<int>(got);
        if (got < wanted) return std::ferror(file) ? ReadFailed : Read;
        capacity = std::min(_capacity * 2, kLargestFrame + 1);
    }
}
