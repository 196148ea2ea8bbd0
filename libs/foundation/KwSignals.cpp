/*
 * Reports a caught signal on standard error and then ends the process with abort.
 * KwInstallSignalHandlers puts the one handler in place for either the narrow set or both sets;
 * the handler looks up a fixed text for the signal and writes it.
 */
#include <Kw/signals>

#include <Kw/writeall>

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

const char* textOf(int number) {
    switch (number) {
    case SIGHUP: return "hangup\n";
    case SIGINT: return "interrupt (rubout)\n";
    case SIGQUIT: return "quit (ASCII FS)\n";
    case SIGILL: return "illegal instruction\n";
    case SIGABRT: return "Abort\n";
    case SIGFPE: return "Arithmetic Exception\n";
    case SIGKILL: return "Killed\n";
    case SIGUSR1: return "User Signal 1\n";
    case SIGSEGV: return "Segmentation Fault\n";
    case SIGUSR2: return "User Signal 2\n";
    case SIGPIPE: return "Broken Pipe\n";
    case SIGALRM: return "Alarm Clock\n";
    case SIGTERM: return "Terminated\n";
    case SIGCHLD: return "Child Status Changed\n";
    case SIGCONT: return "Continued\n";
    case SIGSTOP:
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU: return "Stopped\n";
    // SIGBUS is caught but has no text here, so only the handler's first line appears for it.
    default: return nullptr;
    }
}

// write(2) only: the stream library is no use inside a signal handler.
void writeError(const char* text) { kwWriteAll(2, text, std::strlen(text)); }

const int kNarrowSet[] = {SIGQUIT, SIGILL, SIGABRT, SIGFPE, SIGBUS, SIGSEGV, SIGKILL};
const int kWideSet[] = {SIGHUP,  SIGINT,  SIGPIPE, SIGALRM, SIGTERM, SIGUSR1, SIGUSR2,
                        SIGCHLD, SIGCONT, SIGSTOP, SIGTSTP, SIGTTIN, SIGTTOU};

}  // namespace

void KwSignalHandler(int number) {
    writeError("signal caught: \n");
    if (const char* text = textOf(number)) writeError(text);
    // abort raises SIGABRT, which this very handler may be installed for.
    signal(SIGABRT, SIG_DFL);
    // The process dies of SIGABRT whichever signal came, and in the wide set that includes SIGCHLD
    // and SIGCONT.
    std::abort();
}

void KwInstallSignalHandlers(bool narrow) {
    for (int number : kNarrowSet) signal(number, KwSignalHandler);
    if (narrow) return;
    // Reached only for the wide choice, which adds to the narrow set rather than replacing it.
    for (int number : kWideSet) signal(number, KwSignalHandler);
}
