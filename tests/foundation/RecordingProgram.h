// A stand-in for another program: a shell script that records what it was
// given into a record file, and by default does nothing else. The record
// is renamed into place, so it is read whole or not at all.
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
    // Records the path it was started by and each of its arguments, each
    // ended by a zero byte (an argument may hold line ends).
    static constexpr const char* kArgumentsRecorder =
        "printf '%s\\0' \"$0\" \"$@\" > \"$RECORD.part\"\n"
        "exec /bin/mv \"$RECORD.part\" \"$RECORD\"\n";

    // Made as programDir/name; the record is recordDir/name.args. The
    // script runs body with RECORD set to the record's path: body writes
    // the record as "$RECORD.part" and then renames it.
    RecordingProgram(const std::string& programDir, const std::string& recordDir, const std::string& name,
                     const std::string& body = kArgumentsRecorder)
        : path(programDir + "/" + name), record(recordDir + "/" + name + ".args") {
        writeFile(path, "#!/bin/sh\nRECORD='" + record + "'\n" + body);
        ::chmod(path.c_str(), 0755);
    }

    // The pieces of the record, each ended by `end`, once it is there; none
    // when it has not come within ten seconds.
    std::vector<std::string> awaitRecord(char end = '\0') const {
        for (int tries = 0; tries < 1000 && !fileExists(record); ++tries) ::usleep(10000);
        std::vector<std::string> pieces;
        if (!fileExists(record)) return pieces;
        std::istringstream in(readFile(record));
        for (std::string piece; std::getline(in, piece, end);) pieces.push_back(piece);
        return pieces;
    }

    const std::string path;
    const std::string record;
};

}  // namespace testsupport
