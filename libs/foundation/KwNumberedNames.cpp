// Names that carry numbers: ordering them by the numbers' values, and the
// next name of a numbered series.
#include <Kw/strutils>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int countTrailingDigits(const KwStr& text)
{
    int n = 0;
    for (long i = text.length(); i > 0 && isDigit(text.cStr()[i - 1]); --i)
        ++n;
    return n;
}

int countLeadingDigits(const char* text)
{
    int n = 0;
    while (isDigit(text[n]))
        ++n;
    return n;
}

int countLeadingZeros(const char* digits, int length)
{
    int n = 0;
    while (n < length && digits[n] == '0')
        ++n;
    return n;
}

// Runs of digits of any length, by value: more significant digits make the
// larger number, and runs of as many compare digit by digit.
int compareDigitRuns(const char* a, int lengthA, const char* b, int lengthB)
{
    int zerosA = countLeadingZeros(a, lengthA), zerosB = countLeadingZeros(b, lengthB);
    int significantA = lengthA - zerosA, significantB = lengthB - zerosB;
    if (significantA != significantB)
        return significantA < significantB ? -1 : 1;
    int order = strncmp(a + zerosA, b + zerosB, static_cast<size_t>(significantA));
    return (order > 0) - (order < 0);
}

// The decimal text of the run's value plus one, without leading zeros.
std::string successor(const char* digits, int length)
{
    int zeros = countLeadingZeros(digits, length);
    std::string number(digits + zeros, static_cast<size_t>(length - zeros));
    for (size_t i = number.size(); i > 0; --i) {
        if (number[i - 1] != '9') {
            ++number[i - 1];
            return number;
        }
        number[i - 1] = '0';
    }
    return "1" + number;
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
        int readX = countLeadingDigits(x.cStr()), readY = countLeadingDigits(y.cStr());
        int byValue = compareDigitRuns(x.cStr(), readX, y.cStr(), readY);
        if (byValue != 0)
            return byValue;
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
    // Counted in decimal text, so that no number is too large to follow.
    int digits = countTrailingDigits(text);
    if (digits == 0)
        return text + "2";
    KwStr name = text.dropRight(digits);
    return name.append(successor(text.cStr() + text.length() - digits, digits).c_str());
}
