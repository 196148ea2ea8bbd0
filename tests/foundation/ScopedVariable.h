// A process environment variable set (or unset) for one scope and put back
// as it was when the scope ends.
#pragma once

#include <cstdlib>
#include <string>

namespace testenv {

class ScopedVariable {
public:
    // A null value unsets the variable.
    ScopedVariable(const char* name, const char* value) : _name(name) {
        const char* old = std::getenv(name);
        _wasSet = old != nullptr;
        if (old) _old = old;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ScopedVariable(const char* name, const std::string& value)
        : ScopedVariable(name, value.c_str()) {}
    ~ScopedVariable() {
        if (_wasSet) setenv(_name.c_str(), _old.c_str(), 1);
        else unsetenv(_name.c_str());
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    std::string _name;
    bool _wasSet = false;
    std::string _old;
};

}  // namespace testenv
