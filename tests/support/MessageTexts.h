// Reads a message chain back for the tests: texts newest first.
#pragma once

#include <Kw/messages>

#include <string>
#include <vector>

namespace messagetest {

inline std::vector<std::string> texts(const KwMessageChain& chain) {
    std::vector<std::string> out;
    for (const KwMessage* m = chain.newest(); m; m = m->older()) out.push_back(m->text().cStr());
    return out;
}

inline std::vector<std::string> globalTexts() { return texts(kwGlobalMessages); }

}  // namespace messagetest
