// Timecode arithmetic, packing, the text form and its parser.
#include "toolkit/timecode/KtTimecode.h"

#include "toolkit/messages/ktMessages.h"
#include "toolkit/strings/ktCharClass.h"
#include "toolkit/strings/ktNumberScan.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// The rate is the lowest digit of a packed code, in base 158, which holds 0 to 157; 0 stands for
// no rate.
constexpr int kMaxRate = 157;
// This equals the frame base in ktPackTimecode and ktUnpackTimecode, where a larger frame would
// run into the seconds.
constexpr int kFramesWithoutRate = 157;  // frames 0-156 when no rate is given

// The frame maximum at a rate; without a rate every frame number that packs.
int frameMax(int rate) {
    return rate > 0 ? rate - 1 : kFramesWithoutRate - 1;
}

// The drop-frame count of a nominal frame count: two frame numbers are
// skipped every minute (1800 nominal frames) except every tenth (18000).
long long nominalToDropFrame(long long n) {
    // Nominal 1802, which is 00:01:00;02, becomes 1800, and a full ten minutes of 18000 becomes
    // 18000 + 2 - 20 = 17982.
    return n + 2 * (n / 18000) - 2 * (n / 1800);
}

// The nominal frame count of a drop-frame count: a ten-minute block holds
// 17982 counted frames, each of its minutes after the first 1798.
long long dropFrameToNominal(long long n) {
    const long long inBlock = n % 17982;
    // The first minute of a block has 1800 counted frames, two more than the others, so 2 is taken
    // off before dividing: count 1799 stays 1799, while 1800 falls into minute 1 and becomes 1802.
    const long long minutesInBlock = inBlock < 2 ? 0 : (inBlock - 2) / 1798;
    return n + 18 * (n / 17982) + 2 * minutesInBlock;
}

// n brought into [0, day).
long long wrapToDay(long long n, long long day) {
    n %= day;
    // The remainder has the sign of n, so -1 stays -1 and becomes the last frame of the day.
    return n < 0 ? n + day : n;
}

// A frame count given as a double, made whole and brought into [0, day)
// before it is narrowed, so no value overflows an int; NaN counts as 0.
int wrapFramesToDay(double frames, long long day) {
    if (!std::isfinite(frames)) return 0;
    // floor goes down for negative values too, so -0.5 becomes -1 and ends up as the last frame of
    // the day. fmod keeps the sign, hence the correction below. The longest day at a rate that
    // packs, 157 * 86400 = 13564800 frames, fits an int.
    double wrapped = std::fmod(std::floor(frames), static_cast<double>(day));
    if (wrapped < 0) wrapped += static_cast<double>(day);
    return static_cast<int>(wrapped);
}

int compareInts(int a, int b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

}  // namespace

// --- KtTimecode ----------------------------------------------------------

double KtTimecode::seconds(int rate) const {
    // The rate comes from the argument, not from the rate field. Without a positive one the frame
    // is left out.
    double whole = hour * 3600.0 + minute * 60.0 + second;
    if (rate > 0) whole += static_cast<double>(frame) / rate;
    return whole;
}

int KtTimecode::frameCount(int rate, bool dropFrame) const {
    // The sum is built in long long so that it does not overflow on the way; the count of a valid
    // time fits an int at every rate that packs.
    long long n = ((static_cast<long long>(hour) * 60 + minute) * 60 + second) * rate + frame;
    if (dropFrame) n = nominalToDropFrame(n);
    return static_cast<int>(n);
}

void KtTimecode::setFrameCount(int frames, int newRate, bool dropFrame) {
    rate = newRate;
    // Without a rate frames cannot be turned into seconds, so the time is cleared, while the rate
    // field keeps newRate as given.
    if (newRate <= 0) {
        hour = minute = second = frame = 0;
        return;
    }
    const long long nominalDay = static_cast<long long>(newRate) * 86400;
    // A drop-frame day counts fewer frames than the nominal one; wrapping by
    // the nominal length would let the last frames of a day reach hour 24.
    const long long day = dropFrame ? nominalToDropFrame(nominalDay) : nominalDay;
    // At 30 drop-frame a day has 2589408 counted frames. Count 2589407 becomes nominal 2591999 and
    // is split into 23:59:59;29; 2589408 wraps to 0, and -1 to that same last frame.
    long long n = wrapToDay(frames, day);
    if (dropFrame) {
        // The scheme counts in units of 30 frames a second; at lower rates
        // its nominal count can pass a day, which wraps as well.
        n = wrapToDay(dropFrameToNominal(n), nominalDay);
    }
    frame = static_cast<int>(n % newRate);
    const long long q = n / newRate;
    hour = static_cast<int>(q / 3600);
    minute = static_cast<int>((q % 3600) / 60);
    second = static_cast<int>(q % 60);
}

