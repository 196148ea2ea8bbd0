// Framed reads: what each gives when the peer closes early (the exact reads
// give the short count, the items fail) and when the receive fails, reads
// that wait for late data or run out of time, and number texts longer than
// any writer sends.
#include <Kw/socket>

#include "ForkedChild.h"
#include "SignalInterrupter.h"
#include "SocketFixtures.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

using socketfixtures::CallbackCounter;
using socketfixtures::ConnectedPair;
using socketfixtures::Descriptor;
using socketfixtures::sendBytes;

namespace {

// A read and its result as a number: a text read gives 1 and a null one 0;
// a skip, which gives nothing, 0.
struct ReadCase {
    const char* what;
    // Functions that return int, float or a wrapper's double all fit this one signature. A double
    // holds each such int or float exactly, so the results can be compared with EXPECT_EQ.
    std::function<double(int)> read;
    // Left empty and unused in the table of failing receives, where the loop reads from a pipe
    // that already holds its bytes.
    std::string sentBeforeClosing;
    double result;
    // Compared with KwSocketHadError() right after the read, so it is the flag as that one read
    // leaves it.
    int errorFlag;
};

// Outside the function so that readString10 can compare the returned pointer with it. Its 16 bytes
// exceed the room of 10 passed to the read.
char textBuf[16];

double readFully8(int s) {
    char buf[8];
    return KwSocketReadFully(s, buf, 8);
}
double readExact8(int s) {
    char buf[8];
    return KwSocketReadExact(s, buf, 8);
}
double readWithTimeout8(int s) {
    char buf[8];
    // Starts at a value that is neither yes nor no, so the check for 0 also shows that the read
    // stored its answer.
    int timedOut = 7;
    int n = KwSocketReadFullyWithTimeout(s, buf, 8, &timedOut, 5.0f);
    EXPECT_EQ(timedOut, 0);
    return n;
}
double readString10(int s) { return KwSocketReadString(s, textBuf, 10) == textBuf ? 1 : 0; }
// With no result to compare, a skip's outcome shows in the error flag and the callback count
// alone.
double skip10(int s) {
    KwSocketSkip(s, 10);
    return 0;
}

// Texts holding a zero byte are built with an explicit length, since a plain literal would end at
// the first zero. The literals are split after the hex escapes because "\x051" would be read as
// one longer escape. The short number text announces 5 characters and brings 3, which makes 5
// bytes with its length.
const ReadCase kClosedPeerCases[] = {
    {"exact read, short", readFully8, "abc", 3, 0},
    {"exact read, nothing", readFully8, "", 0, 0},
    {"exact read through the alarm switch", readExact8, "abc", 3, 0},
    {"timed read, short", readWithTimeout8, "abc", 3, 0},
    {"timed read, nothing", readWithTimeout8, "", 0, 0},
    {"16-bit, one byte", KwSocketReadUInt16, "\x01", -1, 1},
    {"16-bit, nothing", KwSocketReadUInt16, "", -1, 1},
    {"32-bit, three bytes", KwSocketReadInt32, "\x01\x02\x03", -1, 1},
    {"byte, nothing", KwSocketReadByte, "", -1, 1},
    {"text without its end", readString10, "ab", 0, 1},
    {"number text, short", KwSocketReadFloatText, std::string("\x00\x05" "1.5", 5), -1, 1},
    {"number text, half a length", KwSocketReadFloatText, std::string("\x00", 1), -1, 1},
    {"skip, short", skip10, "abcd", 0, 1},
};

TEST(KwSocketFramedRead, PeerClosingEarly) {
    socketfixtures::HangGuard guard;
    for (const ReadCase& c : kClosedPeerCases) {
        SCOPED_TRACE(c.what);
        ConnectedPair pair;
        // Sending before the close leaves the bytes queued, so the read first gets them and then
        // meets the end of the stream.
        sendBytes(pair.far.get(), c.sentBeforeClosing);
        pair.far.reset();
        CallbackCounter callback;
        EXPECT_EQ(c.read(pair.near.get()), c.result);
        EXPECT_EQ(KwSocketHadError(), c.errorFlag);
        EXPECT_EQ(callback.calls, 0);  // a closed peer is no error to call back about
    }
}

TEST(KwSocketFramedRead, FailingReceives) {
    socketfixtures::HangGuard guard;
    const ReadCase cases[] = {
        {"exact read", readFully8, "", -1, 1},
        {"16-bit", KwSocketReadUInt16, "", -1, 1},
        {"32-bit", KwSocketReadInt32, "", -1, 1},
        {"byte", KwSocketReadByte, "", -1, 1},
        {"text", readString10, "", 0, 1},
        {"number text", KwSocketReadFloatText, "", -1, 1},
        {"skip", skip10, "", 0, 1},
    };
    // A pipe is no socket: every receive on it fails.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    Descriptor readEnd(fds[0]), writeEnd(fds[1]);
    // Eight bytes are waiting, as many as the exact read wants, so the failures below come from
    // the receive call and not from an empty pipe.
    ASSERT_EQ(write(writeEnd.get(), "abcdefgh", 8), 8);
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        CallbackCounter callback;
        EXPECT_EQ(c.read(readEnd.get()), c.result);
        EXPECT_EQ(KwSocketHadError(), c.errorFlag);
        // Unlike a closed peer, a failed receive is called back about, and just once even where
        // the item is several bytes long.
        EXPECT_EQ(callback.calls, 1);
    }
}

