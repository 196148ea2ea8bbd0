// Expands one of two texts that once made $NAME expansion slow or large;
// the benchmark times it and takes its peak memory. Prints the length of
// the result.
//
//   expand_env unset-names   1,000,000 distinct unset names, one text
//   expand_env long-name     12 references to a value of 43,000 references
//                            to a value that names a variable of 131,000
//                            characters
#include <Kw/cstring>
#include <Kw/env>
#include <Kw/strutils>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace {

class TableEnv : public KwAbstractEnv {
public:
    char* get(const char* name) override {
        auto found = vars.find(name);
        return found == vars.end() ? nullptr : KwDuplicateString(found->second.c_str());
    }
    void set(const char* name, const char* value) override { vars[name] = value; }
    void unset(const char* name) override { vars.erase(name); }

    std::map<std::string, std::string> vars;
};

std::string repeated(const std::string& piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += piece;
    return text;
}

std::string unsetNames(TableEnv&) {
    std::string text;
    for (int i = 0; i < 1000000; ++i) text += "$" + std::to_string(i) + " ";
    return text;
}

std::string longName(TableEnv& env) {
    const std::string name(131000, 'n');
    env.set(name.c_str(), "");
    env.set("V", ("$" + name + "/").c_str());
    env.set("W", repeated("$V/", 43000).c_str());
    return repeated("$W/", 12);
}

}  // namespace

int main(int argc, char** argv) {
    TableEnv env;
    std::string text;
    if (argc == 2 && std::strcmp(argv[1], "unset-names") == 0) {
        text = unsetNames(env);
    } else if (argc == 2 && std::strcmp(argv[1], "long-name") == 0) {
        text = longName(env);
    } else {
        std::fprintf(stderr, "usage: expand_env unset-names|long-name\n");
        return 2;
    }
    KwStr expanded = KwExpandedEnv(text.c_str(), env);
    std::printf("%ld\n", expanded.length());
    return 0;
}
