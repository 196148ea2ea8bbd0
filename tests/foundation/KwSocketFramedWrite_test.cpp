// Framed writes that do not send everything: a closed peer, a full send
// buffer, a short send, a send time limit that runs out, a text too long to
// send; each is one failure, reported once. A write that signals cut short
// sends the rest.
#include <Kw/socket>

#include "ForkedChild.h"
#include "SignalInterrupter.h"
#include "SocketFixtures.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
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

void setSendLimit(int sock, double seconds) {
    struct timeval limit;
    limit.tv_sec = static_cast<time_t>(seconds);
    limit.tv_usec = static_cast<suseconds_t>((seconds - static_cast<double>(limit.tv_sec)) * 1e6);
    ASSERT_EQ(setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit), 0);
}

double sendLimit(int sock) {
    struct timeval limit = {0, 0};
    socklen_t size = sizeof limit;
    getsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &limit, &size);
    return limit.tv_sec + limit.tv_usec / 1e6;
}

// The peer reads nothing: the write stops when the socket's own send time
// limit runs out, also while signals keep coming far more often than that.
TEST(KwSocketFramedWrite, SendTimeLimitThatRunsOutIsNotFinished) {
    for (bool signalled : {false, true}) {
        SCOPED_TRACE(signalled ? "with signals" : "without signals");
        testsupport::expectInChild([&] {
            socketfixtures::LoopbackConnection connection;
            ASSERT_TRUE(connection.ready());
            setSendLimit(connection.client.get(), 0.5);
            std::vector<char> large(1 << 24, 'x');
            std::optional<signaltest::SignalTicker> ticker;
            if (signalled) ticker.emplace(std::chrono::milliseconds(100), std::chrono::seconds(8));
            CallbackCounter callback;
            long sent = KwSocketWrite(connection.client.get(), large.data(), static_cast<unsigned>(large.size()));
            if (ticker) {
                EXPECT_TRUE(ticker->ticking()) << "the write lasted as long as the signals";
            }
            EXPECT_GT(sent, 0);
            EXPECT_LT(sent, static_cast<long>(large.size()));
            EXPECT_TRUE(KwSocketHadError());
            EXPECT_EQ(callback.calls, 1);
            EXPECT_DOUBLE_EQ(sendLimit(connection.client.get()), 0.5);  // the socket's own, as it was
        }, 40);
    }
}

// The pattern of a framed text's letters, none of them zero.
std::string letters(size_t length) {
    std::string text(length, ' ');
    for (size_t i = 0; i < length; ++i) text[i] = static_cast<char>('a' + i % 26);
    return text;
}

TEST(KwSocketFramedWrite, WriteThatSignalsCutShortSendsTheRest) {
    testsupport::expectInChild([] {
        socketfixtures::LoopbackConnection connection;
        ASSERT_TRUE(connection.ready());
        // Small buffers, so that the write waits for the reader most of the time.
        socketfixtures::setBufferSizes(connection.client.get(), connection.server.get(), 65536);
        const std::string text = letters(4 << 20);
        std::string received;
        std::thread slowReader([&] {
            char piece[65536];
            while (received.size() < text.size() + 1) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                ssize_t n = recv(connection.server.get(), piece, sizeof piece, 0);
                if (n <= 0) break;
                received.append(piece, static_cast<size_t>(n));
            }
        });
        signaltest::SignalTicker ticker(std::chrono::milliseconds(50), std::chrono::seconds(30));
        const sig_atomic_t before = signaltest::interruptions;
        CallbackCounter callback;
        EXPECT_EQ(KwSocketWriteString(connection.client.get(), text.c_str()), static_cast<long>(text.size() + 1));
        KwSocketShutdownWrite(connection.client.get());  // so that the reader ends after a short write too
        EXPECT_GT(signaltest::interruptions, before);
        EXPECT_FALSE(KwSocketHadError());
        EXPECT_EQ(callback.calls, 0);
        slowReader.join();
        EXPECT_TRUE(received == text + '\0') << "the frame arrived " << received.size() << " bytes long, or changed";
    }, 40);
}

// A text of `length` letters and its terminator that costs a few MiB
// however long it is: one block of letters mapped again and again.
class LongText {
public:
    explicit LongText(size_t length) {
        const size_t blocks = length / kBlock, rest = length % kBlock;
        _size = blocks * kBlock + kBlock;
        void* area = mmap(nullptr, _size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        int letters = memfd_create("letters", MFD_CLOEXEC);
        if (area == MAP_FAILED || letters < 0 || ftruncate(letters, kBlock) != 0 ||
            pwrite(letters, std::string(kBlock, 'x').data(), kBlock, 0) != static_cast<ssize_t>(kBlock)) {
            if (letters >= 0) close(letters);
            return;
        }
        _area = static_cast<char*>(area);
        bool mapped = true;
        for (size_t i = 0; i < blocks && mapped; ++i)
            mapped = mmap(_area + i * kBlock, kBlock, PROT_READ, MAP_SHARED | MAP_FIXED, letters, 0) != MAP_FAILED;
        close(letters);
        char* tail = _area + blocks * kBlock;
        if (!mapped || mmap(tail, kBlock, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1,
                            0) == MAP_FAILED)
            return;
        std::memset(tail, 'x', rest);  // the zero byte after them is the mapping's own
        _text = _area;
    }
    ~LongText() {
        if (_area) munmap(_area, _size);
    }
    LongText(const LongText&) = delete;
    LongText& operator=(const LongText&) = delete;

    // Null when the text could not be made.
    const char* text() const { return _text; }

private:
    static const size_t kBlock = 2 << 20;
    char* _area = nullptr;
    size_t _size = 0;
    const char* _text = nullptr;
};

TEST(KwSocketFramedWrite, TextOf4GiBOrMoreIsRefusedUnsent) {
    const size_t fourGiB = size_t(1) << 32;
    for (size_t length : {fourGiB, fourGiB + 3}) {
        SCOPED_TRACE(length);
        LongText text(length);
        ASSERT_NE(text.text(), nullptr);
        ConnectedPair pair;
        CallbackCounter callback;
        EXPECT_EQ(KwSocketWriteString(pair.near.get(), text.text()), -1);
        EXPECT_TRUE(KwSocketHadError());
        EXPECT_EQ(callback.calls, 1);
        EXPECT_EQ(socketfixtures::pendingBytes(pair.far.get()), "");
    }
}

TEST(KwSocketFramedWrite, AWriteThatSendsAllClearsTheFlag) {
    ConnectedPair pair;
    KwSocketSetErrorFlag();
    EXPECT_EQ(KwSocketWrite(pair.near.get(), "abc", 3), 3);
    EXPECT_FALSE(KwSocketHadError());
}

}  // namespace
