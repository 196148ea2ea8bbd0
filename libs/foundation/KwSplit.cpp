/*
 * Cuts a text at each separator and keeps empty pieces: "a,,b" gives "a", "", "b", and an empty
 * text gives one empty piece.
 */
#include <Kw/strutils>

KwDArray<KwStr> KwSplit(const KwStr& text, char separator)
{
    KwDArray<KwStr> pieces;
    int start = 0;
    for (int i = 0;; ++i) {
        char c = text.cStr()[i];
        if (c != separator && c != '\0')
            continue;
        pieces.append(text.sub(start, i - start));
        if (c == '\0')
            return pieces;
        start = i + 1;
    }
}

KwDArray<KwStr> KwSplitLines(const KwStr& text) { return KwSplit(text, '\n'); }
