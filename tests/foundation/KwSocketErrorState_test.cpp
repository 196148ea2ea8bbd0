// The process-wide error flag, callback and read alarm. Alarmed reads change
// SIGALRM's action and the alarm, so they run in forked children.
#include <Kw/socket>

#include "ForkedChild.h"
#include "SocketFixtures.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <time.h>
#include <unistd.h>

using socketfixtures::CallbackCounter;
using socketfixtures::ConnectedPair;

namespace {

TEST(KwSocketErrorState, FlagCallbackAndAlarmSetting) {
    KwSocketSetErrorFlag();
    EXPECT_EQ(KwSocketHadError(), 1);

    unsigned seconds = 99;
    EXPECT_EQ(KwSocketReadAlarm(&seconds), 0u);
    EXPECT_EQ(seconds, 0u);
    KwSocketSetReadAlarm(4);
    EXPECT_EQ(KwSocketReadAlarm(&seconds), 4u);
    EXPECT_EQ(seconds, 4u);
    EXPECT_EQ(KwSocketReadAlarm(nullptr), 4u);
    KwSocketSetReadAlarm(0);

    // The callback gets its argument; null switches it off.
    ConnectedPair pair;
    pair.far.reset();
    {
        CallbackCounter callback;
        KwSocketWriteByte(pair.near.get(), 1);
        EXPECT_EQ(callback.calls, 1);
    }
    KwSocketWriteByte(pair.near.get(), 1);
    EXPECT_TRUE(KwSocketHadError());
}

double monotonicSeconds() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

int oldHandlerCalls = 0;
void oldHandler(int) { ++oldHandlerCalls; }

// The program's own SIGALRM action: restarting calls, and blocking SIGUSR1
// while it runs.
void installOldHandler() {
    struct sigaction old = {};
    old.sa_handler = oldHandler;
    old.sa_flags = SA_RESTART;
    sigemptyset(&old.sa_mask);
    sigaddset(&old.sa_mask, SIGUSR1);
    ASSERT_EQ(sigaction(SIGALRM, &old, nullptr), 0);
}

void expectOldHandlerBack() {
    struct sigaction now;
    ASSERT_EQ(sigaction(SIGALRM, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, oldHandler);
    EXPECT_NE(now.sa_flags & SA_RESTART, 0);
    EXPECT_TRUE(sigismember(&now.sa_mask, SIGUSR1));
}

int failureCalls = 0;
struct sigaction actionAtFailure;
void noteFailure(void*) {
    ++failureCalls;
    sigaction(SIGALRM, nullptr, &actionAtFailure);
}

TEST(KwSocketErrorState, AlarmEndsASilentRead) {
    testsupport::expectInChild([] {
        installOldHandler();
        alarm(30);  // an alarm of the program's own, running
        ConnectedPair pair;
        socketfixtures::sendBytes(pair.far.get(), "ab");  // half of what is wanted
        KwSocketSetReadAlarm(1);
        KwSocketSetErrorCallback(noteFailure, nullptr);

        double started = monotonicSeconds();
        char buf[4];
        EXPECT_EQ(KwSocketReadExact(pair.near.get(), buf, 4), -1);
        EXPECT_GT(monotonicSeconds() - started, 0.5);
        EXPECT_TRUE(KwSocketHadError());
        EXPECT_EQ(failureCalls, 1);
        // While the read ran, SIGALRM interrupted calls instead of restarting them.
        EXPECT_NE(actionAtFailure.sa_handler, oldHandler);
        EXPECT_EQ(actionAtFailure.sa_flags & SA_RESTART, 0);
        EXPECT_TRUE(sigismember(&actionAtFailure.sa_mask, SIGUSR1));

        expectOldHandlerBack();
        EXPECT_EQ(oldHandlerCalls, 0);
        unsigned left = alarm(0);  // the program's alarm, less the second gone by
        EXPECT_GE(left, 27u);
        EXPECT_LE(left, 29u);
    }, 15);
}

TEST(KwSocketErrorState, ReadAlarmAloneEndsASilentRead) {
    testsupport::expectInChild([] {
        installOldHandler();
        ConnectedPair pair;  // nothing sent, and no alarm of the program's own
        KwSocketSetReadAlarm(1);
        CallbackCounter callback;
        char buf[4];
        EXPECT_EQ(KwSocketReadExact(pair.near.get(), buf, 4), -1);
        EXPECT_TRUE(KwSocketHadError());
        EXPECT_EQ(callback.calls, 1);
        EXPECT_EQ(alarm(0), 0u);
        expectOldHandlerBack();
        EXPECT_EQ(oldHandlerCalls, 0);
    }, 15);
}

TEST(KwSocketErrorState, AlarmedReadOfWaitingDataLeavesNoAlarm) {
    testsupport::expectInChild([] {
        installOldHandler();
        ConnectedPair pair;
        socketfixtures::sendBytes(pair.far.get(), "abcd");
        KwSocketSetReadAlarm(5);
        CallbackCounter callback;
        char buf[4];
        EXPECT_EQ(KwSocketReadExact(pair.near.get(), buf, 4), 4);
        EXPECT_FALSE(KwSocketHadError());
        EXPECT_EQ(callback.calls, 0);
        EXPECT_EQ(alarm(0), 0u);
        expectOldHandlerBack();
    }, 15);
}

TEST(KwSocketErrorState, EarlierAlarmThatFellDueComesLate) {
    testsupport::expectInChild([] {
        installOldHandler();
        alarm(1);
        ConnectedPair pair;
        KwSocketSetReadAlarm(2);  // takes the alarm's place, and outlasts it
        char buf[4];
        EXPECT_EQ(KwSocketReadExact(pair.near.get(), buf, 4), -1);
        EXPECT_EQ(oldHandlerCalls, 0);
        EXPECT_EQ(alarm(0), 1u);
    }, 15);
}

TEST(KwSocketErrorState, EarlierAlarmIsNotPostponedByALongerReadAlarm) {
    testsupport::expectInChild([] {
        installOldHandler();
        alarm(1);
        ConnectedPair pair;
        KwSocketSetReadAlarm(60);  // would keep the program's alarm away for a minute
        CallbackCounter callback;
        char buf[4];
        EXPECT_EQ(KwSocketReadExact(pair.near.get(), buf, 4), -1);
        EXPECT_EQ(callback.calls, 1);
        expectOldHandlerBack();
        EXPECT_EQ(oldHandlerCalls, 0);
        EXPECT_EQ(alarm(0), 1u);  // put back, with at least a second
    }, 15);
}

}  // namespace
