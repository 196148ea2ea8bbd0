// Waiting for readiness: readable, writable and exceptional descriptors,
// time limits, failing and interrupted selects (a stand-in for select
// makes them fail on demand), and descriptors that no select set holds.
#include <Kw/socket>

#include "ForkedChild.h"
#include "SocketFixtures.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <utility>

using socketfixtures::ConnectedPair;
using socketfixtures::Descriptor;
using socketfixtures::LoopbackConnection;

namespace {

typedef int (*SelectFunction)(int, fd_set*, fd_set*, fd_set*, struct timeval*);

// What the select below does: fail with these errors first, then select.
struct SelectScript {
    std::deque<int> errors;
    int calls = 0;
} selectScript;

}  // namespace

// Stands in for the C library's select in this test program, so that the
// tests can count the calls and make them fail.
extern "C" int select(int nfds, fd_set* readable, fd_set* writable, fd_set* exceptional,
                      struct timeval* limit) {
    ++selectScript.calls;
    if (!selectScript.errors.empty()) {
        errno = selectScript.errors.front();
        selectScript.errors.pop_front();
        return -1;
    }
    static SelectFunction system = reinterpret_cast<SelectFunction>(dlsym(RTLD_NEXT, "select"));
    return system(nfds, readable, writable, exceptional, limit);
}

