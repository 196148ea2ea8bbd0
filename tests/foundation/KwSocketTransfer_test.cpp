// Unframed transfer: single sends and receives, their results for data,
// nothing yet, a closed peer and errors, a receive under a time limit, and
// receiving with the kernel's timestamp.
#include <Kw/socket>

#include "ForkedChild.h"
#include "SocketFixtures.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>
#include <string>

using socketfixtures::ConnectedPair;
using socketfixtures::Descriptor;
using socketfixtures::LoopbackConnection;
using socketfixtures::sendBytes;

namespace {

// ReceiveSome keeps three answers apart: a positive count for data, 0 for nothing yet, and -1 for
// both a closed peer and an error. Plain Receive reports the closed peer as 0.
TEST(KwSocketTransfer, ReceiveSomeResults) {
    socketfixtures::HangGuard guard;
    ConnectedPair pair;
    int sock = pair.near.get();
    char buf[8];
    sendBytes(pair.far.get(), "abc");
    EXPECT_EQ(KwSocketReceive(sock, buf, 2), 2);
    // Receive took two of the three bytes, so one is left. ReceiveSome returns 1 although the
    // buffer has room for 8: it does not wait to fill it.
    EXPECT_EQ(KwSocketReceiveSome(sock, buf, sizeof buf), 1);
    EXPECT_EQ(buf[0], 'c');

    // The queue is now empty while the peer is still open, so a blocking receive would wait here
    // instead of answering 0.
    KwSocketSetNonBlocking(sock);
    EXPECT_EQ(KwSocketReceiveSome(sock, buf, sizeof buf), 0);  // nothing yet
    pair.far.reset();
    EXPECT_EQ(KwSocketReceiveSome(sock, buf, sizeof buf), -1);  // closed
    EXPECT_EQ(KwSocketReceive(sock, buf, sizeof buf), 0);

    // A bad descriptor also gives -1, so the message on stderr, the call's name with the errno
    // text, is what identifies the failure.
    testing::internal::CaptureStderr();
    EXPECT_EQ(KwSocketReceiveSome(-1, buf, sizeof buf), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "recv: Bad file descriptor\n");
}

TEST(KwSocketTransfer, SendSomeResults) {
    socketfixtures::HangGuard guard;
    ConnectedPair pair;
    EXPECT_EQ(KwSocketSendSome(pair.near.get(), "abc", 3), 3);
    EXPECT_EQ(socketfixtures::pendingBytes(pair.far.get()), "abc");

    // With the buffer full there is no room for one more byte. 0 means try again later and must
    // stay distinct from the -1 of a broken connection below.
    socketfixtures::fillSendBuffer(pair.near.get());
    EXPECT_EQ(KwSocketSendSome(pair.near.get(), "x", 1), 0);  // would block

    // A send to a closed peer raises SIGPIPE by default, which would end the test process. Getting
    // -1 and the message instead shows that the signal is held back.
    pair.far.reset();
    testing::internal::CaptureStderr();
    EXPECT_EQ(KwSocketSendSome(pair.near.get(), "x", 1), -1);  // no SIGPIPE
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "send: Broken pipe\n");
}

// The socket has its own limit of 3 seconds, and the call puts 0.2 seconds in its place for one
// receive. The old limit must be back whether that receive timed out, got data, was refused or
// found the peer closed.
TEST(KwSocketTransfer, ReceiveWithTimeoutRestoresTheLimit) {
    socketfixtures::HangGuard guard;
    ConnectedPair pair;
    int sock = pair.near.get();
    KwSocketSetTimeout(sock, 3.0f);
    char buf[8];
    EXPECT_EQ(KwSocketReceiveWithTimeout(sock, buf, sizeof buf, 0.2f), -1);  // silent peer
    // The small tolerance leaves room for the system to round the limit it stores.
    EXPECT_NEAR(KwSocketGetTimeout(sock), 3.0f, 0.011);

    sendBytes(pair.far.get(), "ab");
    EXPECT_EQ(KwSocketReceiveWithTimeout(sock, buf, sizeof buf, 0.2f), 2);

    sendBytes(pair.far.get(), "cd");
    testing::internal::CaptureStderr();
    EXPECT_EQ(KwSocketReceiveWithTimeout(sock, buf, sizeof buf, -1.0f), -1);  // refused: nothing read
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "SetSocketTimeout: setsockopt: Numerical argument out of domain\n");
    // Finding "cd" still queued proves that the refusal came before the read. The queue must also
    // be empty for the next step, since leftover bytes would be received before the end of the
    // stream is seen.
    EXPECT_EQ(socketfixtures::pendingBytes(sock), "cd");

    pair.far.reset();
    EXPECT_EQ(KwSocketReceiveWithTimeout(sock, buf, sizeof buf, 0.2f), -1);  // closed
    EXPECT_NEAR(KwSocketGetTimeout(sock), 3.0f, 0.011);
}

