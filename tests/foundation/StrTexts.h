// KwStr values as standard strings, so that gtest can compare and show them.
#pragma once

#include <Kw/array>
#include <Kw/str>

#include <string>
#include <vector>

namespace strtest {

// The null string shows as "(null)".
inline std::string text(const KwStr& s) { return s.isNull() ? "(null)" : s.cStr(); }

inline std::vector<std::string> texts(const KwArray<KwStr>& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.size(); ++i) out.push_back(text(list[i]));
    return out;
}

}  // namespace strtest
