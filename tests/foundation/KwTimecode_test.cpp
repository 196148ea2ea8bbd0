/*
 * Checks timecode values in their three forms: separate parts, a single packed integer and text.
 * Packing, frame counts, arithmetic, range checks, formatting and parsing each get expected
 * results worked out by hand, mostly in tables of cases run through one loop. Parse failures are
 * read back from kwGlobalMessages, which is shared by the whole process, so the parsing tests use
 * a fixture that empties it before and after each test.
 */
#include <Kw/timecode>

#include <Kw/messages>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Leaving out the rate gives 0, which stands for "no rate known"; calls that need one then get it
// as a separate argument.
KwTimecode tc(int h, int m, int s, int f, int rate = 0) { return KwTimecode{h, m, s, f, rate}; }

// Prints the parts unpadded and unchecked, so values out of range such as 75 minutes stay visible.
// It does not go through KwFormatTimecode, so a fault there cannot hide one in the arithmetic.
std::string text(const KwTimecode& t) {
    return std::to_string(t.hours) + ":" + std::to_string(t.minutes) + ":" + std::to_string(t.seconds) + ":" +
           std::to_string(t.frames) + "/" + std::to_string(t.rate);
}

// With no message queued the result is an empty string, so a missing report shows up as a failed
// comparison instead of a call on a message that is not there.
std::string newestMessage() {
    return kwGlobalMessages.hasMessages() ? kwGlobalMessages.newest()->text().cStr() : "";
}

// Without the clearing, a message left by one test would be taken by newestMessage() or
// hasMessages() for the result of the next.
class KwTimecodeParse : public ::testing::Test {
protected:
    void SetUp() override { kwGlobalMessages.clear(); }
    void TearDown() override { kwGlobalMessages.clear(); }
};

}  // namespace

TEST(KwTimecode, PackAndUnpack) {
    // The value is ((seconds of the day) * 157 + frame) * 158 + rate. Here 3723 * 157 + 4 =
    // 584515, and 584515 * 158 + 25 = 92353395. The largest value, from 86399 seconds, frame 156
    // and rate 157, still fits a signed 32-bit int.
    EXPECT_EQ(92353395, KwPackTimecode(1, 2, 3, 4, 25));
    EXPECT_EQ(2143238399, KwPackTimecode(23, 59, 59, 156, 157));  // the largest valid value
    int packed = 92353395;
    KwTimecode t;
    KwUnpackTimecode(&packed, &t);
    EXPECT_EQ("1:2:3:4/25", text(t));
    EXPECT_EQ(25, KwPackedTimecodeRate(&packed));
    // The rate is the lowest digit of the packed number, so changing it from 25 to 30 adds 5 and
    // leaves the time parts alone. The frame number is not converted to the new rate.
    KwSetPackedTimecodeRate(&packed, 30);
    EXPECT_EQ(KwPackTimecode(1, 2, 3, 4, 30), packed);
    unsigned fromRecord = 0;
    tc(1, 2, 3, 4, 25).pack(&fromRecord);
    EXPECT_EQ(92353395u, fromRecord);
}

TEST(KwTimecode, FramesToTimecode) {
    // Drop-frame counting skips labels, not frames: labels 00 and 01 are left out at the start of
    // each minute except every tenth. Frame 1800 is therefore labelled 0:1:0:2, and ten minutes
    // hold 10 * 1800 - 9 * 2 = 17982 frames. Negative counts wrap back from midnight.
    struct Case {
        int frames, rate;
        bool drop;
        const char* expected;
    } cases[] = {
        {0, 24, false, "0:0:0:0/24"},
        {24 * 3661 + 5, 24, false, "1:1:1:5/24"},
        {-1, 25, false, "23:59:59:24/25"},
        {2160000, 25, false, "0:0:0:0/25"},  // exactly one day
        {1800, 30, false, "0:1:0:0/30"},
        {17982, 30, true, "0:10:0:0/30"},  // 29.97 drop-frame
        {1800, 30, true, "0:1:0:2/30"},
        {1799, 30, true, "0:0:59:29/30"},
        {1801, 30, true, "0:1:0:3/30"},
    };
    for (const Case& c : cases) {
        KwTimecode t = {};
        t.setFromFrames(c.frames, c.rate, c.drop);
        EXPECT_EQ(c.expected, text(t)) << c.frames << " at " << c.rate;
    }
}

