// Word wrap for message texts. Columns count from 0 on each output line; a
// tab moves to the next tab stop, every other character (line feed
// included) takes one column.
#include <Kw/messages>

namespace {

bool isBreakPoint(char c)
{
    return c == ' ' || c == '\t' || c == '\n';
}

}  // namespace

KwStr KwWordWrap(const KwStr& text, int width, int tabWidth)
{
    const char* t = text.cStr();
    const long length = text.length();
    KwStr result("");
    long lineStart = 0;
    for (;;) {
        // Scan while the line fits, and past an over-long first word until
        // a break point after the line start turns up.
        long column = 0;
        long lastBreak = lineStart;
        long i = lineStart;
        for (; i < length; ++i) {
            char c = t[i];
            if (isBreakPoint(c))
                lastBreak = i;
            column = c == '\t' ? tabWidth * (column / tabWidth + 1) : column + 1;
            bool goesOn = (c != '\n' && column <= width) || lastBreak == lineStart;
            if (!goesOn)
                break;
        }
        if (i >= length) {
            result.insert(static_cast<int>(result.length()), t + lineStart,
                          static_cast<int>(length - lineStart));
            return result;
        }
        result.insert(static_cast<int>(result.length()), t + lineStart,
                      static_cast<int>(lastBreak - lineStart));
        result.append("\n");

        long next = lastBreak;
        while (t[next] == ' ' || t[next] == '\t')
            ++next;
        if (t[next] == '\n')
            ++next;
        lineStart = next;
    }
}
