// The timecode clock at matching and broadcast rates, interpolation,
// positions counted from a start text, and fitting a start to observations;
// rates that cannot run a clock give defined answers.
#include <Kw/timecodeclock>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInfinity = std::numeric_limits<float>::infinity();

// Several tests pass a rate of 0 for observed timecodes, which are then taken at the rate of the
// clock or fit they are used with.
int packed(int h, int m, int s, int f, int rate) { return KwPackTimecode(h, m, s, f, rate); }

// Shows the packed timecode, its fraction to four places and its rate in one string, so a mismatch
// in one of them is readable in the failure output.
std::string text(const KwFractionalTimecode& t) {
    return std::string(KwFormatPackedTimecode(&t.packed, false, true, t.fraction).cStr());
}

KwDArray<KwTimecodeFramePair> pairsOf(const std::vector<KwTimecodeFramePair>& list) {
    KwDArray<KwTimecodeFramePair> pairs;
    for (const KwTimecodeFramePair& p : list) pairs.append(p);
    return pairs;
}

std::vector<std::string> texts(const KwArray<KwFractionalTimecode>& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.size(); ++i) out.push_back(text(list[i]));
    return out;
}

}  // namespace

// A timecode is the start plus the frames passed, scaled by timecode rate over frame rate. Frames
// before the start frame count backwards, and results wrap at midnight in either direction.
TEST(KwTimecodeClock, TimecodeAtAFrame) {
    struct Case {
        float timecodeRate, frameRate;
        KwFractionalTimecode start;
        int startFrame, frame;
        const char* expected;
    };
    const KwFractionalTimecode ten = {packed(10, 0, 0, 0, 25), 0.0f};
    const KwFractionalTimecode zero30 = {packed(0, 0, 0, 0, 30), 0.0f};
    // 29.97 is run as 30000/1001, so 30030 frames at 30 give exactly 30000 timecode frames, which
    // is 1000 seconds or 16:40. A day at 25 has 25 * 86400 = 2160000 frames, so three of them lead
    // back to the start.
    const Case cases[] = {
        {25, 25, ten, 1, 26, "10:00:01:00.0000/25"},
        {25, 25, ten, 1, 0, "09:59:59:24.0000/25"},
        {25, 25, {ten.packed, 0.5f}, 1, 1, "10:00:00:00.5000/25"},
        {25, 50, ten, 1, 2, "10:00:00:00.5000/25"},                  // half a frame per step
        {29.97f, 30, zero30, 0, 30030, "00:16:40:00.0000/30"},       // 30000 frames exactly
        {29.97f, 30, zero30, 0, 15, "00:00:00:14.9850/30"},          // 14 + 29580 / 30030
        {25, 25, {packed(23, 59, 59, 24, 25), 0.0f}, 0, 1, "00:00:00:00.0000/25"},
        {25, 25, ten, 0, 2160000 * 3, "10:00:00:00.0000/25"},        // whole days
    };
    for (const Case& c : cases) {
        KwTimecodeClock clock(c.start, c.startFrame, c.timecodeRate, c.frameRate);
        EXPECT_EQ(text(clock.timecodeAt(c.frame)), c.expected) << "frame " << c.frame;
    }

    KwTimecodeClock broadcast(zero30, 0, 29.97f, 30);
    // The text above is rounded to four places, so the fraction is also compared as a number.
    EXPECT_FLOAT_EQ(broadcast.timecodeAt(15).fraction, 29580.0f / 30030.0f);
}

// With a rate that is zero, negative, not finite or too large, or with an unusable start fraction,
// the clock stands still and returns its start for every frame.
TEST(KwTimecodeClock, RatesThatCannotRunLeaveTheStart) {
    struct Case { float timecodeRate, frameRate, fraction; };
    const Case cases[] = {
        {25, 0, 0},
        {25, 0.0001f, 0},    // 1001-fold rounds to 0
        {25, -25, 0},
        {25, kNaN, 0},
        {25, kInfinity, 0},
        {0, 25, 0},
        {kNaN, 25, 0},
        {1e30f, 25, 0},
        {25, 25, kNaN},
        {25, 25, 1e30f},
    };
    for (const Case& c : cases) {
        KwFractionalTimecode start = {packed(10, 0, 0, 0, 25), c.fraction};
        KwTimecodeClock clock(start, 1, c.timecodeRate, c.frameRate);
        // Frame 1000 is 999 frames after the start. A clock that ran at 25 would be nearly 40
        // seconds further on, so an unchanged value means that it did not move.
        KwFractionalTimecode at = clock.timecodeAt(1000);
        EXPECT_EQ(at.packed, start.packed) << c.timecodeRate << " / " << c.frameRate;
        // NaN is not equal to itself, so a start fraction of NaN has to be recognised on both
        // sides separately.
        EXPECT_TRUE(at.fraction == c.fraction || (std::isnan(at.fraction) && std::isnan(c.fraction)));
    }
}

