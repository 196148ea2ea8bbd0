// $NAME expansion and its reverse, the substitution of a variable's
// directory at the front of a path.
#include <Kw/env>
#include <Kw/files>
#include <Kw/strutils>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Once the stand-in for the '$' of an unset reference; a byte 127 in the
// text still comes out as '$', as it always has.
const char kUnsetMarker = 127;
const char kNameEnds[] = "/ \t\f\n";
// A value that leads back to its own reference would expand forever: values
// are expanded this deep and no deeper.
const int kMaxDepth = 64;
// A value that refers to itself more than once would double at every step.
const size_t kMaxGrowth = 1 << 20;

int countLeading(const KwStr& text, char c)
{
    int n = 0;
    while (text.cStr()[n] == c)
        ++n;
    return n;
}

KwStr withoutTrailingSlashes(const KwStr& text)
{
    return text.dropRight(text.countTrailingSlashes());
}

// Calls onText(start, length) for each run of text between references and
// onReference(name, reference, length) for each "$NAME", in order.
template <typename OnText, typename OnReference>
void forEachPiece(const char* text, OnText onText, OnReference onReference)
{
    for (const char* dollar; (dollar = std::strchr(text, '$'));) {
        onText(text, static_cast<size_t>(dollar - text));
        size_t nameLength = std::strcspn(dollar + 1, kNameEnds);
        onReference(std::string(dollar + 1, nameLength), dollar, nameLength + 1);
        text = dollar + 1 + nameLength;
    }
    onText(text, std::strlen(text));
}

// Expands a text from left to right, each value as it is put in. A
// reference stays as written when its variable is unset, when it lies
// kMaxDepth values deep, or when its expansion would make the result grow
// by more than kMaxGrowth bytes; the references after it still expand.
// What a value expands to is measured before it is put in, once for each
// name and depth, and each variable is looked up once: refusing a reference
// costs nothing after the first, and the call's work stays bounded by the
// values it meets and the result it makes.
class Expansion {
public:
    Expansion(const char* text, bool stripSlashes, KwAbstractEnv& env)
        : _stripSlashes(stripSlashes), _env(env), _limit(std::strlen(text) + kMaxGrowth)
    {
        append(text, 0);
    }

    const char* result() const { return _out.c_str(); }

private:
    static constexpr size_t kUnmeasured = SIZE_MAX;

    struct Variable {
        KwStr value;                // null when unset
        std::vector<size_t> sizes;  // bytes the value expands to at each depth, once measured
    };

    // The variable whose value replaces a reference at this depth, or null
    // when the reference stays as written.
    Variable* replacing(const std::string& name, int depth)
    {
        if (depth == kMaxDepth)
            return nullptr;
        auto found = _variables.find(name);
        if (found == _variables.end()) {
            KwStr value = KwGetEnvFrom(name.c_str(), _env);
            if (_stripSlashes && !value.isNull())
                value = withoutTrailingSlashes(value);
            Variable variable{value, std::vector<size_t>(kMaxDepth + 1, kUnmeasured)};
            found = _variables.emplace(name, variable).first;
        }
        return found->second.value.isNull() ? nullptr : &found->second;
    }

    // Sizes beyond the limit are all alike: they never fit.
    size_t capped(size_t size) const { return size > _limit ? _limit + 1 : size; }

    size_t expandedSize(Variable& variable, int depth)
    {
        size_t& size = variable.sizes[depth];
        if (size == kUnmeasured)
            size = expandedSize(variable.value.cStr(), depth);
        return size;
    }

    size_t expandedSize(const char* text, int depth)
    {
        size_t size = 0;
        forEachPiece(
            text, [&](const char*, size_t length) { size = capped(size + length); },
            [&](const std::string& name, const char*, size_t length) {
                Variable* variable = replacing(name, depth);
                size = capped(size + (variable ? expandedSize(*variable, depth + 1) : length));
            });
        return size;
    }

