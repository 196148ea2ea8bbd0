// A stand-in for another program: a shell script that writes the path it
// was started by and each of its arguments, one a line, into a record file,
// and does nothing else. The record is renamed into place, so it is read
// whole or not at all.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace testsupport {

class RecordingProgram {
public:
    // Made as programDir/name; the record is recordDir/name.args.
    RecordingProgram(const std::string& programDir, const std::string& recordDir,
                     const std::string& name)
        : path(programDir + "/" + name), record(recordDir + "/" + name + ".args") {
        writeFile(path, "#!/bin/sh\n"
                        "printf '%s\\n' \"$0\" \"$@\" > '" + record + ".part'\n"
                        "exec /bin/mv '" + record + ".part' '" + record + "'\n");
        ::chmod(path.c_str(), 0755);
    }

    // The lines of the record once it is there; none when it has not come
    // within ten seconds.
    std::vector<std::string> awaitRecord() const {
        for (int tries = 0; tries < 1000 && !fileExists(record); ++tries) ::usleep(10000);
        std::vector<std::string> lines;
        if (!fileExists(record)) return lines;
        std::istringstream in(readFile(record));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    const std::string path;
    const std::string record;
};

}  // namespace testsupport
