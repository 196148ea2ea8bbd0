// $NAME expansion and its reverse, the substitution of a variable's
// directory at the front of a path.
#include <Kw/env>
#include <Kw/files>
#include <Kw/strutils>

#include "KwEnvExpansion.h"

namespace {

// Once the stand-in for the '$' of an unset reference; a byte 127 in the
// text still comes out as '$', as it always has.
const char kUnsetMarker = 127;

// c must not be '\0': the count stops at the text's terminator only because that differs from c.
int countLeading(const KwStr& text, char c)
{
    int n = 0;
    while (text.cStr()[n] == c)
        ++n;
    return n;
}

// "/a//" gives "/a"; "/" gives "".
KwStr withoutTrailingSlashes(const KwStr& text)
{
    return text.dropRight(text.countTrailingSlashes());
}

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

// The test of i comes before the read, so an empty text gives 0 and "//" gives 2.
int KwStr::countTrailingSlashes() const
{
    int n = 0;
    for (long i = length(); i > 0 && cStr()[i - 1] == '/'; --i)
        ++n;
    return n;
}

// Changes the text in place; a null text stays null.
KwStr& KwStr::expandEnv(bool stripSlashes, KwAbstractEnv& env)
{
    if (isNull())
        return *this;
    assign(KwEnvExpansion(cStr(), stripSlashes, env).result());
    const char marker[] = {kUnsetMarker, '\0'};
    // Runs over the expanded text, so a byte 127 that came in with a variable's value turns into
    // '$' too.
    return replaceAll(marker, "$");
}

// Every false return comes before the first change to the text, so a refused path stays as it was.
bool KwStr::substituteEnv(const KwStr& name, KwAbstractEnv& env)
{
    KwStr value = KwGetEnvFrom(name.cStr(), env);
    if (isNull() || value.isNull())
        return false;
    // With the value "/a/", the path "/a/b" still gives "$A/b". A value of "/" becomes empty and
    // so fits every absolute path: "/b" gives "$A/b", while "b" is refused below.
    value = withoutTrailingSlashes(value);
    if (length() < value.length() || comparePrefix(value.cStr()) != 0)
        return false;
    KwStr rest = dropLeft(static_cast<int>(value.length()));
    // "/ab" is not below "/a": "$A" must stand for a whole component.
    if (rest.length() > 0 && rest.cStr()[0] != '/')
        return false;
    // Takes all the slashes at the front: for "/a" in "/a//b", "//b" becomes "b". From "/a/"
    // nothing is left, and the result is "$A" alone.
    rest.remove(0, countLeading(rest, '/'));
    KwStr reference = "$" + name;
    assign(rest.length() == 0 ? reference : KwJoinPath(reference, rest));
    return true;
}

KwStr& KwExpandEnv(KwStr& text, KwAbstractEnv& env) { return text.expandEnv(false, env); }
KwStr& KwExpandEnv(KwStr& text) { return expandInProcess(text, false); }
KwStr KwExpandedEnv(const KwStr& text, KwAbstractEnv& env) { return expandedCopy(text, false, env); }
KwStr KwExpandedEnv(const KwStr& text) { return expandedCopyInProcess(text, false); }

// The Path forms drop the slashes that end each value, not those of the text itself: with A set to
// "/x/", "$A/b" gives "/x/b", where KwExpandEnv gives "/x//b".
KwStr& KwExpandEnvPath(KwStr& text, KwAbstractEnv& env) { return text.expandEnv(true, env); }
KwStr& KwExpandEnvPath(KwStr& text) { return expandInProcess(text, true); }
KwStr KwExpandedEnvPath(const KwStr& text, KwAbstractEnv& env) { return expandedCopy(text, true, env); }
KwStr KwExpandedEnvPath(const KwStr& text) { return expandedCopyInProcess(text, true); }

// Returns path unchanged when nothing was substituted; done, which may be null, tells the two
// cases apart.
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