TEST(KwTimecode, TimecodeToFramesAndSeconds) {
    struct Case {
        KwTimecode t;
        int rate;
        bool drop;
        int frames;
    } cases[] = {
        {tc(1, 1, 1, 5), 24, false, 24 * 3661 + 5},
        {tc(0, 1, 0, 0), 25, false, 1500},
        {tc(0, 1, 0, 2), 30, true, 1800},
        {tc(0, 10, 0, 0), 30, true, 17982},
        {tc(0, 1, 0, 0), 30, false, 1800},
    };
    // The inverse of setFromFrames. These timecodes carry rate 0, so the result rests on the rate
    // passed in.
    for (const Case& c : cases) EXPECT_EQ(c.frames, c.t.toFrames(c.rate, c.drop)) << text(c.t);

    // 1:2:3 is 3723 seconds, and 12 frames at 24 add 0.5.
    EXPECT_DOUBLE_EQ(3723.5, tc(1, 2, 3, 12).toSeconds(24));
    EXPECT_DOUBLE_EQ(1.2, tc(0, 0, 1, 6).toSeconds(30));
    KwTimecode fromSeconds = {};
    // 2.5 seconds at 25 are 62.5 frames; the half frame is dropped, leaving 2 seconds and 12
    // frames.
    fromSeconds.setFromSeconds(25, 2.5);
    EXPECT_EQ("0:0:2:12/25", text(fromSeconds));
}

TEST(KwTimecode, RateZeroNeverDividesByZero) {
    KwTimecode t = tc(1, 2, 3, 4, 25);
    // With rate 0 the old parts are not kept: all of them, and the rate, become 0.
    t.setFromFrames(100, 0, false);
    EXPECT_EQ("0:0:0:0/0", text(t));
    // Frames have no length without a rate, so the 5 frames add nothing and only the whole second
    // counts.
    EXPECT_DOUBLE_EQ(1.0, tc(0, 0, 1, 5).toSeconds(0));
    int packed = KwPackTimecode(1, 0, 0, 3, 0);
    // Adding frames at rate 0 gives the input back unchanged, since there is no point at which
    // frames could carry into seconds.
    EXPECT_EQ(packed, KwAddFramesToTimecode(&packed, 10));
    int other = KwPackTimecode(0, 0, 0, 0, 0);
    EXPECT_DOUBLE_EQ(3600.0, KwTimecodeDifference(&packed, &other));
}

TEST(KwTimecode, StepsWrapAtTheDay) {
    // One frame past the last of the day is midnight, and one before midnight is the last again.
    // The carry or borrow runs through all four parts.
    KwTimecode t = tc(23, 59, 59, 24, 25);
    t.increment(25);
    EXPECT_EQ("0:0:0:0/25", text(t));
    t.decrement(25);
    EXPECT_EQ("23:59:59:24/25", text(t));
    KwTimecode m = tc(0, 1, 0, 0, 25);
    m.decrement(25);
    EXPECT_EQ("0:0:59:24/25", text(m));
    KwTimecode s = tc(0, 0, 59, 29, 30);
    s.increment(30);
    EXPECT_EQ("0:1:0:0/30", text(s));
}

