/*
 * Relates frame numbers to timecodes when the two run at different rates. A clock holds one known
 * pair, a start timecode with a fraction and its frame, and timecodeAt counts from there in
 * integers, so no rounding error builds up over a long run. The fitting functions go the other
 * way: each observed pair is carried to frame 1 as a candidate start, and the candidate whose
 * clock disagrees with the fewest pairs wins.
 */
#include <Kw/timecodeclock>

#include <cmath>
#include <set>

namespace {

const double kLargestScaledRate = 1 << 30;
// Keeps trunc(fraction * F) and (frame - startFrame) * T well inside 64 bits.
const float kLargestFraction = 2147483648.0f;
const int kLargestPackedRate = 157;
const double kSmallestInt = -2147483648.0;
const double kLargestInt = 2147483647.0;

// floor(1001 * rate + 0.5), the product in single precision. False for a
// rate that would stop the clock (below 1) or overflow its arithmetic.
bool scaledRate(float rate, long long* scaled)
{
    // Rates near n/1.001 become exact ratios: 29.97 gives 30000 and 24 gives 24024, both over
    // 1001. A not-a-number rate fails the test below.
    double rounded = std::floor(static_cast<double>(1001.0f * rate) + 0.5);
    if (!(rounded >= 1 && rounded <= kLargestScaledRate))
        return false;
    *scaled = static_cast<long long>(rounded);
    return true;
}

// floor(rate + 0.5), the integer rate of a timecode; false unless a packed
// timecode can carry it.
bool integerRate(float rate, int* rounded)
{
    double r = std::floor(static_cast<double>(rate) + 0.5);
    if (!(r >= 1 && r <= kLargestPackedRate))
        return false;
    *rounded = static_cast<int>(r);
    return true;
}

bool clockCanRun(float timecodeRate, float frameRate)
{
    long long scaled;
    return scaledRate(timecodeRate, &scaled) && scaledRate(frameRate, &scaled);
}

// Frames in a day at a packed timecode's own rate; 0 without a rate.
long long framesPerDay(int packed)
{
    int rate = KwPackedTimecodeRate(&packed);
    return rate > 0 ? static_cast<long long>(rate) * 86400 : 0;
}

// 0.123 becomes 0.13, and 0.995 becomes 1.0, which timecodeAt later carries into a whole frame.
float raisedToHundredth(float fraction) { return std::ceil(100.0f * fraction) / 100.0f; }

int withoutRate(int packed)
{
    KwSetPackedTimecodeRate(&packed, 0);
    return packed;
}

}  // namespace

bool operator<(const KwFractionalTimecode& a, const KwFractionalTimecode& b)
{
    if (a.packed != b.packed)
        return a.packed < b.packed;
    return a.fraction < b.fraction;
}

bool operator==(const KwFractionalTimecode& a, const KwFractionalTimecode& b)
{
    return !(a < b) && !(b < a);
}

KwTimecodeClock::KwTimecodeClock(const KwFractionalTimecode& start, int startFrame,
                                 float timecodeRate, float frameRate)
    : timecodeRate(timecodeRate), frameRate(frameRate), start(start), startFrame(startFrame)
{
}

KwFractionalTimecode KwTimecodeClock::timecodeAt(int frame) const
{
    long long t, f;
    if (!scaledRate(timecodeRate, &t) || !scaledRate(frameRate, &f) ||
        !(std::fabs(start.fraction) < kLargestFraction))
        return start;
    // Timecode frames since the start, counted in parts of 1/f. With 24 against 30, t is 24024 and
    // f is 30030; three frames on, n = 72072 gives q = 2 and r = 12012, a fraction of 0.4.
    long long n = (static_cast<long long>(frame) - startFrame) * t +
                  static_cast<long long>(std::trunc(static_cast<double>(start.fraction) * f));
    long long q = n / f;
    long long r = n % f;
    // Division truncates toward zero, so before the start it has to be turned into a floor: n =
    // -24024 gives q = -1 and r = 6006, which is 0.2 past the frame before.
    if (r < 0) {
        r += f;
        --q;
    }
    // Whole days change nothing, and what is left fits an int.
    if (long long day = framesPerDay(start.packed))
        q %= day;
    KwFractionalTimecode result;
    result.packed = KwAddFramesToTimecode(&start.packed, static_cast<int>(q));
    result.fraction = static_cast<float>(static_cast<double>(r) / f);
    return result;
}

