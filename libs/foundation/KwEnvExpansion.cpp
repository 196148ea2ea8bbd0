#include "KwEnvExpansion.h"

#include <cstring>

namespace {

const char kNameEnds[] = "/ \t\f\n";
// A value that leads back to its own reference would expand forever: values
// are expanded this deep and no deeper.
const int kMaxDepth = 64;
// A value that refers to itself more than once would double at every step.
const size_t kMaxGrowth = 1 << 20;

// Calls onText(start, length) for each run of text between references and
// onReference(start, length) for each "$NAME", in order; no run is empty.
template <typename OnText, typename OnReference>
void forEachPiece(const char* text, OnText onText, OnReference onReference)
{
    for (const char* dollar; (dollar = std::strchr(text, '$'));) {
        if (dollar > text)
            onText(text, static_cast<size_t>(dollar - text));
        size_t length = 1 + std::strcspn(dollar + 1, kNameEnds);
        onReference(dollar, length);
        text = dollar + length;
    }
    if (*text)
        onText(text, std::strlen(text));
}

std::string_view nameOf(const char* reference, size_t length)
{
    return std::string_view(reference + 1, length - 1);
}

// Counts above room all mean the same: too many.
size_t sumUpTo(size_t a, size_t b, size_t room)
{
    return a + b > room ? room + 1 : a + b;
}

size_t productUpTo(size_t times, size_t length, size_t room)
{
    return length != 0 && times > room / length ? room + 1 : times * length;
}

}  // namespace

KwEnvExpansion::KwEnvExpansion(const char* text, bool stripSlashes, KwAbstractEnv& env)
    : _stripSlashes(stripSlashes), _env(env)
{
    appendText(text);
}

// The text's own references lie at depth 0, the values put in for them at
// depth 1.
void KwEnvExpansion::appendText(const char* text)
{
    forEachPiece(
        text, [&](const char* start, size_t length) { _out.append(start, length); },
        [&](const char* reference, size_t length) {
            Variable* variable = variableNamed(nameOf(reference, length));
            size_t end = static_cast<size_t>(reference - text) + length;
            if (variable && keepsGrowthWithinBound(*variable, end))
                append(*variable, 1);
            else
                _out.append(reference, length);
        });
}

// The growth is what the result would then hold more than the text up to
// the reference's end; the text after it adds to both alike. A value too
// large for one reference is too large for any later one that has no more
// room, so it is measured again only for more room.
bool KwEnvExpansion::keepsGrowthWithinBound(Variable& variable, size_t referenceEnd)
{
    size_t room = referenceEnd + kMaxGrowth - _out.size();
    Size& size = variable.inText;
    if (!size.exact && size.bytes <= room)
        size = measure(variable, room);
    return size.bytes <= room;
}

// Counts the bytes of the value's expansion depth by depth, from how often
// each value is met at a depth and what it holds there besides the
// references replaced below it. A depth costs the pieces of the values met
// at it however often each is met, and the count stops once it passes
// room; it is exact up to room.
KwEnvExpansion::Size KwEnvExpansion::measure(Variable& variable, size_t room)
{
    std::vector<Variable*> met{&variable}, metBelow;
    variable.timesMet = 1;
    size_t bytes = 0;
    for (int depth = 1; !met.empty() && bytes <= room; ++depth) {
        for (size_t i = 0; i < met.size() && bytes <= room; ++i)
            bytes = countPieces(*met[i], depth, bytes, room, metBelow);
        descend(met, metBelow);
    }
    for (Variable* value : met)
        value->timesMet = 0;
    return Size{bytes, bytes <= room};
}

// Adds to bytes what the value holds besides the references replaced below
// it, as often as it is met, and counts the values met below.
size_t KwEnvExpansion::countPieces(Variable& value, int depth, size_t bytes, size_t room,
                                   std::vector<Variable*>& metBelow)
{
    for (Piece& piece : value.pieces) {
        Variable* inner = piece.isReference ? replacing(value, piece, depth) : nullptr;
        if (inner) {
            if (inner->timesMetBelow == 0)
                metBelow.push_back(inner);
            inner->timesMetBelow = sumUpTo(inner->timesMetBelow, value.timesMet, room);
        } else {
            bytes = sumUpTo(bytes, productUpTo(value.timesMet, piece.length, room), room);
            if (bytes > room)
                break;
        }
    }
    return bytes;
}

// The values met below become the values met.
void KwEnvExpansion::descend(std::vector<Variable*>& met, std::vector<Variable*>& metBelow)
{
    for (Variable* value : met)
        value->timesMet = 0;
    for (Variable* value : metBelow) {
        value->timesMet = value->timesMetBelow;
        value->timesMetBelow = 0;
    }
    met.swap(metBelow);
    metBelow.clear();
}

// Every reference inside a value that fits fits as well. A reference that
// expands to nothing still visits its values, but those hold no text and
// so at most one reference each (two need a separator between them): each
// costs at most kMaxDepth visits.
void KwEnvExpansion::append(Variable& variable, int depth)
{
    const char* value = variable.value.cStr();
    for (Piece& piece : variable.pieces) {
        Variable* inner = piece.isReference ? replacing(variable, piece, depth) : nullptr;
        if (inner)
            append(*inner, depth + 1);
        else
            _out.append(value + piece.start, piece.length);
    }
}

// The variable whose value replaces a reference of holder's value met at
// depth, or null when the reference stays as written; nothing is looked up
// for a reference kMaxDepth deep.
KwEnvExpansion::Variable* KwEnvExpansion::replacing(Variable& holder, Piece& reference, int depth)
{
    if (depth == kMaxDepth)
        return nullptr;
    if (!reference.lookedUp) {
        reference.variable = variableNamed(nameOf(holder.value.cStr() + reference.start, reference.length));
        reference.lookedUp = true;
    }
    return reference.variable;
}

// A set variable is kept with its value split into pieces. An unset name
// is not: what it costs stays with its place in the text, or with its piece
// in a value.
KwEnvExpansion::Variable* KwEnvExpansion::variableNamed(std::string_view name)
{
    auto found = _variables.find(name);
    if (found != _variables.end())
        return &found->second;
    std::string key(name);
    KwStr value = KwGetEnvFrom(key.c_str(), _env);
    if (value.isNull())
        return nullptr;
    if (_stripSlashes)
        value = value.dropRight(value.countTrailingSlashes());
    Variable& variable = _variables.emplace(std::move(key), Variable()).first->second;
    variable.value = value;
    const char* start = variable.value.cStr();
    auto addPiece = [&](bool isReference) {
        return [&variable, start, isReference](const char* at, size_t length) {
            variable.pieces.push_back(Piece{static_cast<size_t>(at - start), length, isReference});
        };
    };
    forEachPiece(start, addPiece(false), addPiece(true));
    return &variable;
}
