// Connection set-up over the loopback: listeners on a free port, accepting,
// ports already in use, refused connections, orderly and abortive ends.
#include <Kw/socket>

#include "SocketFixtures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>

#include <cerrno>

using socketfixtures::Descriptor;
using socketfixtures::LoopbackConnection;
using socketfixtures::openDescriptorCount;

namespace {

// Takes TCP sockets from creation through binding, listening, connecting and accepting to their
// end. Listeners bind to port 0, so the system picks a free port, and KwSocketGetSockPort then
// tells the client side where to connect. Outcomes are checked from the other end of the
// connection where there is one, and otherwise by return value, errno or the text on stderr. Since
// errno keeps its last value, tests that compare it after a call that may succeed or repeat set it
// to 0 first.
TEST(KwSocketSetup, CreatedSocketsCloseOnExec) {
    Descriptor sock(KwSocketCreate());
    ASSERT_GE(sock.get(), 0);
    EXPECT_NE(fcntl(sock.get(), F_GETFD) & FD_CLOEXEC, 0);
}

TEST(KwSocketSetup, BindAndListenByHand) {
    Descriptor sock(KwSocketCreate());
    // Success gives back the descriptor itself, not 0; failure gives -1.
    ASSERT_EQ(KwSocketBind(sock.get(), 0), sock.get());
    EXPECT_EQ(KwSocketListen(sock.get(), 2), 0);
    EXPECT_GT(KwSocketGetSockPort(sock.get()), 0);
    EXPECT_EQ(KwSocketBind(-1, 0), -1);
}

TEST(KwSocketSetup, ListenerAcceptsALoopbackConnection) {
    socketfixtures::HangGuard guard;
    LoopbackConnection loopback;
    ASSERT_TRUE(loopback.ready());
    socketfixtures::sendBytes(loopback.client.get(), "hello");
    char buf[5];
    // TCP may deliver the text in pieces, so MSG_WAITALL holds recv until all five bytes are
    // there.
    EXPECT_EQ(recv(loopback.server.get(), buf, sizeof buf, MSG_WAITALL), 5);
}

TEST(KwSocketSetup, AcceptIfReadyTakesOnlyWhatIsWaiting) {
    socketfixtures::HangGuard guard;
    Descriptor listener(KwSocketOpenReusableListener(0, 4));
    ASSERT_GE(listener.get(), 0);
    EXPECT_EQ(KwSocketAcceptIfReady(listener.get()), -1);  // at once, nothing is waiting

    Descriptor client(KwSocketCreate());
    ASSERT_TRUE(KwSocketConnect(client.get(), "localhost", KwSocketGetSockPort(listener.get())));
    // KwSocketAcceptIfReady does not wait, so the test first gives the listener up to 5 seconds to
    // turn readable, which is how a waiting connection shows.
    ASSERT_EQ(KwSocketWaitReadable(listener.get(), 5, 0), 1);
    Descriptor server(KwSocketAcceptIfReady(listener.get()));
    EXPECT_GE(server.get(), 0);
    EXPECT_EQ(KwSocketAcceptIfReady(listener.get()), -1);
}

TEST(KwSocketSetup, ListenerOnAPortInUseLeavesNothingOpen) {
    Descriptor taken(KwSocketOpenListener(0, 4));
    ASSERT_GE(taken.get(), 0);
    int port = KwSocketGetSockPort(taken.get());
    // The first listener is still listening, so on Linux address reuse does not let a second one
    // bind to its port, and both passes must fail alike.
    for (bool reuse : {false, true}) {
        SCOPED_TRACE(reuse ? "reusable" : "plain");
        int before = openDescriptorCount();
        // Without this the second pass could be satisfied by the EADDRINUSE left from the first.
        errno = 0;
        EXPECT_EQ(KwSocketOpenListener(port, 4, reuse), -1);
        EXPECT_EQ(errno, EADDRINUSE);  // the bind's reason survives the close
        EXPECT_EQ(openDescriptorCount(), before);
    }
}

TEST(KwSocketSetup, RefusedConnection) {
    socketfixtures::HangGuard guard;
    // Bound but not listening: the port is held, and connecting is refused.
    Descriptor closedPort(KwSocketCreate());
    ASSERT_EQ(KwSocketBind(closedPort.get(), 0), closedPort.get());
    int port = KwSocketGetSockPort(closedPort.get());

    Descriptor blocking(KwSocketCreate());
    EXPECT_FALSE(KwSocketConnect(blocking.get(), "127.0.0.1", port));
    EXPECT_EQ(errno, ECONNREFUSED);

    Descriptor nonBlocking(KwSocketCreate());
    KwSocketSetNonBlocking(nonBlocking.get());
    ASSERT_TRUE(KwSocketConnect(nonBlocking.get(), "127.0.0.1", port));  // in progress
    // A non-blocking connect reports true while still under way, so the outcome is known only once
    // the socket turns writable. A refused attempt makes it writable too, with the error held in
    // the socket.
    ASSERT_EQ(KwSocketWaitWritable(nonBlocking.get(), 5, 0), 1);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(KwSocketConnectionWasRefused(nonBlocking.get()));
    EXPECT_FALSE(KwSocketConnectionWasRefused(nonBlocking.get()));  // reading cleared it
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "KwSocketConnectionWasRefused: socket_error=111\n"
              "KwSocketConnectionWasRefused: socket_error=0\n");
}

