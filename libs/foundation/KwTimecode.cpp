/*
 * Converts timecodes between hour, minute, second and frame fields, frame counts, seconds, text
 * and a single packed integer. The functions on packed values unpack into a KwTimecode, work on
 * its fields and pack again where a new value is needed. Parsing moves a cursor through the text,
 * each helper taking up where the one before stopped, and the first failure ends it. Parts are
 * numbered 1 to 4 from hour to frame, with one set of limits for parsing and validation.
 */
#include <Kw/timecode>

#include <Kw/messages>

#include <cctype>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace {

// Drop-frame counts at 30 frames a second: a minute that skips two numbers holds 1800 - 2 = 1798
// frames, and ten minutes hold 18000 - 9 * 2 = 17982.
const int kDropFramesPerTenMinutes = 17982;
const int kDropFramesPerMinute = 1798;
const int kFramesPerMinute = 1800;
const int kFramesPerTenMinutes = 18000;
// The packed form has room for rates 0 to 157, as the rate is the remainder of a division by 158.
const int kMaxRate = 157;
const double kHalfDay = 43200.0;

// Returns a reference into tc, so a part can be written by number; a number outside 1-4 aborts in
// KwTimecodePartIndex.
int& partField(KwTimecode& tc, int part) {
    int* fields[] = {&tc.hours, &tc.minutes, &tc.seconds, &tc.frames};
    return *fields[KwTimecodePartIndex(part)];
}

int partValue(const KwTimecode& tc, int part) {
    const int values[] = {tc.hours, tc.minutes, tc.seconds, tc.frames};
    return values[KwTimecodePartIndex(part)];
}

[[noreturn]] void invalidPart() {
    std::cerr << "Invalid timecode part.\n";
    std::abort();
}

void reportError(bool report, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

void reportError(bool report, const char* fmt, ...) {
    if (!report) return;
    va_list args;
    va_start(args, fmt);
    KwAddGlobalErrorStr(KwVFormat(fmt, args));
    va_end(args);
}

// A value beyond the int range is kept at the nearest int for the caller to see.
int clampToInt(long value) {
    if (value > 0x7fffffffL) return 0x7fffffff;
    if (value < -0x7fffffffL - 1) return -0x7fffffff - 1;
    return static_cast<int>(value);
}

// The text after the first '/' as a rate of 1-157; 0 after a reported error.
int parseRate(const char* rateText, bool report) {
    if (*rateText == '\0') {
        reportError(report, "No value given for timecode frame rate.");
        return 0;
    }
    long value = 0;
    if (!KwStr(rateText).parseLong(&value) || value <= 0) {
        reportError(report, "Invalid value \"%s\" given for timecode frame rate.", rateText);
        return 0;
    }
    if (value > kMaxRate) {
        reportError(report, "The timecode frame rate cannot be greater than %d.", kMaxRate);
        return 0;
    }
    return static_cast<int>(value);
}

// Reads one part at *cursor (up to end) into tc; false after a reported error.
bool parsePart(const char*& cursor, const char* end, int part, int rate, KwTimecode* tc,
               bool report) {
    const char* name = KwTimecodePartName(part);
    if (cursor == end) {
        reportError(report, "No value given for %s.", name);
        return false;
    }
    // strtol would skip leading blanks by itself, so they are refused before it runs.
    if (std::isspace(static_cast<unsigned char>(*cursor))) {
        reportError(report, "Invalid character ' ' in timecode.");
        return false;
    }
    char* after = nullptr;
    long value = std::strtol(cursor, &after, 10);
    if (after == cursor) {
        const char* colon = std::strchr(cursor, ':');
        const char* cut = colon && colon < end ? colon : end;
        KwStr rest(cursor, static_cast<int>(cut - cursor));
        if (rest.length() == 0) {
            reportError(report, "No value given for %s.", name);
        } else {
            reportError(report, "Invalid value (%s) for %s.", rest.cStr(), name);
        }
        return false;
    }
    cursor = after;
    // Stored before the range check, so the caller finds the rejected value in tc after a failure.
    partField(*tc, part) = clampToInt(value);
    int limit = KwTimecodePartLimit(part, rate);
    if (value < 0 || value > limit) {
        reportError(report, "Invalid value (%ld) for %s.  Valid range of value is 0-%d.", value,
                    name, limit);
        return false;
    }
    return true;
}

// The separator after the hour, minute or second, when text is left.
bool parseSeparator(const char*& cursor, const char* end, int part, bool* dropFrame, bool report) {
    // Running out of text is no error yet; the next parsePart reports the missing part by name.
    if (cursor == end) return true;
    char c = *cursor;
    if (c == ':' || (c == ';' && part == 3)) {
        if (c == ';') *dropFrame = true;
        ++cursor;
        return true;
    }
    reportError(report, "Expecting separator character '%c' after %s.", c, KwTimecodePartName(part));
    return false;
}

bool parseFraction(const char*& cursor, const char* end, float* fraction, bool report) {
    if (cursor == end || *cursor != '.') return true;
    KwStr rest(cursor, static_cast<int>(end - cursor));
    double value = 0;
    // The leading "0" turns ".5" into "0.5" before the parse; a value too large for a float is
    // refused as well.
    bool ok = (KwStr("0") + rest).parseDouble(&value, false) && std::isfinite(static_cast<float>(value));
    if (!ok) {
        reportError(report, "Invalid value \"%s\" for timecode fraction.", rest.cStr());
        return false;
    }
    *fraction = static_cast<float>(value);
    cursor = end;
    return true;
}

}  // namespace