TEST(KwSocketFramedRead, ReadsGoOnThroughAnInterruptingSignal) {
    struct Case {
        const char* what;
        std::function<double(int)> read;
        std::string beforeSignal, afterSignal;
        double result;
        // Seconds for KwSocketSetReadAlarm; 0 leaves the alarm off. Just the read through the
        // alarm switch sets it, to a value far longer than the case takes.
        unsigned readAlarm;
    };
    // Each item is cut in its middle. The 16-bit value arrives as 0x12, then 0x34, high byte
    // first, giving 0x1234; the number text announces 3 characters, brings "0." and gets its "5"
    // after the signal.
    const Case cases[] = {
        {"exact read", readFully8, "abc", "defgh", 8, 0},
        {"alarmed exact read", readExact8, "abc", "defgh", 8, 30},
        {"timed read", readWithTimeout8, "abc", "defgh", 8, 0},
        {"16-bit", KwSocketReadUInt16, "\x12", "\x34", 0x1234, 0},
        {"32-bit", KwSocketReadInt32, std::string("\0\0", 2), std::string("\0\5", 2), 5, 0},
        {"text", readString10, "ab", std::string("c\0", 2), 1, 0},
        {"number text", KwSocketReadFloatText, std::string("\0\3" "0.", 4), "5", 0.5, 0},
        {"skip", skip10, "abcd", "efghij", 0, 0},
    };
    testsupport::expectInChild([&] {
        signaltest::SignalInterrupter interrupter;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            ConnectedPair pair;
            KwSocketSetReadAlarm(c.readAlarm);
            std::thread peer([&] {
                sendBytes(pair.far.get(), c.beforeSignal);
                // The second part is sent after this returns, so the read cannot have all its
                // bytes before the signal has come.
                EXPECT_TRUE(interrupter.interruptIn(SYS_recvfrom));
                // The two extra bytes are no part of the item. They are read back at the end as
                // 0x0102, which fails if the interrupted read took a byte too many or too few.
                sendBytes(pair.far.get(), c.afterSignal + "\x01\x02");
            });
            CallbackCounter callback;
            EXPECT_EQ(c.read(pair.near.get()), c.result);
            peer.join();
            // Looked at before the closing 16-bit read, because each read leaves the flag anew.
            EXPECT_FALSE(KwSocketHadError());
            EXPECT_EQ(callback.calls, 0);
            // The setting is process-wide and would otherwise stay in force for the 16-bit read
            // that follows.
            KwSocketSetReadAlarm(0);
            EXPECT_EQ(KwSocketReadUInt16(pair.near.get()), 0x0102) << "out of step";
        }
    });
}

TEST(KwSocketFramedRead, ExactReadWaitsForLateData) {
    socketfixtures::HangGuard guard;
    ConnectedPair pair;
    // The socket is empty at the start and again between the two sends, so the read has to wait by
    // itself twice instead of giving up or returning a short count.
    KwSocketSetNonBlocking(pair.near.get());  // nothing there yet comes back at once
    std::thread late([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        sendBytes(pair.far.get(), "ab");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        sendBytes(pair.far.get(), "cd");
    });
    char buf[4];
    EXPECT_EQ(KwSocketReadFully(pair.near.get(), buf, 4), 4);
    late.join();
    EXPECT_EQ(std::string(buf, 4), "abcd");
    EXPECT_FALSE(KwSocketHadError());
}

