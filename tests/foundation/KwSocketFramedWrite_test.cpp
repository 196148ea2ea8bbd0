// Framed writes that do not send everything: a closed peer, a full send
// buffer, a short send, a text too long to send; each is one failure,
// reported once.
#include <Kw/socket>

#include "SocketFixtures.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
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