    // A reference is replaced when its expansion fits in what is left of
    // the limit; inside a value that fits, every one does.
    void append(const char* text, int depth)
    {
        forEachPiece(
            text, [&](const char* start, size_t length) { _out.append(start, length); },
            [&](const std::string& name, const char* reference, size_t length) {
                Variable* variable = replacing(name, depth);
                size_t size = variable ? expandedSize(*variable, depth + 1) : 0;
                if (!variable || _out.size() + size > _limit)
                    _out.append(reference, length);
                // An empty expansion may still be a vast tree of empty values.
                else if (size > 0)
                    append(variable->value.cStr(), depth + 1);
            });
    }

    bool _stripSlashes;
    KwAbstractEnv& _env;
    size_t _limit;
    std::map<std::string, Variable> _variables;
    std::string _out;
};

KwStr expandedCopy(const KwStr& text, bool stripSlashes, KwAbstractEnv& env)
{
    KwStr copy(text);
    return copy.expandEnv(stripSlashes, env);
}

KwStr& expandInProcess(KwStr& text, bool stripSlashes)
{
    KwSystemEnv env;
    return text.expandEnv(stripSlashes, env);
}

KwStr expandedCopyInProcess(const KwStr& text, bool stripSlashes)
{
    KwSystemEnv env;
    return expandedCopy(text, stripSlashes, env);
}

}  // namespace

int KwStr::countTrailingSlashes() const
{
    int n = 0;
    for (long i = length(); i > 0 && cStr()[i - 1] == '/'; --i)
        ++n;
    return n;
}

KwStr& KwStr::expandEnv(bool stripSlashes, KwAbstractEnv& env)
{
    if (isNull())
        return *this;
    assign(Expansion(cStr(), stripSlashes, env).result());
    const char marker[] = {kUnsetMarker, '\0'};
    return replaceAll(marker, "$");
}

bool KwStr::substituteEnv(const KwStr& name, KwAbstractEnv& env)
{
    KwStr value = KwGetEnvFrom(name.cStr(), env);
    if (isNull() || value.isNull())
        return false;
    value = withoutTrailingSlashes(value);
    if (length() < value.length() || comparePrefix(value.cStr()) != 0)
        return false;
    KwStr rest = dropLeft(static_cast<int>(value.length()));
    // "/ab" is not below "/a": "$A" must stand for a whole component.
    if (rest.length() > 0 && rest.cStr()[0] != '/')
        return false;
    rest.remove(0, countLeading(rest, '/'));
    KwStr reference = "$" + name;
    assign(rest.length() == 0 ? reference : KwJoinPath(reference, rest));
    return true;
}

KwStr& KwExpandEnv(KwStr& text, KwAbstractEnv& env) { return text.expandEnv(false, env); }
KwStr& KwExpandEnv(KwStr& text) { return expandInProcess(text, false); }
KwStr KwExpandedEnv(const KwStr& text, KwAbstractEnv& env) { return expandedCopy(text, false, env); }
KwStr KwExpandedEnv(const KwStr& text) { return expandedCopyInProcess(text, false); }

KwStr& KwExpandEnvPath(KwStr& text, KwAbstractEnv& env) { return text.expandEnv(true, env); }
KwStr& KwExpandEnvPath(KwStr& text) { return expandInProcess(text, true); }
KwStr KwExpandedEnvPath(const KwStr& text, KwAbstractEnv& env) { return expandedCopy(text, true, env); }
KwStr KwExpandedEnvPath(const KwStr& text) { return expandedCopyInProcess(text, true); }

KwStr KwSubstitutedEnv(const KwStr& path, const KwStr& name, KwAbstractEnv& env, bool* done)
{
    KwStr copy(path);
    bool applied = copy.substituteEnv(name, env);
    if (done)
        *done = applied;
    return copy;
}

KwStr KwSubstitutedEnv(const KwStr& path, const KwStr& name, bool* done)
{
    KwSystemEnv env;
    return KwSubstitutedEnv(path, name, env, done);
}

bool KwSubstituteEnv(KwStr& path, const KwStr& name)
{
    KwSystemEnv env;
    return path.substituteEnv(name, env);
}
