// Framed writes that do not send everything: a closed peer, a full send
// buffer, a short send; each is one failure, reported once.
#include <Kw/socket>

#include "SocketFixtures.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <functional>
#include <string>
#include <vector>

using socketfixtures::CallbackCounter;
using socketfixtures::ConnectedPair;

namespace {

struct WriteCase {
    const char* what;
    std::function<void(int)> write;
};

const WriteCase kWrites[] = {
    {"bytes", [](int s) { KwSocketWrite(s, "abc", 3); }},
    {"16-bit", [](int s) { KwSocketWriteUInt16(s, 1); }},
    {"32-bit", [](int s) { KwSocketWriteInt32(s, 1); }},
    {"byte", [](int s) { KwSocketWriteByte(s, 1); }},
    {"text", [](int s) { KwSocketWriteString(s, "abc"); }},
    {"number text", [](int s) { KwSocketWriteFloatText(s, 1.5f); }},
};

TEST(KwSocketFramedWrite, ClosedPeerIsOneFailure) {
    for (const WriteCase& c : kWrites) {
        SCOPED_TRACE(c.what);
        ConnectedPair pair;
        pair.far.reset();
        CallbackCounter callback;
        c.write(pair.near.get());  // and no SIGPIPE
        EXPECT_TRUE(KwSocketHadError());
        EXPECT_EQ(callback.calls, 1);  // the second half of an item is not tried
    }
    ConnectedPair pair;
    pair.far.reset();
    EXPECT_EQ(KwSocketWrite(pair.near.get(), "abc", 3), -1);
    EXPECT_EQ(KwSocketWriteUInt16(pair.near.get(), 1), -1);
    EXPECT_EQ(KwSocketWriteByte(pair.near.get(), 1), -1);
    EXPECT_EQ(KwSocketWriteString(pair.near.get(), "abc"), -1);
}

TEST(KwSocketFramedWrite, FullSendBufferIsAFailureOfNothingSent) {
    ConnectedPair pair;
    socketfixtures::fillSendBuffer(pair.near.get());
    CallbackCounter callback;
    EXPECT_EQ(KwSocketWrite(pair.near.get(), "abc", 3), 0);
    EXPECT_TRUE(KwSocketHadError());
    EXPECT_EQ(KwSocketWriteString(pair.near.get(), "abc"), 0);
    EXPECT_EQ(callback.calls, 2);

    EXPECT_EQ(KwSocketWrite(pair.near.get(), "", 0), 0);  // nothing to send is no failure
    EXPECT_FALSE(KwSocketHadError());
    EXPECT_EQ(callback.calls, 2);
}

TEST(KwSocketFramedWrite, ShortSendIsNotFinished) {
    ConnectedPair pair;
    socketfixtures::fillSendBuffer(pair.near.get());
    socketfixtures::pendingBytes(pair.far.get());  // room again, but not for 16 MiB
    std::vector<char> large(1 << 24, 'x');
    CallbackCounter callback;
    long sent = KwSocketWrite(pair.near.get(), large.data(), static_cast<unsigned>(large.size()));
    EXPECT_GT(sent, 0);
    EXPECT_LT(sent, static_cast<long>(large.size()));
    EXPECT_TRUE(KwSocketHadError());
    EXPECT_EQ(callback.calls, 1);
}

TEST(KwSocketFramedWrite, AWriteThatSendsAllClearsTheFlag) {
    ConnectedPair pair;
    KwSocketSetErrorFlag();
    EXPECT_EQ(KwSocketWrite(pair.near.get(), "abc", 3), 3);
    EXPECT_FALSE(KwSocketHadError());
}

}  // namespace