TEST(KwSocketFramedRead, NothingToReadClearsTheFlag) {
    ConnectedPair pair;
    // Raised first, so that the check below shows the empty read lowering it. With a length of 0
    // the null buffer is accepted.
    KwSocketSetErrorFlag();
    EXPECT_EQ(KwSocketReadFully(pair.near.get(), nullptr, 0), 0);
    EXPECT_FALSE(KwSocketHadError());
}

TEST(KwSocketFramedRead, TimedReadRunsOutAndRestoresTheLimit) {
    socketfixtures::HangGuard guard;
    struct Case {
        const char* what;
        std::string sent;
        int result;
    };
    // Running out of time with nothing received gives -1, while bytes that did arrive are counted.
    // Both report the time-out through timedOut and leave the error flag down.
    const Case cases[] = {{"silent peer", "", -1}, {"peer falls silent", "abc", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConnectedPair pair;
        // A limit of the socket's own, different from the 0.2 seconds of the read, so that the
        // check further down can tell whether it was put back.
        KwSocketSetTimeout(pair.near.get(), 3.0f);
        sendBytes(pair.far.get(), c.sent);
        CallbackCounter callback;
        char buf[8];
        int timedOut = 0;
        EXPECT_EQ(KwSocketReadFullyWithTimeout(pair.near.get(), buf, 8, &timedOut, 0.2f), c.result);
        EXPECT_EQ(timedOut, 1);
        EXPECT_FALSE(KwSocketHadError());
        EXPECT_EQ(callback.calls, 0);
        // The margin leaves room for a limit that the system rounds to its clock ticks, which are
        // 10 ms long at 100 ticks a second.
        EXPECT_NEAR(KwSocketGetTimeout(pair.near.get()), 3.0f, 0.011);
        // A null timedOut is allowed. The result is -1 in both cases because the first read has
        // already taken the "abc".
        EXPECT_EQ(KwSocketReadFullyWithTimeout(pair.near.get(), buf, 8, nullptr, 0.05f), -1);
    }
}

// A steady signal, far more frequent than the limit and going on far
// longer: a wait that each signal started anew would end only when the
// signals stop.
TEST(KwSocketFramedRead, TimedReadRunsOutWhileSignalsKeepComing) {
    struct Case {
        const char* what;
        std::string sent;
        int result;
    };
    const Case cases[] = {{"silent peer", "", -1}, {"peer falls silent", "abc", 3}};
    testsupport::expectInChild([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            socketfixtures::LoopbackConnection connection;
            ASSERT_TRUE(connection.ready());
            sendBytes(connection.server.get(), c.sent);
            KwSocketSetTimeout(connection.client.get(), 3.0f);
            // A signal each 100 ms for 8 seconds against a limit of 0.5: about five fall within
            // one wait. If each began the wait again, the read would go on until the ticker
            // stopped, and ticking() would then be false.
            signaltest::SignalTicker ticker(std::chrono::milliseconds(100), std::chrono::seconds(8));
            const sig_atomic_t before = signaltest::interruptions;
            CallbackCounter callback;
            char buf[8];
            int timedOut = 0;
            EXPECT_EQ(KwSocketReadFullyWithTimeout(connection.client.get(), buf, 8, &timedOut, 0.5f), c.result);
            EXPECT_TRUE(ticker.ticking()) << "the read lasted as long as the signals";
            // Shows that signals did arrive during the read; without them the case would prove
            // nothing about interrupted waits.
            EXPECT_GT(signaltest::interruptions, before);
            EXPECT_EQ(timedOut, 1);
            EXPECT_FALSE(KwSocketHadError());
            EXPECT_EQ(callback.calls, 0);
            EXPECT_NEAR(KwSocketGetTimeout(connection.client.get()), 3.0f, 0.011);
        }
    }, 40);
}