namespace {

// Scripts select for the life of the object and counts its calls.
class ScriptedSelect {
public:
    explicit ScriptedSelect(std::deque<int> errors) { selectScript = {std::move(errors), 0}; }
    ~ScriptedSelect() { selectScript = {}; }
    int calls() const { return selectScript.calls; }
};

TEST(KwSocketReadiness, ReadableWhenDataWaits) {
    socketfixtures::HangGuard guard;
    ConnectedPair pair;
    int fd = pair.near.get();
    EXPECT_EQ(KwSocketIsReadable(fd), 0);
    EXPECT_EQ(KwSocketWaitReadable(fd, 0, 50000), 0);  // the time runs out
    socketfixtures::sendBytes(pair.far.get(), "x");
    EXPECT_EQ(KwSocketIsReadable(fd), 1);
    EXPECT_EQ(KwSocketWaitReadable(fd, -1, 0), 1);  // no limit, but ready at once
}

TEST(KwSocketReadiness, SelectReadTellsWhichAreReady) {
    socketfixtures::HangGuard guard;
    ConnectedPair first, second, third;
    socketfixtures::sendBytes(second.far.get(), "x");
    const int fds[3] = {first.near.get(), second.near.get(), third.near.get()};
    int ready[3] = {7, 7, 7};
    EXPECT_EQ(KwSocketSelectRead(fds, ready, 3, 1, 0), 1);
    EXPECT_EQ(ready[0], 0);
    EXPECT_EQ(ready[1], 1);
    EXPECT_EQ(ready[2], 0);
    EXPECT_EQ(KwSocketSelectRead(fds, 3, 0, 0), 1);
    EXPECT_EQ(KwSocketSelectRead(fds, ready, 0, 0, 0), 0);  // nothing to wait for
}

TEST(KwSocketReadiness, WritableAndExceptional) {
    socketfixtures::HangGuard guard;
    LoopbackConnection loopback;
    ASSERT_TRUE(loopback.ready());
    EXPECT_EQ(KwSocketIsWritable(loopback.client.get()), 1);
    EXPECT_EQ(KwSocketWaitWritable(loopback.client.get(), 1, 0), 1);
    EXPECT_EQ(KwSocketHasException(loopback.server.get()), 0);
    ASSERT_EQ(send(loopback.client.get(), "!", 1, MSG_OOB), 1);  // urgent data
    int exceptional = 0;
    for (int i = 0; i < 250 && exceptional == 0; ++i) {
        exceptional = KwSocketHasException(loopback.server.get());
        if (exceptional == 0) usleep(20000);
    }
    EXPECT_EQ(exceptional, 1);
}

TEST(KwSocketReadiness, ClosedDescriptorsQuietlyFail) {
    int ready[1] = {7};
    testing::internal::CaptureStderr();
    int closedFd = KwSocketCreate();
    close(closedFd);
    EXPECT_EQ(KwSocketSelectRead(&closedFd, ready, 1, 0, 0), -1);
    EXPECT_EQ(ready[0], 0);
    EXPECT_EQ(KwSocketIsWritable(closedFd), -1);
    EXPECT_EQ(KwSocketHasException(closedFd), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(KwSocketReadiness, OtherSelectErrorsFailWithoutRetrying) {
    socketfixtures::HangGuard guard;
    ConnectedPair pair;
    int fd = pair.near.get();
    int ready[1] = {7};
    ScriptedSelect script({EINVAL});
    testing::internal::CaptureStderr();
    EXPECT_EQ(KwSocketSelectRead(&fd, ready, 1, -1, 0), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "select: Invalid argument\n");
    EXPECT_EQ(script.calls(), 1);
    EXPECT_EQ(ready[0], 0);
    EXPECT_EQ(KwSocketSelectRead(&fd, ready, -1, 0, 0), -1);  // a negative count
    EXPECT_EQ(script.calls(), 1);
}

TEST(KwSocketReadiness, InterruptedSelectsAreRetried) {
    socketfixtures::HangGuard guard;
    ConnectedPair pair;
    int fd = pair.near.get();
    socketfixtures::sendBytes(pair.far.get(), "x");
    ScriptedSelect script({EINTR, EINTR});
    EXPECT_EQ(KwSocketIsReadable(fd), 1);
    EXPECT_EQ(script.calls(), 3);
    ScriptedSelect once({EINTR});
    EXPECT_EQ(KwSocketIsWritable(fd), -1);  // a single select
    EXPECT_EQ(once.calls(), 1);
}

void noteSignal(int) {}

TEST(KwSocketReadiness, InterruptedWaitGoesOn) {
    testsupport::expectInChild([] {
        ConnectedPair pair;
        int fd = pair.near.get();
        struct sigaction action = {};
        action.sa_handler = noteSignal;
        ASSERT_EQ(sigaction(SIGALRM, &action, nullptr), 0);
        struct itimerval soon = {{0, 0}, {0, 100000}};
        ASSERT_EQ(setitimer(ITIMER_REAL, &soon, nullptr), 0);
        testing::internal::CaptureStderr();
        EXPECT_EQ(KwSocketWaitReadable(fd, 0, 400000), 0);  // the time ran out, no failure
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }, 10);
}

// Puts a readable socket at a descriptor number that a select set cannot
// hold, raising the soft limit when it is too low.
void expectRefusedAbove(int highFd) {
    struct rlimit limit;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_cur <= static_cast<rlim_t>(highFd)) {
        if (limit.rlim_max <= static_cast<rlim_t>(highFd)) GTEST_SKIP() << "the descriptor limit is too low";
        limit.rlim_cur = highFd + 1;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
    }
    ConnectedPair pair;
    ASSERT_EQ(dup2(pair.near.get(), highFd), highFd);
    Descriptor high(highFd);
    socketfixtures::sendBytes(pair.far.get(), "x");

    ScriptedSelect script({});
    int ready[2] = {7, 7};
    const int fds[2] = {pair.near.get(), highFd};
    EXPECT_EQ(KwSocketSelectRead(fds, ready, 2, 0, 0), -1);
    EXPECT_EQ(ready[0], 0);
    EXPECT_EQ(ready[1], 0);
    EXPECT_EQ(KwSocketSelectRead(&highFd, 1, -1, 0), -1);  // would wait forever if it waited
    EXPECT_EQ(KwSocketWaitReadable(highFd, -1, 0), -1);
    EXPECT_EQ(KwSocketIsReadable(highFd), -1);
    EXPECT_EQ(KwSocketWaitWritable(highFd, 1, 0), -1);
    EXPECT_EQ(KwSocketIsWritable(highFd), -1);
    EXPECT_EQ(KwSocketHasException(highFd), -1);
    EXPECT_EQ(KwSocketAcceptIfReady(highFd), -1);
    EXPECT_EQ(script.calls(), 0);
    EXPECT_EQ(KwSocketIsReadable(pair.near.get()), 1);  // the low one alone is fine
}

TEST(KwSocketReadiness, DescriptorsNoSelectSetHolds) {
    testsupport::expectInChild([] {
        expectRefusedAbove(FD_SETSIZE);
        expectRefusedAbove(FD_SETSIZE + 100);
    }, 10);
    ScriptedSelect script({});
    const int negative = -1;
    EXPECT_EQ(KwSocketSelectRead(&negative, 1, 0, 0), -1);
    EXPECT_EQ(KwSocketIsWritable(-1), -1);
    EXPECT_EQ(script.calls(), 0);
}

}  // namespace
