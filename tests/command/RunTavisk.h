// Running the built tavisk binary from the end-to-end tests, with no
// image-reader plug-ins.
#pragma once

#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"

// Runs binary, the built tavisk or a copy of it.
inline testsupport::RunResult runTaviskBinary(const std::string& binary,
                                              const std::vector<std::string>& args,
                                              testsupport::RunOptions options = {}) {
    std::vector<std::string> argv{binary};
    argv.insert(argv.end(), args.begin(), args.end());
    options.setEnv["VORSK_PLUGINS"] = "";
    return testsupport::run(argv, options);
}

inline testsupport::RunResult runTavisk(const std::vector<std::string>& args,
                                        testsupport::RunOptions options = {}) {
    return runTaviskBinary(TAVISK_BIN, args, std::move(options));
}

// Copies the built tavisk into dir and returns the copy's path, for a child
// that runs as `nobody` and may not reach the build tree.
inline std::string copyTaviskInto(const std::string& dir) {
    std::string copy = dir + "/tavisk";
    testsupport::writeFile(copy, testsupport::readFile(TAVISK_BIN));
    ::chmod(copy.c_str(), 0755);
    return copy;
}