void KtTimecode::setSeconds(int newRate, double secondsSinceMidnight) {
    if (newRate <= 0) {
        setFrameCount(0, newRate, false);
        return;
    }
    const long long day = static_cast<long long>(newRate) * 86400;
    // A part of a frame is cut downwards: 1.5 seconds at rate 25 are 37.5 frames, so 37, which is
    // 00:00:01:12. Times outside the day, negative ones included, wrap.
    setFrameCount(wrapFramesToDay(newRate * secondsSinceMidnight, day), newRate, false);
}

void KtTimecode::increment(int stepRate) {
    // The limit comes from stepRate; the rate field is neither read nor changed. Numbers are
    // stepped nominally, with no drop-frame skip: 23:59:59:24 at rate 25 runs through all the
    // resets below to 00:00:00:00.
    if (frame + 1 <= frameMax(stepRate)) {
        ++frame;
        return;
    }
    frame = 0;
    if (second + 1 <= 59) {
        ++second;
        return;
    }
    second = 0;
    if (minute + 1 <= 59) {
        ++minute;
        return;
    }
    minute = 0;
    hour = hour >= 23 ? 0 : hour + 1;
}

void KtTimecode::decrement(int stepRate) {
    if (frame - 1 >= 0) {
        --frame;
        return;
    }
    // Borrowing restarts at the frame maximum of stepRate: 00:00:00:00 goes back to 23:59:59:24 at
    // rate 25, and to frame 156 without a rate.
    frame = frameMax(stepRate);
    if (second - 1 >= 0) {
        --second;
        return;
    }
    second = 59;
    if (minute - 1 >= 0) {
        --minute;
        return;
    }
    minute = 59;
    hour = hour <= 0 ? 23 : hour - 1;
}

void KtTimecode::carry(int carryRate) {
    int* fields[] = {&frame, &second, &minute, &hour};
    const int maxima[] = {frameMax(carryRate), 59, 59, 23};
    int carried = 0;
    for (int i = 0; i < 4; ++i) {
        int sum = *fields[i] + carried;
        carried = 0;
        // At most one unit is carried from each field, which is enough for the sum of two valid
        // timecodes: at rate 25, 24 + 24 frames give frame 23 and one second. Negative fields are
        // not raised into range, and a carry out of the hour is dropped, which wraps at midnight.
        if (sum > maxima[i]) {
            sum -= maxima[i] + 1;
            carried = 1;
        }
        *fields[i] = sum;
    }
}

bool KtTimecode::isPartValid(KtTimecodePart part) const {
    // The order has to match ktTimecodePartIndex, which gives the subscript. The frame limit
    // follows the rate field, so a change of rate can make a frame invalid.
    const int fields[] = {hour, minute, second, frame};
    const int maximum = ktTimecodePartMax(part, rate);
    const int value = fields[ktTimecodePartIndex(part)];
    return value >= 0 && value <= maximum;
}

bool KtTimecode::isValid() const {
    return isPartValid(ktTimecodePartHour) && isPartValid(ktTimecodePartMinute) &&
           isPartValid(ktTimecodePartSecond) && isPartValid(ktTimecodePartFrame);
}

void KtTimecode::pack(KtPackedTimecode* out) const {
    *out = ktPackTimecode(hour, minute, second, frame, rate);
}

bool KtFractionalTimecode::operator<(const KtFractionalTimecode& other) const {
    // Codes are compared signed, as ktUnpackTimecode reads them. The rate is the lowest digit, so
    // equal times of different rates are still ordered by rate here, unlike in ktCompareTimecodes.
    const auto mine = static_cast<std::int32_t>(code);
    const auto theirs = static_cast<std::int32_t>(other.code);
    if (mine != theirs) return mine < theirs;
    return fraction < other.fraction;
}

// --- Packing -------------------------------------------------------------