// Wraps by one day at most, so a count from minus one day to just under two days lands inside the
// day. At 24 frames a second, -1 becomes 2073599, which is 23:59:59:23. A rate of 0 or less clears
// the parts and the rate, since the divisions need a positive one.
void KwTimecode::setFromFrames(int count, int frameRate, bool dropFrame) {
    if (frameRate <= 0) {
        hours = minutes = seconds = frames = rate = 0;
        return;
    }
    long long day = static_cast<long long>(frameRate) * 86400;
    long long d = count;
    if (d < 0) {
        d += day;
    } else if (d >= day) {
        d -= day;
    }
    if (dropFrame) {
        // Puts the skipped numbers back: 18 for each full ten minutes and 2 for each further
        // minute begun. At 30, count 1799 adds nothing and stays 00:00:59;29, while 1800 gives
        // (1800 - 2) / 1798 = 1, so 1802, which reads 00:01:00;02. Remainders 0 and 1 go negative,
        // and division toward zero makes them 0.
        d += 18 * (d / kDropFramesPerTenMinutes) +
             2 * ((d % kDropFramesPerTenMinutes - 2) / kDropFramesPerMinute);
    }
    rate = frameRate;
    frames = static_cast<int>(d % frameRate);
    long long s = d / frameRate;
    hours = static_cast<int>(s / 3600);
    minutes = static_cast<int>((s % 3600) / 60);
    seconds = static_cast<int>(s % 60);
}

void KwTimecode::setFromSeconds(int frameRate, double secs) {
    setFromFrames(static_cast<int>(std::floor(frameRate * secs)), frameRate, false);
}

int KwTimecode::toFrames(int frameRate, bool dropFrame) const {
    long long n = ((static_cast<long long>(hours) * 60 + minutes) * 60 + seconds) * frameRate + frames;
    // Takes off two numbers per minute except each tenth, the reverse of setFromFrames: 1802 gives
    // 1802 - 2 = 1800, and 18000 gives 18000 - 20 + 2 = 17982.
    if (dropFrame) n = n - 2 * (n / kFramesPerMinute) + 2 * (n / kFramesPerTenMinutes);
    return static_cast<int>(n);
}

double KwTimecode::toSeconds(int frameRate) const {
    double whole = hours * 3600.0 + minutes * 60.0 + seconds;
    // Without a positive rate the frames are left out rather than divided by zero.
    return frameRate > 0 ? whole + static_cast<double>(frames) / frameRate : whole;
}

// A field that overflows is reset and passes one on to the next, so the last frame of 23:59:59
// leads to 00:00:00:00. The stored rate is neither read nor changed.
void KwTimecode::increment(int frameRate) {
    if (++frames < frameRate) return;
    frames = 0;
    if (++seconds <= 59) return;
    seconds = 0;
    if (++minutes <= 59) return;
    minutes = 0;
    if (++hours > 23) hours = 0;
}

void KwTimecode::decrement(int frameRate) {
    if (--frames >= 0) return;
    frames = frameRate - 1;
    if (--seconds >= 0) return;
    seconds = 59;
    if (--minutes >= 0) return;
    minutes = 59;
    if (--hours < 0) hours = 23;
}

void KwTimecode::pack(unsigned* packed) const {
    *packed = static_cast<unsigned>(KwPackTimecode(hours, minutes, seconds, frames, rate));
}

