// Interrupting a thread while it waits inside a system call, with a signal
// whose handler does not restart the call, so that the call comes back
// with EINTR. It changes the SIGUSR1 action of the process: tests use it in
// a forked child.
#pragma once

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace signaltest {

inline volatile sig_atomic_t interruptions = 0;

inline void noteInterruption(int) { interruptions = interruptions + 1; }

class SignalInterrupter {
public:
    // The thread that makes the interrupter is the one to interrupt.
    SignalInterrupter() : _thread(pthread_self()), _tid(gettid()) {
        struct sigaction action = {};
        action.sa_handler = noteInterruption;
        sigemptyset(&action.sa_mask);
        sigaction(SIGUSR1, &action, nullptr);
    }

    // From another thread: waits until the thread sits in the system call
    // numbered `call` (SYS_read, SYS_recvfrom ...), sends the signal and
    // waits until it was handled. False when the thread was not seen in
    // that call within ten seconds.
    bool interruptIn(long call) const {
        if (!awaitInCall(call)) return false;
        sig_atomic_t before = interruptions;
        pthread_kill(_thread, SIGUSR1);
        while (interruptions == before) usleep(1000);
        return true;
    }

private:
    // /proc shows the call's number only while the thread sleeps in it,
    // "running" otherwise.
    bool awaitInCall(long call) const {
        const std::string path = "/proc/self/task/" + std::to_string(_tid) + "/syscall";
        for (int tries = 0; tries < 10000; ++tries) {
            std::ifstream in(path);
            long current = -1;
            if (in >> current && current == call) return true;
            usleep(1000);
        }
        return false;
    }

    pthread_t _thread;
    pid_t _tid;
};

}  // namespace signaltest