TEST(KwTimecode, AddCompareAndDifference) {
    int start = KwPackTimecode(0, 0, 59, 20, 24);
    // 20 + 6 = 26 frames at rate 24 leave 2 and carry one second, which turns 59 seconds into the
    // next minute.
    EXPECT_EQ(KwPackTimecode(0, 1, 0, 2, 24), KwAddFramesToTimecode(&start, 6));
    EXPECT_EQ(start, KwPackTimecode(0, 0, 59, 20, 24));  // the input is left alone
    int late = KwPackTimecode(23, 59, 59, 23, 24);
    EXPECT_EQ(KwPackTimecode(0, 0, 0, 0, 24), KwAddFramesToTimecode(&late, 1));

    // Only the time parts are compared: these two packed integers differ in their rate, yet count
    // as equal. Comparing the integers directly would not give that.
    EXPECT_EQ(0, KwCompareTimecodes(KwPackTimecode(1, 2, 3, 4, 25), KwPackTimecode(1, 2, 3, 4, 30)));
    EXPECT_EQ(-1, KwCompareTimecodes(KwPackTimecode(1, 2, 3, 4, 25), KwPackTimecode(1, 2, 4, 0, 25)));
    EXPECT_EQ(1, KwCompareTimecodes(KwPackTimecode(2, 0, 0, 0, 25), KwPackTimecode(1, 59, 59, 24, 25)));

    // a is second 1 and b is second 86399. The plain difference of -86398 is more than half a day,
    // so a day is added: -86398 + 86400 = 2. Swapping the arguments flips the sign.
    int a = KwPackTimecode(0, 0, 1, 0, 25), b = KwPackTimecode(23, 59, 59, 0, 25);
    EXPECT_DOUBLE_EQ(2.0, KwTimecodeDifference(&a, &b, 25));  // the short way round
    EXPECT_DOUBLE_EQ(-2.0, KwTimecodeDifference(&b, &a));
    // 1 + 15/30 = 1.5 and 12/24 = 0.5, so the difference is 1.0 although the rates differ.
    int c = KwPackTimecode(0, 0, 1, 15, 30), d = KwPackTimecode(0, 0, 0, 12, 24);
    EXPECT_DOUBLE_EQ(1.0, KwTimecodeDifference(&c, &d));  // each at its own rate
}

TEST(KwTimecode, Parts) {
    // Parts are numbered 1 to 4 from hour to frame, indexes 0 to 3. The two functions must stay
    // inverses of each other.
    for (int part = 1; part <= 4; ++part) {
        EXPECT_EQ(part - 1, KwTimecodePartIndex(part));
        EXPECT_EQ(part, KwTimecodePartAt(part - 1));
    }
    EXPECT_EQ(23, KwTimecodePartLimit(1, 25));
    EXPECT_EQ(59, KwTimecodePartLimit(2, 25));
    EXPECT_EQ(59, KwTimecodePartLimit(3, 25));
    // The highest frame is the rate less one. Without a rate it is 156, the largest frame number
    // the packed form can hold.
    EXPECT_EQ(24, KwTimecodePartLimit(4, 25));
    EXPECT_EQ(156, KwTimecodePartLimit(4, 0));
    // Part 5 has limit 0, whereas part 0 aborts, as the death test below shows.
    EXPECT_EQ(0, KwTimecodePartLimit(5, 25));
    EXPECT_STREQ("hour", KwTimecodePartName(1));
    EXPECT_STREQ("frame", KwTimecodePartName(4));
    EXPECT_TRUE(KwTimecodeValid(tc(23, 59, 59, 29, 30)));
    EXPECT_FALSE(KwTimecodeValid(tc(24, 0, 0, 0, 30)));
    EXPECT_FALSE(KwTimecodeValid(tc(0, 0, 0, 30, 30)));
    EXPECT_TRUE(KwTimecodeValid(tc(0, 0, 0, 156, 0)));
    // Only the part asked about is checked, here part 2, the minutes.
    EXPECT_FALSE(KwTimecodePartValid(tc(0, -1, 0, 0, 30), 2));
}

TEST(KwTimecodeDeathTest, InvalidPartsAbort) {
    EXPECT_DEATH(KwTimecodePartLimit(0, 25), "Invalid timecode part.");
    EXPECT_DEATH(KwTimecodePartName(0), "Invalid timecode part.");
    // An empty pattern matches any output, so these two lines check only that the process dies,
    // not what it prints.
    EXPECT_DEATH(KwTimecodePartIndex(5), "");
    EXPECT_DEATH(KwTimecodePartAt(4), "");
}