KtPackedTimecode ktPackTimecode(int hour, int minute, int second, int frame, int rate) {
    // Unsigned, so values beyond the valid ranges wrap instead of overflowing.
    const auto u = [](int v) { return static_cast<std::uint32_t>(v); };
    // Each factor is the size of the units below it: 157 frames a second, 60 * 157 = 9420 a
    // minute, 60 * 9420 = 565200 an hour, and 158 rates. 01:00:00:00 at rate 25 packs to 89301625.
    // The largest valid code, 23:59:59:156 at rate 157, is 2143238399 and still fits a signed
    // 32-bit integer, so valid codes sort by time.
    return (u(hour) * 565200u + u(minute) * 9420u + u(second) * 157u + u(frame)) * 158u + u(rate);
}

void ktUnpackTimecode(KtPackedTimecode code, KtTimecode* out) {
    // A code with the top bit set reads as negative here, and since division truncates towards
    // zero its parts come out zero or negative.
    const auto value = static_cast<std::int32_t>(code);
    out->rate = value % 158;
    const std::int32_t q = value / 158;
    out->hour = q / 565200;
    const std::int32_t r = q % 565200;
    out->minute = r / 9420;
    out->second = (r % 9420) / 157;
    out->frame = (r % 9420) % 157;
}

int ktTimecodeRate(KtPackedTimecode code) {
    return static_cast<std::int32_t>(code) % 158;
}

void ktSetTimecodeRate(KtPackedTimecode* code, int rate) {
    const auto value = static_cast<std::int32_t>(*code);
    // Taking the old rate off leaves a multiple of 158, so the new one replaces the lowest digit
    // and the time stays. rate has to be 0 to 157, as 158 would read back as the next frame
    // without a rate.
    const long long withoutRate = static_cast<long long>(value) - value % 158;
    *code = static_cast<KtPackedTimecode>(withoutRate + rate);
}

// --- Parts ---------------------------------------------------------------

int ktTimecodePartIndex(KtTimecodePart part) {
    if (part < ktTimecodePartHour || part > ktTimecodePartFrame) std::abort();
    // Indexes 0 to 3 stand for hour, minute, second and frame; the field arrays in isPartValid and
    // parseTimecodeText are laid out in this order and have to change with it.
    return part - 1;
}

KtTimecodePart ktTimecodePartFromIndex(int index) {
    if (index < 0 || index > 3) std::abort();
    return static_cast<KtTimecodePart>(index + 1);
}

namespace {

[[noreturn]] void invalidTimecodePart() {
    std::fputs("Invalid timecode part.\n", stderr);
    std::abort();
}

}  // namespace

int ktTimecodePartMax(KtTimecodePart part, int rate) {
    switch (part) {
    case ktTimecodePartHour: return 23;
    case ktTimecodePartMinute: return 59;
    case ktTimecodePartSecond: return 59;
    case ktTimecodePartFrame: return frameMax(rate);
    }
    if (part <= 0) invalidTimecodePart();
    return 0;
}

const char* ktTimecodePartName(KtTimecodePart part) {
    // One buffer serves all calls, so a name lasts only until the next call; a caller that keeps
    // it needs a copy, as parseTimecodeText makes.
    static char name[8] = "";
    switch (part) {
    case ktTimecodePartHour: std::strcpy(name, "hour"); break;
    case ktTimecodePartMinute: std::strcpy(name, "minute"); break;
    case ktTimecodePartSecond: std::strcpy(name, "second"); break;
    case ktTimecodePartFrame: std::strcpy(name, "frame"); break;
    default:
        if (part <= 0) invalidTimecodePart();
        break;
    }
    return name;
}

// --- Text ----------------------------------------------------------------

