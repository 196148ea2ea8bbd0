// Names and addresses: resolving, address texts, the names and ports of
// both ends of a loopback connection, and resolver answers no IPv4 caller
// can take. Only "localhost" and "127.0.0.1" go to the system's resolver;
// every other answer is made up here, so no name server is ever asked.
#include <Kw/socket>

#include "SocketFixtures.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netdb.h>

#include <cstring>
#include <string>

using socketfixtures::ConnectedPair;
using socketfixtures::LoopbackConnection;

namespace {

// While set, the resolver gives this answer instead of asking the system.
struct FakeAnswer {
    // Decides whether the answer is used. The entry cannot tell this by itself, because a null
    // entry is an answer too: the failed lookup.
    bool active = false;
    // Not owned. It points to a hostent of the test, which must live as long as the answer is in
    // place.
    struct hostent* entry = nullptr;
    int error = 0;
} fakeAnswer;

}  // namespace

// Stands in for the C library's resolver in this test program.
extern "C" struct hostent* gethostbyname(const char* name) {
    if (fakeAnswer.active) {
        // Set with each fake answer, since callers read the reason for a null entry from h_errno.
        h_errno = fakeAnswer.error;
        return fakeAnswer.entry;
    }
    typedef struct hostent* (*Resolver)(const char*);
    // RTLD_NEXT finds the next definition after this one, the system's own. A plain call by name
    // would come back here without end. The static keeps the pointer, so the search is made once.
    static Resolver system = reinterpret_cast<Resolver>(dlsym(RTLD_NEXT, "gethostbyname"));
    return system(name);
}