void KwInterpolateTimecode(unsigned* outPacked, float* outFraction, const int* a,
                           const unsigned* b, float fractionA, float fractionB, float weight)
{
    bool nextFrame = static_cast<unsigned>(*a) != *b;
    // A differing b is taken as the frame right after a, so its fraction counts one more.
    // Fractions 0.8 and 0.4 at weight 0.5 give 0.4 + 0.7 = 1.1, which is b with 0.1.
    float fb = nextFrame ? fractionB + 1 : fractionB;
    float e = (1 - weight) * fractionA + weight * fb;
    if (e >= 1) {
        *outPacked = *b;
        *outFraction = e - 1;
    } else {
        *outPacked = static_cast<unsigned>(*a);
        *outFraction = e;
    }
}

int KwTimecodeAtPosition(const char* startText, bool dropFrame, int startPosition, int position,
                         float* fractionOut, float timecodeRate, float positionRate)
{
    KwTimecode tc = {};
    KwParseTimecode(startText, &tc, false);
    int rate;
    float fraction = 0;
    if (integerRate(timecodeRate, &rate) && positionRate > 0 && std::isfinite(positionRate)) {
        float steps = static_cast<float>(static_cast<long long>(position) - startPosition);
        float elapsed = steps * (timecodeRate / positionRate);
        // Rounding down keeps the fraction from going negative before the start: -0.25 gives -1
        // and 0.75.
        double whole = std::floor(elapsed);
        double count = whole + tc.toFrames(rate, dropFrame);
        // A far position or a tiny positionRate leaves the start as it is.
        if (count >= kSmallestInt && count <= kLargestInt) {
            tc.setFromFrames(static_cast<int>(count), rate, dropFrame);
            fraction = static_cast<float>(elapsed - whole);
        }
    }
    if (fractionOut)
        *fractionOut = fraction;
    unsigned packed;
    tc.pack(&packed);
    return static_cast<int>(packed);
}

int KwCountTimecodeMismatches(const KwArray<KwTimecodeFramePair>& pairs,
                              const KwTimecodeClock& clock)
{
    int mismatches = 0;
    for (int i = 0; i < pairs.size(); ++i) {
        // Fractions and rates are left out: a pair matches when the four parts agree.
        if (withoutRate(clock.timecodeAt(pairs[i].frame).packed) != withoutRate(pairs[i].packed))
            ++mismatches;
    }
    return mismatches;
}

KwDArray<KwFractionalTimecode> KwTimecodeStartCandidates(const KwArray<KwTimecodeFramePair>& pairs,
                                                         float timecodeRate, float frameRate)
{
    KwDArray<KwFractionalTimecode> candidates;
    int rate;
    if (!integerRate(timecodeRate, &rate) || !clockCanRun(timecodeRate, frameRate))
        return candidates;
    // The set drops equal starts and yields the rest in ascending order.
    std::set<KwFractionalTimecode> starts;
    for (int i = 0; i < pairs.size(); ++i) {
        KwFractionalTimecode observed = {pairs[i].packed, 0.0f};
        // The observed rate is replaced, because timecodeAt rolls frames over at the packed rate,
        // and with a rate of 0 the packed value would stay put.
        KwSetPackedTimecodeRate(&observed.packed, rate);
        KwTimecodeClock clock(observed, pairs[i].frame, timecodeRate, frameRate);
        KwFractionalTimecode start = clock.timecodeAt(1);
        start.fraction = raisedToHundredth(start.fraction);
        starts.insert(start);
    }
    for (const KwFractionalTimecode& start : starts)
        candidates.append(start);
    return candidates;
}

KwFractionalTimecode KwBestTimecodeStart(const KwArray<KwTimecodeFramePair>& pairs,
                                         float timecodeRate, float frameRate)
{
    KwDArray<KwFractionalTimecode> candidates =
        KwTimecodeStartCandidates(pairs, timecodeRate, frameRate);
    KwFractionalTimecode best = {0, 0.0f};
    int fewest = -1;
    for (int i = 0; i < candidates.size(); ++i) {
        const KwFractionalTimecode& candidate = candidates[i];
        // Candidates are timecodes for frame 1, so the clock has to start there.
        KwTimecodeClock clock(candidate, 1, timecodeRate, frameRate);
        int mismatches = KwCountTimecodeMismatches(pairs, clock);
        // On a tie the later start wins; a negative count marks that nothing has been tried yet.
        // Without candidates the zero start is returned.
        if (fewest < 0 || mismatches < fewest || (mismatches == fewest && best < candidate)) {
            best = candidate;
            fewest = mismatches;
        }
    }
    return best;
}
