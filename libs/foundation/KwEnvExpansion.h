// The work of one $NAME expansion: the text expanded from left to right,
// each value as it is put in. A reference stays as written when its
// variable is unset, when it lies kMaxDepth values deep, or when putting
// its value in would make the result more than kMaxGrowth bytes longer
// than the text; the references after it still expand.
//
// Each set variable is looked up once and its value split into pieces
// once; an unset name is not kept. The call holds what the text, the
// values met and the result hold, and a value met again costs its pieces,
// not its length.
#pragma once

#include <Kw/env>
#include <Kw/str>

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class KwEnvExpansion {
public:
    KwEnvExpansion(const char* text, bool stripSlashes, KwAbstractEnv& env);
    KwEnvExpansion(const KwEnvExpansion&) = delete;
    KwEnvExpansion& operator=(const KwEnvExpansion&) = delete;

    const char* result() const { return _out.c_str(); }

private:
    struct Variable;

    // A run of text or a "$NAME" reference in a value.
    struct Piece {
        size_t start;
        size_t length;
        bool isReference;
        bool lookedUp = false;
        Variable* variable = nullptr;  // once looked up; null when unset
    };

    // What a value expands to in place of a reference in the text: these
    // many bytes exactly, or at least these many.
    struct Size {
        size_t bytes = 0;
        bool exact = false;
    };

    struct Variable {
        KwStr value;
        std::vector<Piece> pieces;
        Size inText;
        // While a size is counted: how often the value is met at the depth
        // counted and at the one below it.
        size_t timesMet = 0;
        size_t timesMetBelow = 0;
    };

    void appendText(const char* text);
    bool keepsGrowthWithinBound(Variable& variable, size_t referenceEnd);
    Size measure(Variable& variable, size_t room);
    size_t countPieces(Variable& value, int depth, size_t bytes, size_t room, std::vector<Variable*>& metBelow);
    static void descend(std::vector<Variable*>& met, std::vector<Variable*>& metBelow);
    void append(Variable& variable, int depth);
    Variable* replacing(Variable& holder, Piece& reference, int depth);
    Variable* variableNamed(std::string_view name);

    bool _stripSlashes;
    KwAbstractEnv& _env;
    std::map<std::string, Variable, std::less<>> _variables;  // the set ones met
    std::string _out;
};