KtStr ktFormatTimecode(const KtTimecode& timecode, bool dropFrame, bool withRate, float fraction) {
    char text[96];
    int length = std::snprintf(text, sizeof text, "%02d:%02d:%02d%c%02d", timecode.hour, timecode.minute,
                               timecode.second, dropFrame ? ';' : ':', timecode.frame);
    KtStr result(text);
    // -1 is the mark for no fraction, the same value parseTimecodeText stores when the text has
    // none. A fraction of 0.25 appends ".2500".
    if (!(fraction == -1.0f)) {
        // "%.4f" in the classic form whatever the process locale; only the
        // part from the point on is shown, and a non-finite value has none.
        char digits[64];
        // to_chars writes no terminator, so one byte is held back for it. The largest float has 39
        // digits before the point, which with sign, point and four decimals fits the buffer.
        auto [end, error] = std::to_chars(digits, digits + sizeof digits - 1, static_cast<double>(fraction),
                                          std::chars_format::fixed, 4);
        if (error == std::errc()) {
            *end = '\0';
            if (const char* point = std::strchr(digits, '.')) result.append(point);
        }
    }
    // The rate goes last, after the fraction, as in 01:02:03:04.2500/25, which is the order
    // parseTimecodeText takes apart.
    if (withRate && timecode.rate > 0) {
        length = std::snprintf(text, sizeof text, "/%d", timecode.rate);
        if (length > 0) result.append(text);
    }
    return result;
}

KtStr ktFormatTimecode(const KtPackedTimecode& code, bool dropFrame, bool withRate, float fraction) {
    KtTimecode timecode;
    ktUnpackTimecode(code, &timecode);
    return ktFormatTimecode(timecode, dropFrame, withRate, fraction);
}

KtStr ktFormatTimecode(const KtTimecode& timecode, bool withRate) {
    return ktFormatTimecode(timecode, false, withRate, -1.0f);
}

KtStr ktFormatTimecode(const KtPackedTimecode& code, bool withRate) {
    return ktFormatTimecode(code, false, withRate, -1.0f);
}

namespace {

// Reads a decimal integer from the front of text as strtol does once white
// space is past: an optional sign, then digits. Magnitudes beyond long
// saturate. Returns the number of characters used, 0 when there is no digit.
std::size_t readDecimal(std::string_view text, long long* value) {
    const char* begin = text.data();
    const KtIntegerScan scan = ktScanInteger(begin, begin + text.size(), 10);
    if (scan.stop == begin) return 0;
    // The result of the range test can be ignored because a saturated number is still far outside
    // the range of every part, so parseTimecodeText refuses it.
    long number = 0;
    (void)ktIntegerInRange(scan, LONG_MIN, LONG_MAX, &number);
    *value = number;
    return static_cast<std::size_t>(scan.stop - begin);
}

// Reads the rate text after '/': an integer and nothing else, 1 to 157.
bool parseRate(const char* rateText, int* rate, bool report) {
    if (*rateText == '\0') {
        if (report) ktReportError("No value given for timecode frame rate.");
        return false;
    }
    long value = 0;
    if (!KtStr(rateText).toLong(&value) || value <= 0) {
        if (report) ktReportError("Invalid value \"%s\" given for timecode frame rate.", rateText);
        return false;
    }
    if (value > kMaxRate) {
        if (report) ktReportError("The timecode frame rate cannot be greater than %d.", kMaxRate);
        return false;
    }
    *rate = static_cast<int>(value);
    return true;
}

bool parseTimecodeText(const char* text, KtTimecode* out, float* fraction, bool* dropFrame, bool report) {
    *fraction = -1.0f;
    *dropFrame = false;

    std::string_view rest(text);
    int rate = 0;
    // The rate is read first, though it stands last, because the frame maximum depends on it:
    // 00:00:00:24 is accepted at 25 and refused at 24. From here on rest ends before the slash.
    if (const char* slash = std::strchr(text, '/')) {
        if (!parseRate(slash + 1, &rate, report)) return false;
        rest = std::string_view(text, static_cast<std::size_t>(slash - text));
    }

    // The fields of *out are written as they are read, so a failure leaves the earlier ones filled
    // in, which ktTimecodeAtFrame relies on. The rate is stored only on success.
    int* fields[] = {&out->hour, &out->minute, &out->second, &out->frame};
    for (int index = 0; index < 4; ++index) {
        const KtTimecodePart part = ktTimecodePartFromIndex(index);
        const std::string partName = ktTimecodePartName(part);
        if (rest.empty()) {
            if (report) ktReportError("No value given for %s.", partName.c_str());
            return false;
        }
        if (ktIsSpace(rest.front())) {
            if (report) ktReportError("Invalid character ' ' in timecode.");
            return false;
        }
        long long value = 0;
        const std::size_t used = readDecimal(rest, &value);
        if (used == 0) {
            // The message quotes the text up to the next colon: "xx:00" shows xx, while
            // "01::02:03" has nothing there and is reported as a missing minute.
            const std::string before(rest.substr(0, rest.find(':')));
            if (report) {
                if (before.empty())
                    ktReportError("No value given for %s.", partName.c_str());
                else
                    ktReportError("Invalid value (%s) for %s.", before.c_str(), partName.c_str());
            }
            return false;
        }
        rest.remove_prefix(used);
        // The range is checked on the full value; only a value that fits is
        // stored, so a huge number never wraps into a valid-looking field.
        const int maximum = ktTimecodePartMax(part, rate);
        if (value >= INT_MIN && value <= INT_MAX) *fields[index] = static_cast<int>(value);
        // readDecimal accepts a sign, so the lower bound needs its own test.
        if (value < 0 || value > maximum) {
            if (report)
                ktReportError("Invalid value (%lld) for %s.  Valid range of value is 0-%d.", value, partName.c_str(),
                              maximum);
            return false;
        }
        // An empty rest is left to the next pass, which reports the missing part: "01:02" ends
        // with no value for second. After the frame no separator is taken, as a fraction may
        // follow.
        if (index < 3 && !rest.empty()) {
            const char separator = rest.front();
            // A semicolon counts only between second and frame, where it marks drop-frame.
            if (separator == ';' && part == ktTimecodePartSecond) {
                *dropFrame = true;
            } else if (separator != ':') {
                if (report) ktReportError("Expecting separator character '%c' after %s.", separator, partName.c_str());
                return false;
            }
            rest.remove_prefix(1);
        }
    }

    if (!rest.empty() && rest.front() == '.') {
        const std::string fractionText(rest);
        float value = 0;
        // The leading "0" turns ".25" into "0.25" for the conversion.
        if (!(KtStr("0") + fractionText.c_str()).toFloat(&value)) {
            if (report) ktReportError("Invalid value \"%s\" for timecode fraction.", fractionText.c_str());
            return false;
        }
        *fraction = value;
        rest = {};
    }
    if (!rest.empty()) {
        if (report) ktReportError("Unexpected extra characters \"%s\" in timecode.", std::string(rest).c_str());
        return false;
    }
    out->rate = rate;
    return true;
}

}  // namespace