TEST(KwSocketTransfer, ReceiveWithTheKernelsTimestamp) {
    socketfixtures::HangGuard guard;
    LoopbackConnection loopback;
    ASSERT_TRUE(loopback.ready());
    int sock = loopback.server.get();
    char buf[8];
    // Starts at 0 so that the -1.0 expected below can only come from the call.
    double timestamp = 0;

    sendBytes(loopback.client.get(), "ab");
    ASSERT_EQ(KwSocketWaitReadable(sock, 5, 0), 1);
    EXPECT_EQ(KwSocketReceiveWithTimestamp(sock, buf, sizeof buf, &timestamp), 2);
    EXPECT_EQ(timestamp, -1.0);  // timestamps are off

    // The system may start stamping only a moment after it was asked to.
    KwSocketSetTimestamps(sock, 1);
    struct timeval sent;
    gettimeofday(&sent, nullptr);
    // Entered because the receive above left -1.0. Up to 100 rounds with 20 ms pauses sleep for
    // about 2 seconds, which the 5 second tolerance below covers. If no stamp ever comes, -1.0
    // fails that comparison.
    for (int i = 0; i < 100 && timestamp == -1.0; ++i) {
        sendBytes(loopback.client.get(), "c");
        ASSERT_EQ(KwSocketWaitReadable(sock, 5, 0), 1);
        ASSERT_EQ(KwSocketReceiveWithTimestamp(sock, buf, sizeof buf, &timestamp), 1);
        EXPECT_EQ(buf[0], 'c');
        if (timestamp == -1.0) usleep(20000);
    }
    EXPECT_NEAR(timestamp, sent.tv_sec + sent.tv_usec / 1e6, 5.0);

    sendBytes(loopback.client.get(), "f");
    ASSERT_EQ(KwSocketWaitReadable(sock, 5, 0), 1);
    // A null timestamp pointer is allowed: the data is still delivered.
    EXPECT_EQ(KwSocketReceiveWithTimestamp(sock, buf, sizeof buf, nullptr), 1);

    // Set back to 0 to show that a failed receive writes -1.0 too, rather than leaving the old
    // stamp in place.
    timestamp = 0;
    EXPECT_EQ(KwSocketReceiveWithTimestamp(-1, buf, sizeof buf, &timestamp), -1);
    EXPECT_EQ(timestamp, -1.0);
}

TEST(KwSocketTransfer, ControlMessagesOfOtherLevels) {
    socketfixtures::HangGuard guard;
    // A datagram that comes with its packet information (level IPPROTO_IP).
    Descriptor receiver(socket(AF_INET, SOCK_DGRAM, 0));
    struct sockaddr_in address;
    std::memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(receiver.get(), reinterpret_cast<struct sockaddr*>(&address), sizeof address), 0);
    socklen_t size = sizeof address;
    // The address was bound with port 0, so the system chose a free port. Reading it back gives
    // sendto its destination.
    ASSERT_EQ(getsockname(receiver.get(), reinterpret_cast<struct sockaddr*>(&address), &size), 0);
    int on = 1;
    ASSERT_EQ(setsockopt(receiver.get(), IPPROTO_IP, IP_PKTINFO, &on, sizeof on), 0);
    Descriptor sender(socket(AF_INET, SOCK_DGRAM, 0));
    ASSERT_EQ(sendto(sender.get(), "hi", 2, 0, reinterpret_cast<struct sockaddr*>(&address), sizeof address), 2);

    char buf[8];
    double timestamp = 0;
    testing::internal::CaptureStderr();
    // A control message of a foreign level is reported on stderr but costs nothing else: both
    // bytes arrive, and the timestamp says there was none.
    EXPECT_EQ(KwSocketReceiveWithTimestamp(receiver.get(), buf, sizeof buf, &timestamp), 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unknown level\n");
    EXPECT_EQ(timestamp, -1.0);
}

TEST(KwSocketTransfer, ControlMessagesOfOtherTypes) {
    // The passed descriptor lands in the child, which ends with it.
    testsupport::expectInChild([] {
        ConnectedPair pair;
        // A stream socket carries control data only along with at least one ordinary byte.
        char byte = 'x';
        struct iovec piece = {&byte, 1};
        // CMSG_FIRSTHDR returns a pointer into this array, hence the alignment. CMSG_SPACE
        // includes the trailing padding, while CMSG_LEN below does not.
        alignas(struct cmsghdr) char control[CMSG_SPACE(sizeof(int))];
        struct msghdr message;
        std::memset(&message, 0, sizeof message);
        message.msg_iov = &piece;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        // Needs msg_control and msg_controllen set first, as it returns null when the buffer is
        // too short for a header.
        struct cmsghdr* rights = CMSG_FIRSTHDR(&message);
        rights->cmsg_level = SOL_SOCKET;
        rights->cmsg_type = SCM_RIGHTS;
        rights->cmsg_len = CMSG_LEN(sizeof(int));
        int passed = 0;
        std::memcpy(CMSG_DATA(rights), &passed, sizeof passed);
        ASSERT_EQ(sendmsg(pair.far.get(), &message, 0), 1);

        char buf[8];
        double timestamp = 0;
        testing::internal::CaptureStderr();
        // SCM_RIGHTS shares the level SOL_SOCKET with timestamps, so this gets past the level
        // check and is told apart by its type.
        EXPECT_EQ(KwSocketReceiveWithTimestamp(pair.near.get(), buf, sizeof buf, &timestamp), 1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unknown type\n");
        EXPECT_EQ(timestamp, -1.0);
    }, 10);
}

}  // namespace
