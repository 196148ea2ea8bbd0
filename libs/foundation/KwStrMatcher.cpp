/*
 * Matches texts against POSIX extended regular expressions or globs. setPattern rewrites a glob
 * into a regular expression and compiles it; match then runs the compiled form. A pattern that
 * does not compile leaves _expression null, and match then answers false. A glob is anchored at
 * both ends, while a plain expression may match anywhere in the text.
 */
#include <Kw/matcher>

#include <cstdlib>

namespace {

struct Replacement {
    const char* from;
    const char* to;
};

// Applied in this order: later steps must not touch what earlier ones wrote.
const Replacement kGlobSteps[] = {
    {".", "\\."}, {"+", "\\+"}, {"$", "\\$"}, {"^", "\\^"}, {"*", ".*"},
    {"?", "."},   {"(", "\\("}, {")", "\\)"}, {"|", "$|^"},
};

// These steps add only backslashes, which none of them replaces, so their order is free.
const Replacement kEscapeSteps[] = {
    {".", "\\."}, {"+", "\\+"}, {"$", "\\$"}, {"^", "\\^"},
    {"*", "\\*"}, {"?", "\\?"}, {"(", "\\("}, {")", "\\)"},
};

template <size_t N>
void replaceEach(KwStr& text, const Replacement (&steps)[N]) {
    for (const Replacement& step : steps) text.replaceAll(step.from, step.to);
}

}  // namespace

KwStrMatcher::KwStrMatcher() : _expression(nullptr) {}

KwStrMatcher::~KwStrMatcher() { _releaseExpression(); }

void KwStrMatcher::_releaseExpression() {
    if (!_expression) return;
    regfree(_expression);
    std::free(_expression);
    _expression = nullptr;
}

void KwStrMatcher::setPattern(const char* pattern, bool isGlob, bool ignoreCase) {
    _pattern = pattern;
    if (isGlob) _globToRegex();
    _releaseExpression();
    _expression = static_cast<regex_t*>(std::malloc(sizeof(regex_t)));
    int flags = REG_EXTENDED | REG_NOSUB | (ignoreCase ? REG_ICASE : 0);
    if (regcomp(_expression, _pattern.cStr(), flags) != 0) {
        // regfree is for compiled expressions, so after a failed regcomp only the memory is freed.
        std::free(_expression);
        _expression = nullptr;
    }
}

bool KwStrMatcher::match(const char* text) {
    if (!_expression) return false;
    return regexec(_expression, text, 0, nullptr, 0) != REG_NOMATCH;
}

void KwStrMatcher::_globToRegex() {
    replaceEach(_pattern, kGlobSteps);
    // Added after the steps, which would escape these anchors: "a*|b" becomes "^a.*$|^b$".
    _pattern = "^" + _pattern + "$";
}

KwStr& KwRegexEscape(KwStr* text) {
    replaceEach(*text, kEscapeSteps);
    return *text;
}