// A mixed-radix number: 157 frames to a second, 9420 = 60 * 157 to a minute, 565200 = 60 * 9420 to
// an hour, then times 158 with the rate as the lowest digit. 01:00:00:00 at 24 packs to 565200 *
// 158 + 24 = 89301624. The largest value in range, 23:59:59:156 at 157, is 2143238399 and still
// fits an int.
int KwPackTimecode(int hours, int minutes, int seconds, int frames, int rate) {
    long long t = static_cast<long long>(hours) * 565200 + static_cast<long long>(minutes) * 9420 +
                  static_cast<long long>(seconds) * 157 + frames;
    return static_cast<int>(t * 158 + rate);
}

void KwUnpackTimecode(const int* packed, KwTimecode* out) {
    int p = *packed;
    out->rate = p % 158;
    int t = p / 158;
    out->hours = t / 565200;
    int r = t - out->hours * 565200;
    out->minutes = r / 9420;
    out->seconds = (r - out->minutes * 9420) / 157;
    // r still includes the minutes, but 9420 is a multiple of 157, so the remainder is the frame
    // alone.
    out->frames = r % 157;
}

int KwPackedTimecodeRate(const int* packed) { return *packed % 158; }

// Changes the rate alone; the frame number is not rescaled to it.
void KwSetPackedTimecodeRate(int* packed, int rate) {
    KwTimecode tc;
    KwUnpackTimecode(packed, &tc);
    *packed = KwPackTimecode(tc.hours, tc.minutes, tc.seconds, tc.frames, rate);
}

int KwAddFramesToTimecode(const int* packed, int frames) {
    KwTimecode tc;
    KwUnpackTimecode(packed, &tc);
    // Without a rate there is no telling when frames roll over, so the value comes back unchanged.
    if (tc.rate <= 0) return *packed;
    long long count = static_cast<long long>(tc.toFrames(tc.rate, false)) + frames;
    tc.setFromFrames(static_cast<int>(count), tc.rate, false);
    return KwPackTimecode(tc.hours, tc.minutes, tc.seconds, tc.frames, tc.rate);
}

