/*
 * Gives tests a directory that deletes itself, whole-file reading and writing, and a way to run a
 * program and get back its status and both outputs. run forks; execChild redirects the child's
 * descriptors, applies the options and starts the program, while the parent collects both pipes
 * through poll and drainInto and asks for the exit status after they have ended. homeIn prepares
 * options that point a program's per-user paths into a TempDir.
 */
#include "TestSupport.h"

#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsupport {

namespace {

// Returns 0 even when an entry could not be removed, since any other value would end the walk and
// leave the rest behind.
int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
    ::remove(path);
    return 0;
}

// Makes one read per call, which does not block because poll has just reported the descriptor. A
// read of 0 bytes is the end of the output; after EINTR or EAGAIN the pipe stays open for another
// round.
void drainInto(int fd, std::string& sink, bool& open) {
    char buffer[65536];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
        sink.append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        open = false;
    }
}

// Runs in the forked child and leaves by exec or _exit, which skips the exit handlers and
// unwritten stdio buffers inherited from the test program. Status 126 means the directory could
// not be entered, 127 that the program could not be started.
[[noreturn]] void execChild(const std::vector<std::string>& argv, const RunOptions& options,
                            int outFd, int errFd) {
    // The pipe ends are marked close-on-exec, but the duplicates on 1 and 2 are not, so just those
    // stay with the started program.
    int nullFd = ::open("/dev/null", O_RDONLY);
    ::dup2(nullFd, 0);
    ::dup2(outFd, 1);
    ::dup2(errFd, 2);
    if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) _exit(126);
    // Removing comes before setting, so a name in both lists ends up set. A PATH set here also
    // decides where execvp looks.
    for (const auto& name : options.unsetEnv) ::unsetenv(name.c_str());
    for (const auto& [name, value] : options.setEnv) ::setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    _exit(127);
}

}  // namespace

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tavisk-test-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable buffer that ends in a
    // zero byte.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed");
    _path = buffer.data();
}

// The first walk gives the owner access to the directories; the second goes depth first, because
// remove deletes a directory only when it is empty.
TempDir::~TempDir() {
    // Permission tests may leave unreadable directories behind.
    ::nftw(_path.c_str(), [](const char* p, const struct stat* s, int type, struct FTW*) {
        if (type == FTW_D || type == FTW_DNR) ::chmod(p, 0700);
        (void)s;
        return 0;
    }, 16, FTW_PHYS);
    ::nftw(_path.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string TempDir::file(const std::string& name) const { return _path + "/" + name; }

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

// Follows links, so a link whose target is gone counts as missing.
bool fileExists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

RunResult run(const std::vector<std::string>& argv, const RunOptions& options) {
    int outPipe[2], errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) execChild(argv, options, outPipe[1], errPipe[1]);
    ::close(outPipe[1]);
    ::close(errPipe[1]);

    RunResult result;
    bool outOpen = true, errOpen = true;
    // Both pipes are served together: were one read to its end first, a child that filled the
    // other would wait for ever. The end shows only when no process holds a write end any more,
    // which is why the parent closed its own above.
    while (outOpen || errOpen) {
        // poll skips an entry with descriptor -1 and reports nothing for it, so a finished pipe
        // does not wake the loop again.
        struct pollfd fds[2] = {{outOpen ? outPipe[0] : -1, POLLIN, 0},
                                {errOpen ? errPipe[0] : -1, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) break;
        // Any event counts, not just POLLIN: a closed pipe may report only a hang-up, and it takes
        // the read to notice the end.
        if (fds[0].revents) drainInto(outPipe[0], result.out, outOpen);
        if (fds[1].revents) drainInto(errPipe[0], result.err, errOpen);
    }
    ::close(outPipe[0]);
    ::close(errPipe[0]);

    int wstatus = 0;
    while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    // A program killed by signal 9 gives 137.
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    return result;
}

// Only paths are stored, so dir must outlive the programs run with these options.
RunOptions homeIn(const TempDir& dir) {
    RunOptions options;
    options.setEnv = {{"HOME", dir.path()},
                      {"XDG_CACHE_HOME", dir.file("cache")},
                      {"XDG_CONFIG_HOME", dir.file("config")},
                      {"XDG_DATA_HOME", dir.file("data")},
                      {"GST_REGISTRY", dir.file("gst-registry.bin")}};
    return options;
}

}  // namespace testsupport