// The limit holds for each wait from its start: a peer that sends a byte
// well within the limit each time may take longer in all.
TEST(KwSocketFramedRead, TimedReadWaitsTheWholeLimitForEachPiece) {
    testsupport::expectInChild([] {
        socketfixtures::LoopbackConnection connection;
        ASSERT_TRUE(connection.ready());
        // Ticks come four times as often as bytes, so each wait is also interrupted several times
        // before its byte arrives.
        signaltest::SignalTicker ticker(std::chrono::milliseconds(50), std::chrono::seconds(20));
        std::thread slowPeer([&] {
            for (char byte : std::string("abcdefgh")) {
                // Eight gaps of 200 ms make 1.6 seconds in all, beyond the limit of 1.0, though
                // each gap is well below it. A limit on the whole read would end it with about
                // half the bytes.
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                sendBytes(connection.server.get(), std::string(1, byte));
            }
        });
        char buf[8];
        int timedOut = 7;
        EXPECT_EQ(KwSocketReadFullyWithTimeout(connection.client.get(), buf, 8, &timedOut, 1.0f), 8);
        slowPeer.join();
        EXPECT_EQ(std::string(buf, 8), "abcdefgh");
        EXPECT_EQ(timedOut, 0);
    }, 40);
}

// A signal narrows the wait to what is left of the limit; a byte that
// comes within that starts a new wait of the whole limit, which the rest
// meets though it comes later than what was left.
TEST(KwSocketFramedRead, TimedReadWaitsTheWholeLimitAgainAfterASignalNarrowedIt) {
    // The times below are shares of this limit. The signal comes at 2.1 s and leaves 0.9 s; "a"
    // comes at 2.4 s, within that; the rest comes at 4.2 s, 1.8 s after "a". A wait still narrowed
    // to 0.9 s would end at 3.3 s with one byte.
    const std::chrono::duration<double> limit(3.0);
    testsupport::expectInChild([&] {
        socketfixtures::LoopbackConnection connection;
        ASSERT_TRUE(connection.ready());
        signaltest::SignalInterrupter interrupter;
        const auto start = std::chrono::steady_clock::now();
        std::thread peer([&] {
            // Each step waits for a moment counted from the common start, so delays in one step do
            // not add to the next.
            std::this_thread::sleep_until(start + 0.7 * limit);
            EXPECT_TRUE(interrupter.interruptIn(SYS_recvfrom));
            std::this_thread::sleep_until(start + 0.8 * limit);
            sendBytes(connection.server.get(), "a");
            std::this_thread::sleep_until(start + 1.4 * limit);
            sendBytes(connection.server.get(), "bcd");
        });
        char buf[4];
        int timedOut = 7;
        EXPECT_EQ(KwSocketReadFullyWithTimeout(connection.client.get(), buf, 4, &timedOut, limit.count()), 4);
        peer.join();
        EXPECT_EQ(std::string(buf, 4), "abcd");
        EXPECT_EQ(timedOut, 0);
    }, 40);
}

TEST(KwSocketFramedRead, TimedReadWithARefusedLimitReadsNothing) {
    ConnectedPair pair;
    sendBytes(pair.far.get(), "abc");
    CallbackCounter callback;
    char buf[8];
    int timedOut = 7;
    testing::internal::CaptureStderr();
    // Linux refuses a time-out whose microseconds lie outside 0 to 999999 with EDOM, the error
    // named in the message. The read then stops before receiving: it is an error with a callback,
    // not a time-out, so timedOut becomes 0.
    EXPECT_EQ(KwSocketReadFullyWithTimeout(pair.near.get(), buf, 8, &timedOut, -0.5f), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "SetSocketTimeout: setsockopt: Numerical argument out of domain\n");
    EXPECT_EQ(timedOut, 0);
    EXPECT_TRUE(KwSocketHadError());
    EXPECT_EQ(callback.calls, 1);
    // The bytes are still in the socket, so a caller can read them after a refused limit.
    EXPECT_EQ(socketfixtures::pendingBytes(pair.near.get()), "abc");
}

