// Running the built tavisk binary from the end-to-end tests, with no
// image-reader plug-ins.
#pragma once

#include <string>
#include <vector>

#include "TestSupport.h"

inline testsupport::RunResult runTavisk(const std::vector<std::string>& args,
                                        testsupport::RunOptions options = {}) {
    std::vector<std::string> argv{TAVISK_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    options.setEnv["VORSK_PLUGINS"] = "";
    return testsupport::run(argv, options);
}
