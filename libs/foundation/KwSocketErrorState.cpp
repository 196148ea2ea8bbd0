#include <Kw/socket>

#include "KwMonotonicClock.h"
#include "KwSocketErrorState.h"

#include <signal.h>
#include <unistd.h>

namespace {

int errorFlag = 0;
KwSocketErrorCallback errorCallback = nullptr;
void* callbackArgument = nullptr;
unsigned readAlarmSeconds = 0;
volatile sig_atomic_t alarmFired = 0;

void noteAlarm(int) { alarmFired = 1; }

// Our handler in SIGALRM's place, with the old mask and flags but without
// SA_RESTART, so that the alarm interrupts a blocked recv.
void installAlarmHandler(const struct sigaction& previous) {
    struct sigaction noting = previous;
    noting.sa_handler = noteAlarm;
    noting.sa_flags &= ~(SA_RESTART | SA_SIGINFO);
    sigaction(SIGALRM, &noting, nullptr);
}

// An alarm that was pending before ours and is due sooner ends the read at
// its own time rather than after the read alarm.
unsigned readAlarmBefore(unsigned earlierSeconds) {
    return earlierSeconds != 0 && earlierSeconds < readAlarmSeconds ? earlierSeconds : readAlarmSeconds;
}

// An alarm that was pending before ours comes back with what was left of
// it; one that fell due meanwhile comes a second late rather than never.
void rearmEarlierAlarm(unsigned earlierSeconds, double startedAt) {
    if (earlierSeconds == 0) return;
    double left = earlierSeconds - (kwMonotonicSeconds() - startedAt);
    alarm(left < 1 ? 1 : static_cast<unsigned>(left + 0.5));
}

}  // namespace

int KwSocketHadError() { return errorFlag; }
void KwSocketSetErrorFlag() { errorFlag = 1; }
void kwSocketClearErrorFlag() { errorFlag = 0; }

void kwSocketReportFailure() {
    if (errorCallback) errorCallback(callbackArgument);
    errorFlag = 1;
}

void KwSocketSetErrorCallback(KwSocketErrorCallback callback, void* argument) {
    errorCallback = callback;
    callbackArgument = argument;
}

void KwSocketSetReadAlarm(unsigned seconds) { readAlarmSeconds = seconds; }

unsigned KwSocketReadAlarm(unsigned* seconds) {
    if (seconds) *seconds = readAlarmSeconds;
    return readAlarmSeconds;
}

bool kwSocketAlarmFired() { return alarmFired != 0; }

int KwSocketReadFullyWithAlarm(int sock, void* buf, int len) {
    struct sigaction previous;
    sigaction(SIGALRM, nullptr, &previous);
    alarmFired = 0;
    installAlarmHandler(previous);
    double startedAt = kwMonotonicSeconds();
    unsigned earlierAlarm = alarm(0);
    alarm(readAlarmBefore(earlierAlarm));

    int result = KwSocketReadFully(sock, buf, len);

    alarm(0);
    sigaction(SIGALRM, &previous, nullptr);
    alarmFired = 0;
    rearmEarlierAlarm(earlierAlarm, startedAt);
    return result;
}
