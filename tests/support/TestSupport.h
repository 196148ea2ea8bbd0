// Helpers shared by the test programs: temporary directories, files,
// and running a program with its output captured.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace testsupport {

// A fresh directory under $TMPDIR (or /tmp), removed with all it holds
// when the object goes out of scope. Links inside are removed, never
// followed.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return _path; }
    // path() + "/" + name
    std::string file(const std::string& name) const;

private:
    std::string _path;
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
bool fileExists(const std::string& path);

struct RunResult {
    int status = -1;        // exit status, or 128 + signal number
    std::string out;        // everything written to standard output
    std::string err;        // everything written to standard error
};

struct RunOptions {
    std::string cwd;                                 // empty: inherit
    std::map<std::string, std::string> setEnv;       // added or replaced
    std::vector<std::string> unsetEnv;               // removed
};

// Runs argv[0] (looked up on PATH when it has no '/') with standard input
// from /dev/null and waits for it.
RunResult run(const std::vector<std::string>& argv, const RunOptions& options = {});

// Options that make other programs (GStreamer keeps a plug-in registry and
// presets, ffmpeg nothing yet) keep what they store in dir instead of the
// user's home.
RunOptions homeIn(const TempDir& dir);

}  // namespace testsupport