TEST(KwTimecode, NormalizeIsOneCarryPass) {
    // 25 frames at rate 25 are one too many: frames go to 0 and the carry passes through seconds,
    // minutes and hours in one run, because the parts are handled from the smallest up.
    KwTimecode t = tc(23, 59, 59, 25, 25);
    KwNormalizeTimecode(t, 25);
    EXPECT_EQ("0:0:0:0/25", text(t));  // the carry out of the hours is lost
    KwTimecode u = tc(1, 0, 70, 3, 25);
    KwNormalizeTimecode(u, 25);
    EXPECT_EQ("1:1:10:3/25", text(u));
    // The rate is taken off once, 60 - 25 = 35, with one second carried. The result is still out
    // of range, so a caller cannot rely on one call for parts this far off.
    KwTimecode far = tc(0, 0, 0, 60, 25);
    KwNormalizeTimecode(far, 25);
    EXPECT_EQ("0:0:1:35/25", text(far));  // one pass only
}

TEST(KwTimecode, Format) {
    // A fraction of -1 means none, and NAN and INFINITY are treated alike. 0.99999 would round to
    // 1.0000 at four digits; the frame is not raised, and the text shows .0000.
    struct Case {
        KwTimecode t;
        bool drop, showRate;
        float fraction;
        const char* expected;
    } cases[] = {
        {tc(1, 2, 3, 4, 25), false, false, -1, "01:02:03:04"},
        {tc(1, 2, 3, 4, 25), false, true, -1, "01:02:03:04/25"},
        {tc(1, 2, 3, 4, 30), true, false, -1, "01:02:03;04"},
        {tc(0, 0, 0, 23, 24), false, true, 0.25f, "00:00:00:23.2500/24"},
        {tc(10, 0, 0, 0, 30), true, true, 0.99999f, "10:00:00;00.0000/30"},
        {tc(0, 0, 0, 0, 0), false, true, -1, "00:00:00:00"},  // no rate, none shown
        {tc(0, 0, 0, 1, 25), false, false, NAN, "00:00:00:01"},
        {tc(0, 0, 0, 1, 25), false, false, INFINITY, "00:00:00:01"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.expected, KwFormatTimecode(c.t, c.drop, c.showRate, c.fraction).cStr());
    }
    EXPECT_EQ(11, KwFormatTimecode(tc(23, 59, 59, 29, 30), false).length());
    int packed = KwPackTimecode(1, 2, 3, 4, 25);
    // With two arguments the flag asks for the rate; with four, the first flag asks for the
    // drop-frame semicolon and the second for the rate.
    EXPECT_STREQ("01:02:03:04/25", KwFormatPackedTimecode(&packed, true).cStr());
    EXPECT_STREQ("01:02:03;04.5000", KwFormatPackedTimecode(&packed, true, false, 0.5f).cStr());
}

TEST_F(KwTimecodeParse, Accepts) {
    struct Case {
        const char* input;
        const char* parts;
        float fraction;
        bool drop;
    } cases[] = {
        {"01:02:03:04", "1:2:3:4/0", -1, false},
        {"01:02:03;04/30", "1:2:3:4/30", -1, true},
        {"01:02:03:04.5", "1:2:3:4/0", 0.5f, false},
        {"23:59:59:23/24", "23:59:59:23/24", -1, false},
        {"00:00:00:24/25", "0:0:0:24/25", -1, false},
        {"00:00:00:29.25/30", "0:0:0:29/30", 0.25f, false},
        {"1:2:3:156", "1:2:3:156/0", -1, false},  // without a rate frames go to 156
        {"00:00:00:00/157", "0:0:0:0/157", -1, false},
    };
    for (const Case& c : cases) {
        KwTimecode t = {};
        // The outputs start with values no case expects together, so a parser that left them
        // untouched would fail: without a fraction it must write -1, and without a semicolon it
        // must write false.
        float fraction = 7;
        bool drop = true;
        EXPECT_TRUE(KwParseTimecode(c.input, &t, &fraction, &drop, true)) << c.input << ": " << newestMessage();
        EXPECT_EQ(c.parts, text(t)) << c.input;
        EXPECT_EQ(c.fraction, fraction) << c.input;
        EXPECT_EQ(c.drop, drop) << c.input;
    }
    EXPECT_FALSE(kwGlobalMessages.hasMessages());
}