// The first differing part from the hour down decides; the rates are ignored, so equal parts at 24
// and 30 compare as 0.
int KwCompareTimecodes(int a, int b) {
    KwTimecode ta, tb;
    KwUnpackTimecode(&a, &ta);
    KwUnpackTimecode(&b, &tb);
    for (int part = 1; part <= 4; ++part) {
        int x = partValue(ta, part), y = partValue(tb, part);
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

namespace {

// Takes the shorter way round midnight: 23:59:59 minus 00:00:01 is 86398 seconds and becomes -2.
// Exactly half a day keeps its sign.
double foldIntoHalfDay(double x) {
    if (x > kHalfDay) return x - 2 * kHalfDay;
    if (x < -kHalfDay) return x + 2 * kHalfDay;
    return x;
}

}  // namespace

double KwTimecodeDifference(const int* a, const int* b, int rate) {
    KwTimecode ta, tb;
    KwUnpackTimecode(a, &ta);
    KwUnpackTimecode(b, &tb);
    return foldIntoHalfDay(ta.toSeconds(rate) - tb.toSeconds(rate));
}

double KwTimecodeDifference(const int* a, const int* b) {
    KwTimecode ta, tb;
    KwUnpackTimecode(a, &ta);
    KwUnpackTimecode(b, &tb);
    return foldIntoHalfDay(ta.toSeconds(ta.rate) - tb.toSeconds(tb.rate));
}

int KwTimecodePartIndex(int part) {
    if (part < 1 || part > 4) std::abort();
    return part - 1;
}

int KwTimecodePartAt(int index) {
    if (index < 0 || index > 3) std::abort();
    return index + 1;
}

int KwTimecodePartLimit(int part, int rate) {
    switch (part) {
    case 0: invalidPart();
    case 1: return 23;
    case 2: return 59;
    case 3: return 59;
    // Without a rate the frame may be as large as the packed form can hold.
    case 4: return rate == 0 ? 156 : rate - 1;
    default: return 0;
    }
}

const char* KwTimecodePartName(int part) {
    static const char* const names[] = {"hour", "minute", "second", "frame"};
    if (part == 0) invalidPart();
    return part >= 1 && part <= 4 ? names[part - 1] : "";
}

bool KwTimecodePartValid(const KwTimecode& tc, int part) {
    int value = partValue(tc, part);
    return value >= 0 && value <= KwTimecodePartLimit(part, tc.rate);
}

bool KwTimecodeValid(const KwTimecode& tc) {
    for (int part = 1; part <= 4; ++part) {
        if (!KwTimecodePartValid(tc, part)) return false;
    }
    return true;
}

// Works from the frame up to the hour, passing on a carry of at most 1 and dropping the one out of
// the hour. At 24, 23:59:59:24 becomes 00:00:00:00. Each part, carry included, must therefore be
// less than twice its range, and negative parts are not borrowed for.
void KwNormalizeTimecode(KwTimecode& tc, int rate) {
    const int limits[] = {23, 59, 59, rate - 1};
    int carry = 0;
    for (int part = 4; part >= 1; --part) {
        int& field = partField(tc, part);
        int limit = limits[part - 1];
        int v = field + carry;
        carry = v > limit ? 1 : 0;
        if (carry) v -= limit + 1;
        field = v;
    }
}

KwStr KwFormatTimecode(const KwTimecode& tc, bool dropFrame, bool showRate, float fraction) {
    KwStr text;
    text.format("%02d:%02d:%02d%c%02d", tc.hours, tc.minutes, tc.seconds, dropFrame ? ';' : ':',
                tc.frames);
    // A fraction of -1 stands for none. Otherwise the digits from the point on are added: 0.25
    // prints as "0.2500" and appends ".2500".
    if (!(fraction == -1.0f)) {
        char digits[64];
        std::snprintf(digits, sizeof digits, "%.4f", static_cast<double>(fraction));
        // Not-a-number and the infinities print without a point: no fraction.
        if (const char* point = std::strchr(digits, '.')) text.append(point);
    }
    if (showRate && tc.rate > 0) text.appendFormat("/%d", tc.rate);
    return text;
}

KwStr KwFormatTimecode(const KwTimecode& tc, bool showRate) {
    return KwFormatTimecode(tc, false, showRate, -1.0f);
}

KwStr KwFormatPackedTimecode(const int* packed, bool dropFrame, bool showRate, float fraction) {
    KwTimecode tc;
    KwUnpackTimecode(packed, &tc);
    return KwFormatTimecode(tc, dropFrame, showRate, fraction);
}

KwStr KwFormatPackedTimecode(const int* packed, bool showRate) {
    return KwFormatPackedTimecode(packed, false, showRate, -1.0f);
}

bool KwParseTimecode(const char* text, KwTimecode* tc, float* fraction, bool* dropFrame,
                     bool reportErrors) {
    *fraction = -1.0f;
    *dropFrame = false;
    // The rate comes last in the text but is read first, because the limit of the frame part
    // depends on it. All four parts are required, so "01:00" fails at the second. After a failure
    // the parts already read stay in tc, while tc->rate is set only on success, to 0 when the text
    // has no rate.
    int rate = 0;
    const char* end = text + std::strlen(text);
    if (const char* slash = std::strchr(text, '/')) {
        rate = parseRate(slash + 1, reportErrors);
        if (rate == 0) return false;
        end = slash;
    }
    const char* cursor = text;
    for (int part = 1; part <= 4; ++part) {
        if (!parsePart(cursor, end, part, rate, tc, reportErrors)) return false;
        if (part < 4 && !parseSeparator(cursor, end, part, dropFrame, reportErrors)) return false;
    }
    if (!parseFraction(cursor, end, fraction, reportErrors)) return false;
    if (cursor != end) {
        KwStr rest(cursor, static_cast<int>(end - cursor));
        reportError(reportErrors, "Unexpected extra characters \"%s\" in timecode.", rest.cStr());
        return false;
    }
    tc->rate = rate;
    return true;
}

bool KwParseTimecode(const char* text, KwTimecode* tc, bool reportErrors) {
    float fraction;
    bool dropFrame;
    return KwParseTimecode(text, tc, &fraction, &dropFrame, reportErrors);
}

bool KwParsePackedTimecode(const char* text, unsigned* packed, float* fraction, bool* dropFrame,
                           bool reportErrors) {
    // packed is written only on success, but fraction and dropFrame are reset either way.
    KwTimecode tc = {};
    if (!KwParseTimecode(text, &tc, fraction, dropFrame, reportErrors)) return false;
    tc.pack(packed);
    return true;
}

bool KwParsePackedTimecode(const char* text, unsigned* packed, bool reportErrors) {
    float fraction;
    bool dropFrame;
    return KwParsePackedTimecode(text, packed, &fraction, &dropFrame, reportErrors);
}