// The second timecode counts as one whole frame later when it is the next one. For 0.8 and 0.4 at
// weight 0.5 that is (0.8 + 1.4) / 2 = 1.1, which gives the second timecode with fraction 0.1. For
// 0.2 and 0.0 it is (0.2 + 1.0) / 2 = 0.6, still below 1, so the first one stays.
TEST(KwInterpolateTimecode, BlendsNeighbouringTimecodes) {
    struct Case {
        bool bIsNext;
        float fractionA, fractionB, weight;
        bool givesB;
        float fraction;
    };
    const Case cases[] = {
        {false, 0.2f, 0.6f, 0.5f, false, 0.4f},
        {true, 0.8f, 0.4f, 0.5f, true, 0.1f},   // e = 1.1
        {true, 0.2f, 0.0f, 0.5f, false, 0.6f},
        {true, 0.5f, 0.5f, 0.0f, false, 0.5f},
        {true, 0.5f, 0.5f, 1.0f, true, 0.5f},
    };
    const int a = packed(1, 0, 0, 0, 25);
    for (const Case& c : cases) {
        const unsigned b = static_cast<unsigned>(c.bIsNext ? packed(1, 0, 0, 1, 25) : a);
        unsigned out = 0;
        // Lies outside the range of a fraction, so an output that was never written would be
        // noticed.
        float fraction = -1;
        KwInterpolateTimecode(&out, &fraction, &a, &b, c.fractionA, c.fractionB, c.weight);
        EXPECT_EQ(out, c.givesB ? b : static_cast<unsigned>(a));
        EXPECT_NEAR(fraction, c.fraction, 1e-6);
    }
}

TEST(KwTimecodeAtPosition, CountsFromAStartText) {
    struct Case {
        const char* start;
        bool dropFrame;
        int startPosition, position;
        float timecodeRate, positionRate;
        int expected;
        float fraction;
    };
    // At 48000 positions a second and 25 frames, one frame is 1920 positions, so 1960 - 1000 = 960
    // is half a frame and -1920 is one frame back. The rate argument wins over the "/30" in the
    // text. In drop-frame counting the numbers 00 and 01 are left out at the start of minute 1, so
    // ;29 is followed by ;02.
    const Case cases[] = {
        {"10:00:00:00", false, 0, 48000, 25, 48000, packed(10, 0, 1, 0, 25), 0},
        {"10:00:00:00", false, 1000, 1960, 25, 48000, packed(10, 0, 0, 0, 25), 0.5f},
        {"10:00:00:00/30", false, 0, -1920, 25, 48000, packed(9, 59, 59, 24, 25), 0},
        {"00:00:59;29", true, 0, 1, 29.97f, 29.97f, packed(0, 1, 0, 2, 30), 0},
        {"01:02", false, 0, 25, 25, 25, packed(1, 2, 1, 0, 25), 0},  // counts from what was read
    };
    for (const Case& c : cases) {
        float fraction = -1;
        EXPECT_EQ(KwTimecodeAtPosition(c.start, c.dropFrame, c.startPosition, c.position,
                                       &fraction, c.timecodeRate, c.positionRate),
                  c.expected)
            << c.start << " at " << c.position;
        EXPECT_NEAR(fraction, c.fraction, 1e-5) << c.start << " at " << c.position;  // single precision
    }
    // The fraction is optional, and a null pointer leaves it out.
    EXPECT_EQ(KwTimecodeAtPosition("10:00:00:00", false, 0, 25, nullptr, 25, 25),
              packed(10, 0, 1, 0, 25));
}

TEST(KwTimecodeAtPosition, UnusableRatesLeaveTheStart) {
    struct Case { float timecodeRate, positionRate; };
    const Case cases[] = {
        {25, 0}, {25, -48000}, {25, kNaN}, {25, kInfinity}, {25, 1e-30f},
        {0.4f, 48000}, {kNaN, 48000}, {1e30f, 48000},
    };
    for (const Case& c : cases) {
        float fraction = -1;
        EXPECT_EQ(KwTimecodeAtPosition("10:00:00:00/25", false, 0, 96000, &fraction, c.timecodeRate,
                                       c.positionRate),
                  packed(10, 0, 0, 0, 25))
            << c.timecodeRate << " / " << c.positionRate;
        EXPECT_EQ(fraction, 0.0f);
    }
}