namespace {

// Puts a fake answer in place for the life of the object.
class ScopedFakeAnswer {
public:
    // There is one answer for the whole program, so these objects must not be nested: the end of
    // the inner one would switch off the outer one as well.
    ScopedFakeAnswer(struct hostent* entry, int error) { fakeAnswer = {true, entry, error}; }
    ~ScopedFakeAnswer() { fakeAnswer = {}; }
};

// Put into a result buffer before a lookup that must fail, so that any write to it shows.
const char kUntouched[] = "untouched";

TEST(KwSocketAddress, HostAddressTexts) {
    for (const char* host : {"localhost", "127.0.0.1"}) {
        SCOPED_TRACE(host);
        // The longest address text has 15 characters and needs 16 bytes with its zero, so 17
        // leaves one to spare.
        char buf[17];
        ASSERT_TRUE(KwSocketHostAddressText(buf, host));
        EXPECT_STREQ(buf, "127.0.0.1");
    }
}

TEST(KwSocketAddress, AddressBytesPrintUnsigned) {
    struct Case {
        unsigned char bytes[4];
        const char* text;
    };
    const Case cases[] = {
        {{192, 0, 2, 200}, "192.0.2.200"},
        {{255, 255, 255, 255}, "255.255.255.255"},  // the longest text
        {{0, 0, 0, 0}, "0.0.0.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        char address[4];
        // The bytes go through plain char, which is signed on many platforms: 200 would then print
        // as -56 if it were not made unsigned first.
        std::memcpy(address, c.bytes, sizeof address);
        // A hostent's lists end with a null pointer, here and for the aliases.
        char* addresses[] = {address, nullptr};
        char* aliases[] = {nullptr};
        char name[] = "fake";
        struct hostent entry = {name, aliases, AF_INET, 4, addresses};
        ScopedFakeAnswer answer(&entry, 0);
        char buf[17];
        // With the buffer full of 'x', a missing closing zero would show as extra characters.
        std::memset(buf, 'x', sizeof buf);
        ASSERT_TRUE(KwSocketHostAddressText(buf, "fake"));
        EXPECT_STREQ(buf, c.text);
    }
}

TEST(KwSocketAddress, ResolveFillsTheWholeAddress) {
    struct sockaddr_in addr;
    // Filling the structure with a pattern makes any field that KwSocketResolve leaves unset
    // visible, the padding in sin_zero included.
    std::memset(&addr, 0xab, sizeof addr);
    // The port is passed in host order. Its two bytes differ, so a forgotten swap would be seen on
    // a little-endian machine.
    ASSERT_TRUE(KwSocketResolve(&addr, "localhost", 0x1234));
    EXPECT_EQ(addr.sin_family, AF_INET);
    EXPECT_EQ(addr.sin_port, htons(0x1234));
    EXPECT_EQ(addr.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
    const unsigned char zeros[sizeof addr.sin_zero] = {};
    EXPECT_EQ(std::memcmp(addr.sin_zero, zeros, sizeof zeros), 0);
}

TEST(KwSocketAddress, AnswersThatAreNoIPv4AddressAreRefused) {
    char sixteenBytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    char* addresses[] = {sixteenBytes, nullptr};
    char* aliases[] = {nullptr};
    struct Case {
        const char* what;
        int family;
        int length;
    };
    const Case cases[] = {{"IPv6", AF_INET6, 16}, {"IPv4 of 16 bytes", AF_INET, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char name[] = "fake";
        struct hostent entry = {name, aliases, c.family, c.length, addresses};
        ScopedFakeAnswer answer(&entry, 0);

        struct sockaddr_in addr;
        std::memset(&addr, 0xab, sizeof addr);
        // A refused answer must leave the caller's address as it was, byte for byte, not half
        // filled.
        struct sockaddr_in before = addr;
        EXPECT_FALSE(KwSocketResolve(&addr, "fake", 80));
        EXPECT_EQ(std::memcmp(&addr, &before, sizeof addr), 0);

        char buf[17];
        std::strcpy(buf, kUntouched);
        EXPECT_FALSE(KwSocketHostAddressText(buf, "fake"));
        EXPECT_STREQ(buf, kUntouched);
    }
}

TEST(KwSocketAddress, ConnectToANameThatDoesNotResolve) {
    LoopbackConnection loopback;
    ASSERT_TRUE(loopback.ready());
    socketfixtures::Descriptor sock(KwSocketCreate());
    {
        // This answer must be gone before the connect to "localhost" below, which needs the
        // system's resolver.
        ScopedFakeAnswer answer(nullptr, HOST_NOT_FOUND);
        EXPECT_FALSE(KwSocketConnect(sock.get(), "fake", loopback.port));
        EXPECT_EQ(h_errno, HOST_NOT_FOUND);  // left as the resolver set it
        char text[64];
        EXPECT_STREQ(KwSocketHostErrorText(text, sizeof text), "Unknown host");
        // A size of 5 leaves room for four characters and the closing zero.
        EXPECT_STREQ(KwSocketHostErrorText(text, 5), "Unkn");
    }
    char buf[17];
    EXPECT_EQ(KwSocketPeerAddress(sock.get(), buf), nullptr);  // connect was not tried
    // The same socket is used again, so a failed lookup must leave it fit to connect. The old
    // HOST_NOT_FOUND must not linger in h_errno afterwards.
    EXPECT_TRUE(KwSocketConnect(sock.get(), "localhost", loopback.port));
    EXPECT_EQ(h_errno, 0);
}

TEST(KwSocketAddress, NamesAndPortsOfBothEnds) {
    LoopbackConnection loopback;
    ASSERT_TRUE(loopback.ready());
    char buf[17];
    // The listener is bound to no particular address, while the connected sockets below have a
    // definite one at each end.
    EXPECT_STREQ(KwSocketLocalAddress(loopback.listener.get(), buf), "0.0.0.0");
    EXPECT_STREQ(KwSocketPeerAddress(loopback.client.get(), buf), "127.0.0.1");
    EXPECT_STREQ(KwSocketLocalAddress(loopback.client.get(), buf), "127.0.0.1");
    EXPECT_STREQ(KwSocketPeerAddress(loopback.server.get(), buf), "127.0.0.1");
    EXPECT_STREQ(KwSocketLocalAddress(loopback.server.get(), buf), "127.0.0.1");
    EXPECT_EQ(KwSocketPeerAddress(loopback.server.get(), buf), buf);

    EXPECT_GT(loopback.port, 0);
    // An accepted socket keeps the listener's port. The client has a port of its own, given by the
    // system.
    EXPECT_EQ(KwSocketGetSockPort(loopback.server.get()), loopback.port);
    int clientPort = KwSocketGetSockPort(loopback.client.get());
    EXPECT_GT(clientPort, 0);
    EXPECT_NE(clientPort, loopback.port);
}

TEST(KwSocketAddress, OtherFamiliesAndFailures) {
    ConnectedPair local;
    char buf[17];
    testing::internal::CaptureStderr();
    EXPECT_EQ(KwSocketPeerAddress(local.near.get(), buf), nullptr);
    EXPECT_EQ(KwSocketLocalAddress(local.near.get(), buf), nullptr);
    EXPECT_EQ(KwSocketGetSockPort(local.near.get()), 0);
    // Both address queries report under the name KwSocketGetPeerName, so that line is expected
    // twice.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "KwSocketGetPeerName: unknown family\n"
              "KwSocketGetPeerName: unknown family\n"
              "KwSocketGetSockPort: unknown family\n");

    // Failed queries give no text and say nothing.
    socketfixtures::Descriptor unconnected(KwSocketCreate());
    testing::internal::CaptureStderr();
    EXPECT_EQ(KwSocketPeerAddress(unconnected.get(), buf), nullptr);
    EXPECT_EQ(KwSocketGetSockPort(-1), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(KwSocketAddress, PeerNameOfAnAddress) {
    struct sockaddr_in inet;
    std::memset(&inet, 0, sizeof inet);
    inet.sin_family = AF_INET;
    ASSERT_EQ(inet_pton(AF_INET, "10.200.0.255", &inet.sin_addr), 1);
    char buf[17];
    EXPECT_STREQ(KwSocketGetPeerName(reinterpret_cast<struct sockaddr*>(&inet), buf), "10.200.0.255");

    // A bare sockaddr is shorter than an IPv6 address, so the family must be checked before
    // anything behind it is read.
    struct sockaddr other;
    std::memset(&other, 0, sizeof other);
    other.sa_family = AF_INET6;
    testing::internal::CaptureStderr();
    EXPECT_EQ(KwSocketGetPeerName(&other, buf), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "KwSocketGetPeerName: unknown family\n");
}

}  // namespace
