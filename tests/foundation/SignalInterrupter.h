// Interrupting a thread while it waits inside a system call, with a signal
// whose handler does not restart the call, so that the call comes back
// with EINTR (or a short count): once at a chosen call, or on a steady tick
// such as a profiler's or a progress timer's. Both change the SIGUSR1
// action of the process: tests use them in a forked child.
#pragma once

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace signaltest {

inline volatile sig_atomic_t interruptions = 0;

inline void noteInterruption(int) { interruptions = interruptions + 1; }

inline void installInterruptingHandler() {
    struct sigaction action = {};
    action.sa_handler = noteInterruption;
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR1, &action, nullptr);
}

class SignalInterrupter {
public:
    // The thread that makes the interrupter is the one to interrupt.
    SignalInterrupter() : _thread(pthread_self()), _tid(gettid()) { installInterruptingHandler(); }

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

// Signals the thread that makes it every `period` from another thread, for
// `duration` or until it is destroyed.
class SignalTicker {
public:
    SignalTicker(std::chrono::milliseconds period, std::chrono::milliseconds duration)
        : _thread(pthread_self()) {
        installInterruptingHandler();
        _ticker = std::thread([this, period, duration] {
            const auto end = std::chrono::steady_clock::now() + duration;
            while (!_stop && std::chrono::steady_clock::now() < end) {
                std::this_thread::sleep_for(period);
                pthread_kill(_thread, SIGUSR1);
            }
            _ticking = false;
        });
    }
    ~SignalTicker() {
        _stop = true;
        _ticker.join();
    }
    SignalTicker(const SignalTicker&) = delete;
    SignalTicker& operator=(const SignalTicker&) = delete;

    // False once the duration is over.
    bool ticking() const { return _ticking; }

private:
    pthread_t _thread;
    std::atomic<bool> _stop{false};
    std::atomic<bool> _ticking{true};
    std::thread _ticker;
};

}  // namespace signaltest