TEST(KwTimecodeFit, CandidatesAreDistinctAndAscending) {
    // Each pair implies the start at frame 1 that would make it true.
    KwDArray<KwTimecodeFramePair> pairs = pairsOf({
        {packed(10, 0, 1, 0, 0), 26},
        {packed(10, 0, 0, 0, 25), 1},   // the same start again
        {packed(9, 0, 0, 0, 0), 1},
    });
    // The first pair is 25 frames after frame 1, so it implies 10:00:01:00 less one second. That
    // is the same start as the second pair gives, and it is listed once.
    EXPECT_EQ(texts(KwTimecodeStartCandidates(pairs, 25, 25)),
              (std::vector<std::string>{"09:00:00:00.0000/25", "10:00:00:00.0000/25"}));

    // 15 frames before a whole timecode frame at 29.97 against 30: the
    // fraction 450 / 30030 is raised to the next hundredth.
    KwDArray<KwTimecodeFramePair> broadcast = pairsOf({{packed(0, 0, 0, 0, 0), 16}});
    // Fifteen frames are 14.985 timecode frames. Going back that far from midnight lands 15 whole
    // frames earlier with about 0.015 left over, hence 23:59:59:15 and, after raising, 0.02.
    EXPECT_EQ(texts(KwTimecodeStartCandidates(broadcast, 29.97f, 30)),
              (std::vector<std::string>{"23:59:59:15.0200/30"}));
}

TEST(KwTimecodeFit, CountsMismatchesWithoutRates) {
    KwDArray<KwTimecodeFramePair> pairs = pairsOf({
        {packed(10, 0, 0, 0, 0), 1},
        {packed(10, 0, 1, 0, 30), 26},   // another rate: still a match
        {packed(10, 0, 1, 1, 25), 26},
    });
    KwTimecodeClock clock({packed(10, 0, 0, 0, 25), 0.0f}, 1, 25, 25);
    // At frame 26 the clock shows 10:00:01:00. The second pair agrees apart from its rate, which
    // is ignored, and the third is one frame off.
    EXPECT_EQ(KwCountTimecodeMismatches(pairs, clock), 1);
}

// The best start is the candidate that the fewest pairs contradict. In the first row frames 1, 26
// and 76 all lead back to 10:00:00:00, and only the pair at frame 51 does not. In the tie each
// candidate misses one pair. Without pairs or with unusable rates the result is {0, 0.0f}.
TEST(KwTimecodeFit, BestStart) {
    struct Case {
        const char* name;
        std::vector<KwTimecodeFramePair> pairs;
        float timecodeRate, frameRate;
        KwFractionalTimecode expected;
    };
    const Case cases[] = {
        {"one true start and an outlier",
         {{packed(10, 0, 0, 0, 25), 1},
          {packed(10, 0, 1, 0, 25), 26},
          {packed(11, 0, 0, 0, 25), 51},
          {packed(10, 0, 3, 0, 25), 76}},
         25, 25, {packed(10, 0, 0, 0, 25), 0.0f}},
        {"a tie gives the greater candidate",
         {{packed(12, 0, 0, 0, 25), 1}, {packed(10, 0, 0, 0, 25), 1}},
         25, 25, {packed(12, 0, 0, 0, 25), 0.0f}},
        {"audio samples against 29.97",
         {{packed(1, 0, 0, 0, 0), 1}, {packed(1, 0, 0, 1, 0), 1603}},
         29.97f, 48000, {packed(1, 0, 0, 0, 30), 0.0f}},
        {"no pairs", {}, 25, 25, {0, 0.0f}},
        {"a timecode rate that rounds to 0", {{packed(10, 0, 0, 0, 0), 1}}, 0.4f, 25, {0, 0.0f}},
        {"a frame rate of 0", {{packed(10, 0, 0, 0, 0), 1}}, 25, 0, {0, 0.0f}},
        {"a frame rate that is not a number", {{packed(10, 0, 0, 0, 0), 1}}, 25, kNaN, {0, 0.0f}},
        {"a timecode rate a packed timecode cannot hold", {{packed(10, 0, 0, 0, 0), 1}}, 200, 25,
         {0, 0.0f}},
    };
    for (const Case& c : cases) {
        KwFractionalTimecode best = KwBestTimecodeStart(pairsOf(c.pairs), c.timecodeRate, c.frameRate);
        EXPECT_EQ(text(best), text(c.expected)) << c.name;
        // The text shows only four decimals of the fraction, so equality is checked on the values
        // as well.
        EXPECT_TRUE(best == c.expected) << c.name;
    }
}

// The fraction decides only between equal packed values: -5 with 0.9 still comes before 3 with
// 0.1. Compared as unsigned, -5 would be a very large number and would sort last.
TEST(KwTimecodeFit, OrderIsPackedThenFraction) {
    const KwFractionalTimecode a = {-5, 0.9f}, b = {3, 0.1f}, c = {3, 0.2f};
    EXPECT_TRUE(a < b);   // packed as a signed int
    EXPECT_TRUE(b < c);
    EXPECT_FALSE(c < b);
    EXPECT_TRUE(b == (KwFractionalTimecode{3, 0.1f}));
    EXPECT_FALSE(b == c);
}