TEST_F(KwTimecodeParse, Refuses) {
    // 4294967326 is 2^32 + 30 and would pass as rate 30 if cut to 32 bits; 4294967296 would pass
    // as hour 0. The frame limit in a message follows the rate after the slash, so the rate has to
    // be known before the frame is judged. The "%s%n" case shows that input is quoted as it is,
    // never used as a format.
    struct Case {
        const char* input;
        const char* message;
    } cases[] = {
        {"01:02:03:04/", "No value given for timecode frame rate."},
        {"01:02:03:04/x", "Invalid value \"x\" given for timecode frame rate."},
        {"01:02:03:04/0", "Invalid value \"0\" given for timecode frame rate."},
        {"01:02:03:04/158", "The timecode frame rate cannot be greater than 157."},
        // Range checks come before any narrowing to 32 bits.
        {"01:02:03:04/4294967326", "The timecode frame rate cannot be greater than 157."},
        {"4294967296:00:00:00", "Invalid value (4294967296) for hour.  Valid range of value is 0-23."},
        {"00:00:00:4294967297/25", "Invalid value (4294967297) for frame.  Valid range of value is 0-24."},
        {"01:02:03:30/30", "Invalid value (30) for frame.  Valid range of value is 0-29."},
        {"01:02:03:24/24", "Invalid value (24) for frame.  Valid range of value is 0-23."},
        {"24:00:00:00", "Invalid value (24) for hour.  Valid range of value is 0-23."},
        {"-1:00:00:00", "Invalid value (-1) for hour.  Valid range of value is 0-23."},
        {"01:02", "No value given for second."},
        {"", "No value given for hour."},
        {"01:02:03:", "No value given for frame."},
        {"01::03:04", "No value given for minute."},
        {"01:x2:03:04", "Invalid value (x2) for minute."},
        {" 01:02:03:04", "Invalid character ' ' in timecode."},
        {"01:\t2:03:04", "Invalid character ' ' in timecode."},
        {"01;02:03:04", "Expecting separator character ';' after hour."},
        {"01:02;03:04", "Expecting separator character ';' after minute."},
        {"01:02:03.04", "Expecting separator character '.' after second."},
        {"01:02:03:04x", "Unexpected extra characters \"x\" in timecode."},
        {"01:02:03:04.5x", "Invalid value \".5x\" for timecode fraction."},
        {"01:02:03:04.1e99", "Invalid value \".1e99\" for timecode fraction."},
        {"01:02:03:04%s%n", "Unexpected extra characters \"%s%n\" in timecode."},
    };
    for (const Case& c : cases) {
        // Clearing per case makes sure that the newest message belongs to this input and not to
        // the one before.
        kwGlobalMessages.clear();
        KwTimecode t = {};
        EXPECT_FALSE(KwParseTimecode(c.input, &t, true)) << c.input;
        EXPECT_EQ(c.message, newestMessage()) << c.input;
        EXPECT_TRUE(kwGlobalMessages.hasError()) << c.input;
    }
}

TEST_F(KwTimecodeParse, KeepsPartsReadBeforeTheError) {
    KwTimecode t = {};
    // Parts are stored as they are read, before their range check, and reading stops at the first
    // bad one. A caller must not use the timecode after a false result.
    EXPECT_FALSE(KwParseTimecode("01:75:03:04", &t, false));
    EXPECT_EQ(1, t.hours);
    EXPECT_EQ(75, t.minutes);  // the value out of range stays
    EXPECT_EQ(0, t.seconds);
    EXPECT_FALSE(kwGlobalMessages.hasMessages());  // no report asked for
}

TEST_F(KwTimecodeParse, PackedOnSuccessOnly) {
    // A marker value: unlike the unpacked form, the packed output is written only once the whole
    // text has been accepted.
    unsigned packed = 12345;
    EXPECT_FALSE(KwParsePackedTimecode("01:02:03:99/25", &packed, false));
    EXPECT_EQ(12345u, packed);
    EXPECT_TRUE(KwParsePackedTimecode("01:02:03:04/25", &packed, false));
    EXPECT_EQ(92353395u, packed);
    float fraction;
    bool drop;
    EXPECT_TRUE(KwParsePackedTimecode("00:00:00;01.75/30", &packed, &fraction, &drop, true));
    EXPECT_EQ(static_cast<unsigned>(KwPackTimecode(0, 0, 0, 1, 30)), packed);
    EXPECT_EQ(0.75f, fraction);
    EXPECT_TRUE(drop);
}
