// The framed protocol as a round trip: each item is written on one end of a
// connected pair, its exact bytes are taken off the wire, sent back the
// other way and read again.
#include <Kw/socket>

#include "SocketFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using socketfixtures::ConnectedPair;

namespace {

// A table of items drives one loop: a writer lambda sends from the near socket, the raw bytes are
// collected at the far socket and compared with the expected string, and those bytes go back for a
// reader lambda to consume on the near socket. The expects functions build these readers around
// the value they should find. Each entry gets its own connected pair, so bytes left over by one
// failing item cannot shift the next. A second test writes five items in a row and compares the
// whole stream, which shows that nothing is put between them.
struct FramingCase {
    const char* what;
    std::function<void(int)> write;
    std::string wire;
    std::function<void(int)> readBack;
};

std::function<void(int)> expectsUInt16(int value) {
    return [value](int sock) { EXPECT_EQ(KwSocketReadUInt16(sock), value); };
}
std::function<void(int)> expectsInt32(int value) {
    return [value](int sock) { EXPECT_EQ(KwSocketReadInt32(sock), value); };
}
std::function<void(int)> expectsByte(int value) {
    return [value](int sock) { EXPECT_EQ(KwSocketReadByte(sock), value); };
}
std::function<void(int)> expectsString(const std::string& text) {
    // The text is captured by value, because the reader runs after the caller's temporary string
    // is gone.
    return [text](int sock) {
        char buf[32];
        // Both sides are char pointers, so this checks that the call returns the buffer itself,
        // not what it holds. A failure leaves the lambda before the uninitialised buf is read.
        ASSERT_EQ(KwSocketReadString(sock, buf, sizeof buf), buf);
        EXPECT_EQ(std::string(buf), text);
    };
}
std::function<void(int)> expectsFloatText(float value) {
    return [value](int sock) { EXPECT_FLOAT_EQ(KwSocketReadFloatText(sock), value); };
}

TEST(KwSocketFraming, ItemsRoundTripWithTheirExactBytes) {
    socketfixtures::HangGuard guard;
    // Wire strings with zero bytes need the explicit length, or std::string would stop at the
    // first zero. The length bytes and the digits are separate literals because a hex escape takes
    // every hex digit after it: \x03 followed directly by 0.5 would be read as \x030.
    const FramingCase cases[] = {
        {"16-bit", [](int s) { EXPECT_EQ(KwSocketWriteUInt16(s, 0x1234), 2); },
         std::string("\x12\x34", 2), expectsUInt16(4660)},
        {"16-bit largest", [](int s) { KwSocketWriteUInt16(s, 0xffff); }, std::string("\xff\xff", 2),
         expectsUInt16(65535)},
        {"16-bit of a wider value", [](int s) { KwSocketWriteUInt16(s, 0x12345); },
         std::string("\x23\x45", 2), expectsUInt16(0x2345)},
        {"32-bit one", [](int s) { KwSocketWriteInt32(s, 1); }, std::string("\x00\x00\x00\x01", 4),
         expectsInt32(1)},
        {"32-bit negative", [](int s) { KwSocketWriteInt32(s, -2); }, std::string("\xff\xff\xff\xfe", 4),
         expectsInt32(-2)},
        {"32-bit order", [](int s) { KwSocketWriteInt32(s, 0x01020304); },
         std::string("\x01\x02\x03\x04", 4), expectsInt32(0x01020304)},
        {"byte", [](int s) { EXPECT_EQ(KwSocketWriteByte(s, 0x1ff), 1); }, std::string("\xff", 1),
         expectsByte(255)},
        {"text", [](int s) { EXPECT_EQ(KwSocketWriteString(s, "ab"), 3); },
         std::string("ab\x00", 3),  // characters, terminator
         expectsString("ab")},
        {"empty text", [](int s) { EXPECT_EQ(KwSocketWriteString(s, ""), 1); }, std::string("\x00", 1),
         expectsString("")},
        {"number text", [](int s) { KwSocketWriteFloatText(s, 0.5f); },
         std::string("\x00\x03" "0.5", 5),  // length, "%g" characters
         expectsFloatText(0.5f)},
        {"number text with exponent", [](int s) { KwSocketWriteFloatText(s, -1.25e10f); },
         std::string("\x00\x09" "-1.25e+10", 11), expectsFloatText(-1.25e10f)},
        {"number text of an integer", [](int s) { KwSocketWriteFloatText(s, 100000.0f); },
         std::string("\x00\x06" "100000", 8), expectsFloatText(100000.0f)},
        {"number text rounded to six digits", [](int s) { KwSocketWriteFloatText(s, 3.14159274f); },
         std::string("\x00\x07" "3.14159", 9), expectsFloatText(3.14159f)},
    };
    for (const FramingCase& c : cases) {
        SCOPED_TRACE(c.what);
        ConnectedPair pair;
        c.write(pair.near.get());
        EXPECT_FALSE(KwSocketHadError());
        std::string wire = socketfixtures::pendingBytes(pair.far.get());
        EXPECT_EQ(wire, c.wire);
        // What really arrived is sent back, not c.wire, so the reader is tried on the writer's own
        // output even after a mismatch above.
        socketfixtures::sendBytes(pair.far.get(), wire);
        c.readBack(pair.near.get());
        EXPECT_FALSE(KwSocketHadError());
        EXPECT_EQ(socketfixtures::pendingBytes(pair.near.get()), "");  // read exactly its bytes
    }
}

TEST(KwSocketFraming, ItemsFollowOneAnother) {
    socketfixtures::HangGuard guard;
    ConnectedPair pair;
    int sock = pair.near.get();
    KwSocketWriteByte(sock, 7);
    KwSocketWriteString(sock, "name");
    KwSocketWriteInt32(sock, -1);
    KwSocketWriteFloatText(sock, 2.5f);
    KwSocketWriteUInt16(sock, 9);
    // The 17 bytes are 1 for the byte, 4 letters and a terminator, 4 for the 32-bit value, 2 of
    // length with 3 characters, and 2 for the 16-bit value.
    EXPECT_EQ(socketfixtures::pendingBytes(pair.far.get()),
              std::string("\x07"                 // byte
                          "name\x00"             // text
                          "\xff\xff\xff\xff"     // 32-bit -1
                          "\x00\x03" "2.5"       // number text
                          "\x00\x09",            // 16-bit
                          17));
}

}  // namespace
