// Descriptor modes, socket options and receive time limits.
#include <Kw/socket>

#include "SocketFixtures.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cmath>
#include <string>

using socketfixtures::ConnectedPair;
using socketfixtures::Descriptor;
using socketfixtures::LoopbackConnection;

namespace {

// Sets modes, options and time limits through the library and checks them against what the system
// reports through fcntl and getsockopt, or against the library's own getters. Failures show in
// three ways: a return value, a message on stderr or, for the descriptor modes, the end of the
// process. The receive limit has two setters and two getters that act on the same socket state, so
// the tests set it through one and read it through another.
int intOption(int sock, int level, int option) {
    int value = -1;
    socklen_t size = sizeof value;
    if (getsockopt(sock, level, option, &value, &size) != 0) return -1;
    return value;
}

TEST(KwSocketOptions, BlockingModesKeepTheOtherFlags) {
    testsupport::TempDir dir;
    // A file opened with O_APPEND has a status flag besides O_NONBLOCK. A call that passed
    // O_NONBLOCK alone to F_SETFL would drop it, and the fcntl checks below would show that.
    Descriptor file(open(dir.file("log").c_str(), O_CREAT | O_WRONLY | O_APPEND, 0600));
    ASSERT_GE(file.get(), 0);
    EXPECT_FALSE(KwSocketIsNonBlocking(file.get()));
    EXPECT_EQ(KwSocketSetNonBlocking(file.get()), 0);
    EXPECT_TRUE(KwSocketIsNonBlocking(file.get()));
    EXPECT_NE(fcntl(file.get(), F_GETFL) & O_APPEND, 0);
    EXPECT_EQ(KwSocketSetBlocking(file.get()), 0);
    EXPECT_FALSE(KwSocketIsNonBlocking(file.get()));
    EXPECT_NE(fcntl(file.get(), F_GETFL) & O_APPEND, 0);
}

TEST(KwSocketOptions, SyncReplacesEveryFlag) {
    ConnectedPair pair;
    KwSocketSetNonBlocking(pair.near.get());
    EXPECT_EQ(KwSocketSetSync(pair.near.get()), 0);
    EXPECT_FALSE(KwSocketIsNonBlocking(pair.near.get()));
}

// Each call runs in a child process, so the test outlives it. The message names the step that
// failed: the first three stop at reading the flags, while KwSocketSetSync stops at setting them.
TEST(KwSocketOptions, BadDescriptorsEndTheProcess) {
    EXPECT_DEATH(KwSocketIsNonBlocking(-1), "^fcntl F_GETFL: Bad file descriptor\n");
    EXPECT_DEATH(KwSocketSetNonBlocking(-1), "^fcntl F_GETFL: Bad file descriptor\n");
    EXPECT_DEATH(KwSocketSetBlocking(-1), "^fcntl F_GETFL: Bad file descriptor\n");
    EXPECT_DEATH(KwSocketSetSync(-1), "^fcntl F_SETFL,FSYNC: Bad file descriptor\n");
}

TEST(KwSocketOptions, SwitchesOnAndOff) {
    // TCP_NODELAY belongs to the TCP level, so this test needs a real TCP socket.
    LoopbackConnection loopback;
    ASSERT_TRUE(loopback.ready());
    int sock = loopback.client.get();
    struct Case {
        const char* what;
        int (*set)(int, int);
        int level;
        int option;
    };
    const Case cases[] = {
        {"no delay", KwSocketSetNoDelay, IPPROTO_TCP, TCP_NODELAY},
        {"reuse address", KwSocketSetReuseAddress, SOL_SOCKET, SO_REUSEADDR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.set(sock, 1), 0);
        // Any non-zero value counts as on, since the system need not give back the 1 that was
        // passed.
        EXPECT_NE(intOption(sock, c.level, c.option), 0);
        EXPECT_EQ(c.set(sock, 0), 0);
        EXPECT_EQ(intOption(sock, c.level, c.option), 0);
        EXPECT_EQ(c.set(-1, 1), -1);
    }
    KwSocketSetTimestamps(sock, 1);
    EXPECT_NE(intOption(sock, SOL_SOCKET, SO_TIMESTAMP), 0);
    KwSocketSetTimestamps(sock, 0);
    EXPECT_EQ(intOption(sock, SOL_SOCKET, SO_TIMESTAMP), 0);
    testing::internal::CaptureStderr();
    KwSocketSetTimestamps(-1, 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "setsockopt: Bad file descriptor\n");
}

TEST(KwSocketOptions, ReceiveTimeLimits) {
    ConnectedPair pair;
    int sock = pair.near.get();
    EXPECT_EQ(KwSocketGetTimeout(sock), 0.0f);  // none at first
    // The system holds a limit in clock ticks, so it comes back rounded to one.
    for (float seconds : {1.25f, 0.2f, 3.0f, 0.0f}) {
        SCOPED_TRACE(seconds);
        KwSocketSetTimeout(sock, seconds);
        // The tolerance covers a tick of 10 ms with a little to spare. The last value, 0, takes
        // the limit off again.
        EXPECT_NEAR(KwSocketGetTimeout(sock), seconds, 0.011);
        EXPECT_NEAR(GetSocketTimeout(sock), seconds, 0.011);
    }
}

TEST(KwSocketOptions, TinyTimeLimitsAreLimitsAllTheSame) {
    ConnectedPair pair;
    int sock = pair.near.get();
    // Below a microsecond: the system would take {0, 0} for no limit at all.
    for (float seconds : {1e-6f, 4e-7f, 1e-12f, 1e-40f}) {
        SCOPED_TRACE(seconds);
        ASSERT_TRUE(SetSocketTimeout(sock, seconds));
        EXPECT_GT(KwSocketGetTimeout(sock), 0.0f);
        // Taking the limit off in between keeps the last check from passing on the limit that
        // SetSocketTimeout left.
        KwSocketSetTimeout(sock, 0.0f);
        KwSocketSetTimeout(sock, seconds);
        EXPECT_GT(KwSocketGetTimeout(sock), 0.0f);
    }
}

TEST(KwSocketOptions, RefusedTimeLimitsLeaveTheOldOne) {
    ConnectedPair pair;
    int sock = pair.near.get();
    ASSERT_TRUE(SetSocketTimeout(sock, 2.0f));
    const std::string refused = "SetSocketTimeout: setsockopt: Numerical argument out of domain\n";
    // Each value gets past a different simple check: -0.5 has whole seconds of 0 and only its
    // fraction is negative, NAN compares false with everything, and 1e30 is finite but more
    // seconds than a 64-bit count holds.
    for (float seconds : {-0.5f, -2.0f, NAN, INFINITY, 1e30f}) {
        SCOPED_TRACE(seconds);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(SetSocketTimeout(sock, seconds));
        KwSocketSetTimeout(sock, seconds);
        // The message is expected twice because both setters were called with the same value.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), refused + refused);
        EXPECT_NEAR(KwSocketGetTimeout(sock), 2.0f, 0.011);
    }
    testing::internal::CaptureStderr();
    EXPECT_FALSE(SetSocketTimeout(-1, 1.0f));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "SetSocketTimeout: setsockopt: Bad file descriptor\n");
    // A descriptor that cannot be asked reads as 0, the same answer as a socket without a limit.
    EXPECT_EQ(KwSocketGetTimeout(-1), 0.0f);
}

}  // namespace
