// Names that carry numbers: ordering them by the numbers' values, and the
// next name of a numbered series.
#include <Kw/strutils>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int countTrailingDigits(const KwStr& text)
{
    int n = 0;
    for (long i = text.length(); i > 0 && isDigit(text.cStr()[i - 1]); --i)
        ++n;
    return n;
}

}  // namespace

bool KwStr::findFirstDigit(int* pos) const
{
    for (int i = 0; cStr()[i] != '\0'; ++i) {
        if (isDigit(cStr()[i])) {
            if (pos)
                *pos = i;
            return true;
        }
    }
    return false;
}

bool KwStr::parseLeadingInt(int* value, int* consumed) const
{
    char* end;
    errno = 0;
    long wide = strtol(cStr(), &end, 10);
    *value = static_cast<int>(wide);
    if (errno == ERANGE)
        return false;
    *consumed = static_cast<int>(end - cStr());
    return true;
}

void KwStr::splitTrailingNumber(int* number, const KwStr& text)
{
    KwStr source(text);  // text may be this string
    int digits = countTrailingDigits(source);
    if (digits == 0) {
        assign(source);
        *number = 1;
        return;
    }
    source.right(digits).parseInt(number);
    assign(source.dropRight(digits));
}

int KwCompareNumbered(const KwStr& a, const KwStr& b)
{
    if (a == b)
        return 0;
    if (a.isNull() || b.isNull())
        return a.isNull() ? -1 : 1;
    KwStr x(a), y(b);
    for (;;) {
        int digitX, digitY;
        if (!x.findFirstDigit(&digitX) || !y.findFirstDigit(&digitY) || digitX != digitY)
            return strcmp(x.cStr(), y.cStr());
        int before = x.compareN(y.cStr(), digitX);
        if (before != 0)
            return before;
        x.remove(0, digitX);
        y.remove(0, digitY);
        int numberX, numberY, readX, readY;
        if (!x.parseLeadingInt(&numberX, &readX) || !y.parseLeadingInt(&numberY, &readY))
            return strcmp(x.cStr(), y.cStr());
        if (numberX != numberY)
            return numberX < numberY ? -1 : 1;
        x.remove(0, readX);
        y.remove(0, readY);
        if (x.length() == 0)
            return y.length() == 0 ? 0 : -1;
        if (y.length() == 0)
            return 1;
    }
}

KwStr KwNextName(const KwStr& text)
{
    KwStr name;
    int number;
    name.splitTrailingNumber(&number, text);
    // In 64 bits the largest int still has a successor.
    name.appendFormat("%lld", static_cast<long long>(number) + 1);
    return name;
}