TEST(KwSocketFramedRead, TextsStopAtTheirEndOrTheirRoom) {
    socketfixtures::HangGuard guard;
    ConnectedPair pair;
    int sock = pair.near.get();
    sendBytes(pair.far.get(), std::string("ab\0cd", 5));
    pair.far.reset();
    char buf[4];
    // The filler shows which bytes a read stored and which it left alone.
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(KwSocketReadString(sock, buf, 0), buf);  // no room: nothing read, nothing stored
    EXPECT_EQ(std::string(buf, 4), "####");
    // The room is used up by "ab", so the text comes back without a terminator, and its zero byte
    // stays in the stream for the next read. A caller cannot treat such a result as a finished C
    // string.
    EXPECT_EQ(KwSocketReadString(sock, buf, 2), buf);  // no room left for the end
    EXPECT_EQ(std::string(buf, 4), "ab##");
    EXPECT_EQ(KwSocketReadString(sock, buf, 4), buf);  // the end that was left
    EXPECT_EQ(buf[0], '\0');
    EXPECT_FALSE(KwSocketHadError());
    EXPECT_EQ(KwSocketReadString(sock, buf, 4), nullptr);  // "cd", then the peer closed
    EXPECT_TRUE(KwSocketHadError());
}

TEST(KwSocketFramedRead, SkipDropsExactlyItsBytes) {
    socketfixtures::HangGuard guard;
    ConnectedPair pair;
    // Sent from a thread, so the writer and the skip run side by side and neither depends on the
    // socket buffer holding everything. The "Z" marks the place: a skip one byte short would read
    // an "s" instead.
    std::thread writer([&] { sendBytes(pair.far.get(), std::string(2500, 's') + "Z"); });
    KwSocketSkip(pair.near.get(), 2500);
    writer.join();
    EXPECT_FALSE(KwSocketHadError());
    EXPECT_EQ(KwSocketReadByte(pair.near.get()), 'Z');
}

TEST(KwSocketFramedRead, NumberTextsThatAreNoNumbers) {
    socketfixtures::HangGuard guard;
    ConnectedPair pair;
    int sock = pair.near.get();
    // Three items of 5, 2 and 4 bytes, 11 in all. A bad item is still taken whole, so the next
    // read starts at the next length.
    sendBytes(pair.far.get(), std::string("\x00\x03" "abc"  // no number
                                          "\x00\x00"        // no characters
                                          "\x00\x02" "-4",  // a number after them
                                          11));
    EXPECT_EQ(KwSocketReadFloatText(sock), -1.0f);
    // -1 could also be a number the peer sent; the flag is what tells a failure from a value.
    EXPECT_TRUE(KwSocketHadError());
    EXPECT_EQ(KwSocketReadFloatText(sock), -1.0f);
    EXPECT_TRUE(KwSocketHadError());
    EXPECT_EQ(KwSocketReadFloatText(sock), -4.0f);
    EXPECT_FALSE(KwSocketHadError());
}

// Puts the length in front as two bytes, high byte first: 60000 is 0xEA60 and goes out as 0xEA,
// 0x60. The length has to stay below 65536 to fit.
std::string numberText(const std::string& characters) {
    std::string text;
    text += static_cast<char>(characters.size() >> 8);
    text += static_cast<char>(characters.size() & 0xff);
    return text + characters;
}

TEST(KwSocketFramedRead, NumberTextsLongerThanAnyWriterSends) {
    socketfixtures::HangGuard guard;
    struct Case {
        const char* what;
        size_t length;
        float result;
        bool error;
    };
    const Case cases[] = {
        {"the longest that fits", 127, 0.5f, false},
        {"one too long", 128, -1.0f, true},
        {"a peer's 60000 bytes", 60000, -1.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConnectedPair pair;
        // Trailing zeros leave the value at 0.5 for each length, so the length alone decides the
        // outcome. The subtraction is unsigned and needs a length of at least 3.
        std::string digits = "0.5" + std::string(c.length - 3, '0');
        // What follows the number must still read right.
        std::thread writer([&] { sendBytes(pair.far.get(), numberText(digits) + "\x01\x02"); });
        CallbackCounter callback;
        EXPECT_EQ(KwSocketReadFloatText(pair.near.get()), c.result);
        EXPECT_EQ(KwSocketHadError() != 0, c.error);
        // Reads right only if a refused text was still taken from the stream to its last
        // character, all 60000 of them in the last case.
        EXPECT_EQ(KwSocketReadUInt16(pair.near.get()), 0x0102);
        // Joined after the last read, since a send of 60000 bytes may not finish until the other
        // end has taken some of them.
        writer.join();
        // The receives themselves succeeded; a text that is too long raises the flag without a
        // callback.
        EXPECT_EQ(callback.calls, 0);
    }
}

}  // namespace
