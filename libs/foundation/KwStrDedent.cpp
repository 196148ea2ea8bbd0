// KwStr::dedent: removes the indentation that all non-empty lines share,
// one run of one white-space character per pass, so that mixed tabs and
// spaces are removed only as far as every line agrees.
#include <Kw/array>
#include <Kw/str>

#include "KwCharClass.h"

namespace {

KwDArray<KwStr> splitLines(KwStr text)
{
    KwDArray<KwStr> lines;
    for (KwStr line = text.popLine(); !line.isNull(); line = text.popLine())
        lines.append(line);
    return lines;
}

// The smallest number of leading fill characters over the non-empty lines,
// the fill being the first white-space character the pass meets; 0 when
// there is nothing to remove.
int commonIndentation(const KwArray<KwStr>& lines)
{
    char fill = '\0';
    int smallest = -1;
    for (int i = 0; i < lines.size(); ++i) {
        const char* text = lines[i].cStr();
        if (*text == '\0')
            continue;
        int n = 0;
        while (kwIsWhite(text[n])) {
            if (fill == '\0')
                fill = text[n];
            if (text[n] != fill)
                break;
            ++n;
        }
        if (smallest < 0 || n < smallest)
            smallest = n;
    }
    return smallest < 0 ? 0 : smallest;
}

}  // namespace

KwStr& KwStr::dedent()
{
    KwDArray<KwStr> lines = splitLines(*this);
    for (int n = commonIndentation(lines); n > 0; n = commonIndentation(lines)) {
        for (int i = 0; i < lines.size(); ++i) {
            if (lines[i].length() > 0)
                lines[i] = lines[i].right(static_cast<int>(lines[i].length()) - n);
        }
    }
    KwStr joined("");
    for (int i = 0; i < lines.size(); ++i) {
        if (joined.length() > 0)
            joined.append("\n");
        joined.append(lines[i].cStr());
    }
    return *this = joined;
}
