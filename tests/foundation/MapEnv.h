// An environment that answers from its own table and never from the
// process, so that tests can set variables without touching it. It counts
// the lookups made through it, a measure of a caller's work.
#pragma once

#include <Kw/cstring>
#include <Kw/env>

#include <map>
#include <string>

namespace testenv {

using Vars = std::map<std::string, std::string>;

class MapEnv : public KwAbstractEnv {
public:
    MapEnv() = default;
    explicit MapEnv(const Vars& vars) : vars(vars) {}

    char* get(const char* name) override {
        ++lookups;
        auto it = vars.find(name);
        return it == vars.end() ? nullptr : KwDuplicateString(it->second.c_str());
    }
    void set(const char* name, const char* value) override { vars[name] = value; }
    void unset(const char* name) override { vars.erase(name); }

    Vars vars;
    long lookups = 0;
};

}  // namespace testenv
