#include <Kw/bytebuffer>

#include <Kw/files>
#include <Kw/messages>

#include <cstring>
#include <fstream>
#include <memory>

namespace {

// Byte counts are signed 32-bit throughout the system.
const long kMaxBytes = 0x7fffffffL;
const long kReadPiece = 65536;

enum class ReadResult { ok, tooLarge, failed };

// The size the stream reports from a seek to its end, or 0 where it cannot
// seek (pipes); the stream is left at its start either way.
long sizeHint(std::ifstream& in) {
    std::streamoff size = -1;
    if (in.seekg(0, std::ios::end)) size = in.tellg();
    in.clear();
    in.seekg(0, std::ios::beg);
    in.clear();
    return size > 0 ? static_cast<long>(size) : 0;
}

// Reads the stream to its end into fresh storage, so a file that is shorter
// or longer than its reported size, or has none, still gives exactly its
// bytes.
ReadResult readAll(std::ifstream& in, std::unique_ptr<char[]>& data, long& used) {
    long capacity = sizeHint(in);
    if (capacity > kMaxBytes) return ReadResult::tooLarge;
    if (capacity == 0) capacity = kReadPiece;
    data.reset(new char[capacity]);
    used = 0;
    for (;;) {
        in.read(data.get() + used, capacity - used);
        used += in.gcount();
        if (in.bad()) return ReadResult::failed;
        if (in.eof()) return ReadResult::ok;
        if (in.peek() == std::char_traits<char>::eof()) return in.bad() ? ReadResult::failed : ReadResult::ok;
        if (capacity == kMaxBytes) return ReadResult::tooLarge;
        long larger = capacity > kMaxBytes / 2 ? kMaxBytes : 2 * capacity;
        std::unique_ptr<char[]> moved(new char[larger]);
        std::memcpy(moved.get(), data.get(), used);
        data.swap(moved);
        capacity = larger;
    }
}

}  // namespace

void KwByteBuffer::grow(char** cursor, unsigned extra) {
    long kept = *cursor - begin;
    char* storage = new char[kept + extra];
    if (begin) {
        std::memcpy(storage, begin, kept);
        delete[] begin;
    }
    begin = storage;
    end = begin + kept + extra;
    *cursor = begin + kept;
}

void KwByteBuffer::load(const char* path) {
    if (!KwCheckReadable(path)) return;
    std::ifstream in(path, std::ios::in | std::ios::binary);
    if (!in.is_open()) {
        KwAddGlobalError("Unable to open file.");
        return;
    }
    std::unique_ptr<char[]> data;
    long used = 0;
    switch (readAll(in, data, used)) {
    case ReadResult::ok:
        delete[] begin;
        begin = data.release();
        end = begin + used;
        return;
    case ReadResult::tooLarge:
        KwAddGlobalError("File is 2 GiB or larger.");
        break;
    case ReadResult::failed:
        KwAddGlobalError("Error reading file.");
        break;
    }
    KwAddGlobalError("Unable to read \"%s\".", path);
}

void KwByteBuffer::save(const char* path) const {
    if (!KwCheckWritable(path)) return;
    std::ofstream out(path, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!out.is_open()) {
        KwAddGlobalError("Unable to create file.");
        return;
    }
    if (end != begin) out.write(begin, end - begin);
    out.close();
    if (out.fail()) {
        KwAddGlobalError("Error writing file.");
        KwAddGlobalError("Unable to write \"%s\".", path);
    }
}