TEST(KwSocketSetup, PendingErrorOfAGoodAndABadDescriptor) {
    LoopbackConnection loopback;
    ASSERT_TRUE(loopback.ready());
    EXPECT_EQ(KwSocketPendingError(loopback.client.get()), 0);
    // When the socket cannot be asked, the error of the asking is returned in place of a pending
    // one.
    EXPECT_EQ(KwSocketPendingError(-1), EBADF);
}

TEST(KwSocketSetup, ShutdownWriteEndsOneDirection) {
    socketfixtures::HangGuard guard;
    LoopbackConnection loopback;
    ASSERT_TRUE(loopback.ready());
    EXPECT_EQ(KwSocketShutdownWrite(loopback.client.get()), 0);
    char byte;
    // A result of 0 is the end of the stream: the peer will send no more.
    EXPECT_EQ(recv(loopback.server.get(), &byte, 1, 0), 0);
    socketfixtures::sendBytes(loopback.server.get(), "x");  // the other way still works
    EXPECT_EQ(recv(loopback.client.get(), &byte, 1, 0), 1);
}

TEST(KwSocketSetup, CloseEndsInOrderAbortResets) {
    socketfixtures::HangGuard guard;
    struct Case {
        const char* what;
        int (*end)(int);
        long received;
        int error;
    };
    // An orderly close reaches the peer as end of stream, so recv gives 0 and errno stays at the 0
    // set before it. A reset makes recv fail with ECONNRESET.
    const Case cases[] = {{"close", KwSocketClose, 0, 0}, {"abort", KwSocketAbort, -1, ECONNRESET}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoopbackConnection loopback;
        ASSERT_TRUE(loopback.ready());
        EXPECT_EQ(c.end(loopback.client.get()), 0);
        // The call above has already closed this descriptor, so the owner must let go of it; a
        // second close could hit another file that was given the same number.
        loopback.client.release();
        char byte;
        errno = 0;
        EXPECT_EQ(recv(loopback.server.get(), &byte, 1, 0), c.received);
        EXPECT_EQ(errno, c.error);
    }
}

TEST(KwSocketSetup, AbortOfWhatIsNoSocketStillCloses) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[1]);
    testing::internal::CaptureStderr();
    // A pipe end refuses socket options but can be closed, so the option step fails with a message
    // and the result is still 0. The F_GETFD check below fails only because the descriptor is
    // gone.
    EXPECT_EQ(KwSocketAbort(fds[0]), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "setsockopt(2): Socket operation on non-socket\n");
    EXPECT_EQ(fcntl(fds[0], F_GETFD), -1);
}

}  // namespace
