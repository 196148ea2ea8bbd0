// The signal report and its installer, each in a child that it ends: the
// handlers are never installed in the test program itself.
#include <Kw/signals>

#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <string>

namespace {

using testing::ExitedWithCode;
using testing::KilledBySignal;

// Runs the signal handler and its installer in child processes and matches both how each child
// ended and all it wrote to stderr. One test calls KwSignalHandler directly, which lets it cover
// numbers such as SIGKILL and SIGSTOP that no process can catch. The others install the handlers
// first, the narrow set with true or the wide one with false, and then raise signals. The patterns
// are anchored at both ends, so an extra line or a second report fails the test.
TEST(KwSignalHandler, NamesTheSignalAndAborts) {
    struct Case {
        int number;
        const char* text;  // written after the first line
    } cases[] = {
        {SIGHUP, "hangup\n"},
        {SIGINT, "interrupt \\(rubout\\)\n"},
        {SIGQUIT, "quit \\(ASCII FS\\)\n"},
        {SIGILL, "illegal instruction\n"},
        {SIGABRT, "Abort\n"},
        {SIGFPE, "Arithmetic Exception\n"},
        {SIGKILL, "Killed\n"},
        {SIGUSR1, "User Signal 1\n"},
        {SIGSEGV, "Segmentation Fault\n"},
        {SIGUSR2, "User Signal 2\n"},
        {SIGPIPE, "Broken Pipe\n"},
        {SIGALRM, "Alarm Clock\n"},
        {SIGTERM, "Terminated\n"},
        {SIGCHLD, "Child Status Changed\n"},
        {SIGCONT, "Continued\n"},
        {SIGSTOP, "Stopped\n"},
        {SIGTSTP, "Stopped\n"},
        {SIGTTIN, "Stopped\n"},
        {SIGTTOU, "Stopped\n"},
        // Numbers without a text of their own.
        {SIGTRAP, ""},
        {SIGBUS, ""},
        {16, ""},
        {SIGSYS, ""},
        {0, ""},
    };
    for (const Case& c : cases) {
        // The child ends by SIGABRT whatever number was passed, even SIGKILL. For a number without
        // a text the pattern shrinks to the first line alone.
        EXPECT_EXIT(KwSignalHandler(c.number), KilledBySignal(SIGABRT),
                    std::string("^signal caught: \n") + c.text + "$")
            << "signal " << c.number;
    }
}

TEST(KwInstallSignalHandlers, NarrowSetOnly) {
    EXPECT_EXIT(
        {
            KwInstallSignalHandlers(true);
            raise(SIGQUIT);
        },
        KilledBySignal(SIGABRT), "^signal caught: \nquit \\(ASCII FS\\)\n$");
    EXPECT_EXIT(
        {
            KwInstallSignalHandlers(true);
            raise(SIGCHLD);  // left to its default: ignored
            raise(SIGCONT);
            std::exit(0);
        },
        ExitedWithCode(0), "^$");
}

TEST(KwInstallSignalHandlers, WideSetEndsTheProcessEvenForAChildOrAContinue) {
    struct Case {
        int number;
        const char* text;
    } cases[] = {
        {SIGCHLD, "Child Status Changed\n"},
        {SIGCONT, "Continued\n"},
        {SIGTSTP, "Stopped\n"},
        {SIGUSR2, "User Signal 2\n"},
    };
    for (const Case& c : cases) {
        // raise() does not return before the handler has run, so the child must end inside it.
        // Reaching the end of the block would fail the test.
        EXPECT_EXIT(
            {
                KwInstallSignalHandlers(false);
                raise(c.number);
            },
            KilledBySignal(SIGABRT), std::string("^signal caught: \n") + c.text + "$")
            << "signal " << c.number;
    }
}

TEST(KwInstallSignalHandlers, AbortIsReportedOnce) {
    // The handler itself ends the process by SIGABRT, so it must not be entered again for that
    // signal, or the report would appear twice.
    EXPECT_EXIT(
        {
            KwInstallSignalHandlers(true);
            std::abort();
        },
        KilledBySignal(SIGABRT), "^signal caught: \nAbort\n$");
}

}  // namespace
