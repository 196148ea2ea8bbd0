// Programs started in the background, by the program launcher and by the
// terminal launch: a stand-in on a temporary PATH reports what the start
// gave it (its standard input, the signals it ignores, the pipes it holds)
// and runs on until the test lets it end, so that the start is seen to
// return while it runs. Each case runs in a child, which may change its
// own signal actions and standard input.
#include <Kw/appfinder>
#include <Kw/terminal>

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ForkedChild.h"
#include "RecordingProgram.h"
#include "TestSupport.h"

using testsupport::RecordingProgram;

namespace {

// Three lines: the target of its standard input, its mask of ignored
// signals in hexadecimal, and the numbers of its descriptors that are
// pipes. Then it waits (ten seconds at most) for RECORD.release, and
// leaves RECORD.ended behind when it ends. The pipes are listed before any
// redirection, which the shell makes with descriptors of its own.
const char kReporter[] =
    "PATH=/usr/bin:/bin\n"
    "find /proc/$$/fd -lname 'pipe:*' -fprintf \"$RECORD.pipes\" '%f '\n"
    "readlink /proc/$$/fd/0 > \"$RECORD.part\"\n"
    "sed -n 's/^SigIgn:[[:space:]]*//p' /proc/$$/status >> \"$RECORD.part\"\n"
    "cat \"$RECORD.pipes\" >> \"$RECORD.part\"\n"
    "echo >> \"$RECORD.part\"\n"
    "mv \"$RECORD.part\" \"$RECORD\"\n"
    "i=0\n"
    "while [ ! -e \"$RECORD.release\" ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i + 1)); done\n"
    ": > \"$RECORD.ended\"\n";

struct Report {
    std::string input;
    unsigned long long ignoredSignals = 0;
    std::set<int> pipes;
    bool runningAfterStart = false;
};

std::set<int> numbersIn(const std::string& text) {
    std::set<int> numbers;
    std::istringstream in(text);
    for (int n; in >> n;) numbers.insert(n);
    return numbers;
}

bool awaitFile(const std::string& path) {
    for (int tries = 0; tries < 1500 && !testsupport::fileExists(path); ++tries) usleep(10000);
    return testsupport::fileExists(path);
}

// The pipes this process would hand on through exec: those without
// close-on-exec (standard input aside, which a start replaces).
std::set<int> inheritablePipes() {
    std::set<int> pipes;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return pipes;
    while (struct dirent* entry = readdir(dir)) {
        int fd = std::atoi(entry->d_name);
        int flags = fcntl(fd, F_GETFD);
        if (fd <= 0 || flags < 0 || (flags & FD_CLOEXEC)) continue;
        char target[64] = {};
        std::string link = std::string("/proc/self/fd/") + entry->d_name;
        if (readlink(link.c_str(), target, sizeof target - 1) > 0 && std::string(target).rfind("pipe:", 0) == 0)
            pipes.insert(fd);
    }
    closedir(dir);
    return pipes;
}

struct Launcher {
    const char* name;
    const char* program;  // the name the start looks for on PATH
    std::function<void()> start;
};

void PrintTo(const Launcher& launcher, std::ostream* out) { *out << launcher.name; }

const Launcher kLaunchers[] = {
    {"ProgramLauncher", "tool", [] { KwLaunchApp("tool -x"); }},
    {"TerminalLaunch", "konsole", [] { KwRunInTerminal("true", "title", nullptr); }},
};

class KwBackgroundStartTest : public ::testing::TestWithParam<Launcher> {
protected:
    // Starts the reporter as the launcher's program, reads its report once
    // the start has returned, then lets it end.
    Report startReporter() {
        setenv("PATH", programs.path().c_str(), 1);
        RecordingProgram reporter(programs.path(), records.path(), GetParam().program, kReporter);
        GetParam().start();
        std::vector<std::string> lines = reporter.awaitRecord('\n');
        Report report;
        report.runningAfterStart = !testsupport::fileExists(reporter.record + ".ended");
        testsupport::writeFile(reporter.record + ".release", "");
        EXPECT_TRUE(awaitFile(reporter.record + ".ended")) << "the program did not end";
        EXPECT_EQ(lines.size(), 3u) << "no report";
        if (lines.size() != 3) return report;
        report.input = lines[0];
        report.ignoredSignals = std::stoull(lines[1], nullptr, 16);
        report.pipes = numbersIn(lines[2]);
        return report;
    }

    testsupport::TempDir programs, records;
};

TEST_P(KwBackgroundStartTest, InterruptAndQuitAreIgnored) {
    testsupport::expectInChild([&] {
        // As in a terminal: Ctrl-C and Ctrl-\ would end this process.
        signal(SIGINT, SIG_DFL);
        signal(SIGQUIT, SIG_DFL);
        Report report = startReporter();
        EXPECT_NE(report.ignoredSignals & (1ull << (SIGINT - 1)), 0u) << "SIGINT is not ignored";
        EXPECT_NE(report.ignoredSignals & (1ull << (SIGQUIT - 1)), 0u) << "SIGQUIT is not ignored";
    });
}

TEST_P(KwBackgroundStartTest, InputIsTheNullDeviceAlsoWhenOursIsAPipe) {
    testsupport::expectInChild([&] {
        int input[2];
        ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
        ASSERT_EQ(dup2(input[0], 0), 0);  // an open pipe, its write end kept here
        close(input[0]);
        EXPECT_EQ(startReporter().input, "/dev/null");
        close(input[1]);
    });
}

TEST_P(KwBackgroundStartTest, StartReturnsWhileTheProgramRunsAndHandsItNoPipeOfItsOwn) {
    testsupport::expectInChild([&] {
        std::set<int> ours = inheritablePipes();
        Report report = startReporter();
        EXPECT_TRUE(report.runningAfterStart) << "the start waited for the program to end";
        EXPECT_EQ(report.pipes, ours) << "the program holds a pipe it was not meant to";
    });
}

INSTANTIATE_TEST_SUITE_P(Launchers, KwBackgroundStartTest, ::testing::ValuesIn(kLaunchers),
                         [](const ::testing::TestParamInfo<Launcher>& info) { return info.param.name; });

}  // namespace
