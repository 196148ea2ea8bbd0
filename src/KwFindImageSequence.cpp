#include "KwFindImageSequence.h"

#include <Kw/directory>
#include <Kw/matcher>

#include <cassert>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Applied in this order, so the backslashes added later are not doubled.
const char* const kEscapes[][2] = {
    {"\\", "\\\\"}, {".", "\\."}, {"+", "\\+"}, {"$", "\\$"}, {"^", "\\^"},
    {"*", "\\*"},   {"?", "\\?"}, {"(", "\\("}, {")", "\\)"}, {"#", "[0-9][0-9]*"},
};

// Position of the pattern's only '#'; any other count ends the process.
int hashPosition(const char* pattern) {
    const char* hash = std::strchr(pattern, '#');
    if (!hash) {
        std::fputs("No '#' found in pattern.\n", stderr);
        std::exit(1);
    }
    if (std::strchr(hash + 1, '#')) {
        std::fputs("More than one '#' found in pattern.\n", stderr);
        std::exit(1);
    }
    return static_cast<int>(hash - pattern);
}

KwStr expressionFor(const char* pattern) {
    KwStr expression(pattern);
    for (const auto& escape : kEscapes) expression.replaceAll(escape[0], escape[1]);
    return "^" + expression + "$";
}

// The digits that begin at position p of name. Patterns with brackets
// before the '#' may put p elsewhere, even past the name's end. 64 bits:
// numbers such as time stamps would wrap in 32 and lose their order.
long frameNumber(const KwStr& name, int p) {
    int end = p;
    while (end < name.length() && std::isdigit(static_cast<unsigned char>(name.cStr()[end]))) ++end;
    if (end == p) return 0;  // no digit there: what strtol makes of ""
    long number = 0;
    name.sub(p, end - p).parseLong(&number);
    return number;
}

}  // namespace

int KwFindImageSequence(const char* dir, const char* pattern, int first, int last, int step,
                        KwArray<KwStr>* names, KwDArray<int>* numbers) {
    assert(step >= 1);
    int p = hashPosition(pattern);

    KwDArray<KwStr> entries;
    KwListDirectory(&entries, dir, kwKeepAll, kwSortNone, nullptr);
    KwStrMatcher matcher;
    matcher.setPattern(expressionFor(pattern).cStr(), false, false);

    KwDArray<KwStr> matching;
    KwDArray<long> matchingNumbers;
    for (int i = 0; i < entries.size(); ++i) {
        if (!matcher.match(entries[i].cStr())) continue;
        matching.append(entries[i]);
        matchingNumbers.append(frameNumber(entries[i], p));
    }
    int count = matching.size();
    if (count == 0) return 0;
    matchingNumbers.sortWith(matching, 0, 0, count - 1);

    KwDArray<KwStr> takenNames;
    KwDArray<int> takenNumbers;
    long long expected = first == -1 ? matchingNumbers[0] : first;
    for (int j = 0; j < count; ++j) {
        long long number = matchingNumbers[j];
        if (last != -1 && number > last) break;
        if (number > expected) {
            // Climb in whole steps until expected reaches or passes number.
            expected += (number - expected + step - 1) / step * step;
        }
        if (number != expected) continue;
        takenNames.append(matching[j]);
        takenNumbers.append(static_cast<int>(number));
        expected = number + step;
    }
    if (names) *names = takenNames;
    if (numbers) *numbers = takenNumbers;
    return takenNames.size();
}