bool ktParseTimecode(const char* text, KtTimecode* out, float* fraction, bool* dropFrame, bool report) {
    float unusedFraction = 0;
    bool unusedDropFrame = false;
    return parseTimecodeText(text, out, fraction ? fraction : &unusedFraction,
                             dropFrame ? dropFrame : &unusedDropFrame, report);
}

bool ktParseTimecode(const char* text, KtTimecode* out, bool report) {
    return ktParseTimecode(text, out, nullptr, nullptr, report);
}

bool ktParseTimecode(const char* text, KtPackedTimecode* out, float* fraction, bool* dropFrame, bool report) {
    KtTimecode timecode;
    if (!ktParseTimecode(text, &timecode, fraction, dropFrame, report)) return false;
    timecode.pack(out);
    return true;
}

bool ktParseTimecode(const char* text, KtPackedTimecode* out, bool report) {
    return ktParseTimecode(text, out, nullptr, nullptr, report);
}

// --- Arithmetic ----------------------------------------------------------

KtPackedTimecode ktAddTimecodeFrames(KtPackedTimecode code, int frames) {
    KtTimecode timecode;
    ktUnpackTimecode(code, &timecode);
    const int rate = timecode.rate;
    if (rate <= 0) return code;
    const long long day = static_cast<long long>(rate) * 86400;
    // The sum is taken in long long because frames may lie near the limits of int, and is wrapped
    // before narrowing. At rate 25, 23:59:59:24 plus 1 gives 2160000, one whole day, and so
    // 00:00:00:00.
    const long long total = static_cast<long long>(frames) + timecode.frameCount(rate, false);
    timecode.setFrameCount(static_cast<int>(wrapToDay(total, day)), rate, false);
    KtPackedTimecode result = 0;
    timecode.pack(&result);
    return result;
}

namespace {

double withinHalfDay(double difference) {
    // The difference is taken the short way round midnight: 00:00:01 minus 23:59:59 is -86398 and
    // becomes 2. Exactly half a day keeps its sign.
    if (difference > 43200) return difference - 86400;
    if (difference < -43200) return difference + 86400;
    return difference;
}

}  // namespace

