// KwStr input from streams: words, lines (ending in LF or CR LF) and
// delimited texts, read in chunks of 255 characters.
#include <Kw/str>

#include <istream>
#include <memory>

#include "KwCharClass.h"

namespace {

const int kChunk = 256;

}  // namespace

std::istream& KwStr::read(std::istream& in)
{
    in >> std::ws;
    if (in.fail())
        return in;
    assign("");
    char chunk[kChunk];
    int collected = 0;
    // Kept apart from collected, which returns to 0 after a full chunk: a 255-character word at
    // the end of the stream still counts.
    bool anything = false;
    for (;;) {
        int c = in.get();
        if (c == std::char_traits<char>::eof()) {
            if (!anything)
                return in;
            // The word ended with the stream and counts as read, so the state is cleared; the next
            // read finds nothing and fails.
            in.clear();
            break;
        }
        if (kwIsWhite(static_cast<char>(c))) {
            in.putback(static_cast<char>(c));
            break;
        }
        anything = true;
        chunk[collected++] = static_cast<char>(c);
        if (collected == kChunk - 1) {
            chunk[collected] = '\0';
            append(chunk);
            collected = 0;
        }
    }
    chunk[collected] = '\0';
    append(chunk);
    return in;
}

std::istream& operator>>(std::istream& in, KwStr& s)
{
    return s.read(in);
}

std::istream& KwStr::getLine(std::istream& in)
{
    bool firstChunk = true;
    for (;;) {
        char chunk[kChunk];
        in.get(chunk, kChunk, in.widen('\n'));
        // The end of the stream with nothing read makes the string null and leaves the stream
        // failed, whereas an empty line gives "".
        if (in.eof() && in.gcount() == 0) {
            _release();
            return in;
        }
        if (in.fail()) {  // an empty line, or a stream that had failed
            in.clear();
            chunk[0] = '\0';
        }
        int n = static_cast<int>(in.gcount());
        if (n > 0 && chunk[n - 1] == '\r')
            chunk[n - 1] = '\0';
        if (firstChunk)
            assign(chunk);
        else
            append(chunk);
        firstChunk = false;

        int next = in.peek();
        if (next == '\n' || next == '\r') {
            in.get();
            return in;
        }
        if (next == std::char_traits<char>::eof()) {
            // The last line may lack a line break. Clearing the state lets it count as read; the
            // next call meets the end.
            in.clear();
            return in;
        }
    }
}

std::istream& KwStr::readUntil(std::istream& in, int maxLength, char delimiter)
{
    std::unique_ptr<char[]> text(new char[maxLength + 1]());
    // The delimiter stays in the stream. If it comes first, get stores nothing and sets failbit,
    // and the string becomes empty.
    in.get(text.get(), maxLength, delimiter);
    assign(text.get());
    return in;
}