double ktTimecodeSecondsBetween(KtPackedTimecode a, KtPackedTimecode b, int rate) {
    KtTimecode first, second;
    ktUnpackTimecode(a, &first);
    ktUnpackTimecode(b, &second);
    return withinHalfDay(first.seconds(rate) - second.seconds(rate));
}

double ktTimecodeSecondsBetween(KtPackedTimecode a, KtPackedTimecode b) {
    KtTimecode first, second;
    ktUnpackTimecode(a, &first);
    ktUnpackTimecode(b, &second);
    // Each frame is divided by the rate of its own code, so frame 12 at 24 and frame 15 at 30 are
    // both half a second and differ by 0.
    return withinHalfDay(first.seconds(first.rate) - second.seconds(second.rate));
}

void ktInterpolateFractionalTimecode(KtPackedTimecode* code, float* fraction, KtPackedTimecode a,
                                     KtPackedTimecode b, float fractionA, float fractionB, float t) {
    // Different codes are treated as neighbouring frames, so the fraction of b lies one frame
    // further on. With both fractions 0.5 and t 0.75, f is 0.125 + 1.125 = 1.25, which gives b
    // with 0.25.
    if (a != b) fractionB += 1.0f;
    const float f = (1.0f - t) * fractionA + t * fractionB;
    if (f >= 1.0f) {
        *code = b;
        *fraction = f - 1.0f;
    } else {
        *code = a;
        *fraction = f;
    }
}

int ktCompareTimecodes(KtPackedTimecode a, KtPackedTimecode b) {
    KtTimecode first, second;
    ktUnpackTimecode(a, &first);
    ktUnpackTimecode(b, &second);
    // The first unit that differs decides. Rates are not compared, so codes that differ only in
    // rate are equal.
    if (int order = compareInts(first.hour, second.hour)) return order;
    if (int order = compareInts(first.minute, second.minute)) return order;
    if (int order = compareInts(first.second, second.second)) return order;
    return compareInts(first.frame, second.frame);
}

KtPackedTimecode ktTimecodeAtFrame(const char* text, bool dropFrame, int textFrame, int frame, float* fraction,
                                   float timecodeRate, float frameRate) {
    const float framesBetween = static_cast<float>(static_cast<long long>(frame) - textFrame);
    // This converts the distance to timecode frames: 60 frames at a frameRate of 60 are 30 at a
    // timecodeRate of 30.
    const float offset = framesBetween * (timecodeRate / frameRate);

    KtTimecode timecode;
    // A text that does not parse keeps the fields read before the failure.
    (void)ktParseTimecode(text, &timecode, false);

    // A rate such as 29.97 is rounded to the 30 by which its frames are numbered.
    const double nominal = std::floor(static_cast<double>(timecodeRate) + 0.5);
    // floor keeps the fraction stored at the end from being negative: an offset of -0.25 is one
    // whole frame back and 0.75 forward.
    const double wholeOffset = std::floor(static_cast<double>(offset));
    if (nominal < 1 || nominal > kMaxRate) {
        // No rate that a code can carry: the timecode stays as parsed.
        timecode.rate = 0;
    } else if (!std::isfinite(wholeOffset)) {
        // An offset that is not finite, as from a frameRate of 0, is not applied, but the code
        // still gets the rounded rate.
        timecode.rate = static_cast<int>(nominal);
    } else {
        const int rate = static_cast<int>(nominal);
        long long day = static_cast<long long>(rate) * 86400;
        if (dropFrame) day = nominalToDropFrame(day);
        // The offset is brought within a day before it is added, so the sum
        // never leaves the range of an int.
        const double frames = static_cast<double>(timecode.frameCount(rate, dropFrame)) +
                              std::fmod(wholeOffset, static_cast<double>(day));
        // The sum may be negative or pass the end of the day, so it is wrapped by the day length
        // that matches dropFrame. The rounded rate replaces whichever rate the text gave.
        timecode.setFrameCount(wrapFramesToDay(frames, day), rate, dropFrame);
    }
    KtPackedTimecode result = 0;
    timecode.pack(&result);
    if (fraction) *fraction = std::isfinite(wholeOffset) ? static_cast<float>(offset - wholeOffset) : 0.0f;
    return result;
}
