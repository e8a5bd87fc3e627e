/*
 * Reads integers and floating-point numbers with std::from_chars, which ignores the locale, and
 * adds what it lacks: a leading '+', the "0x" prefix and strtod's results outside the range of
 * double. An integer is scanned as sign and magnitude first, and ktIntegerInRange then fits that
 * scan to the caller's limits. A stop equal to the start of the text tells the caller that nothing
 * was read.
 */
#include "toolkit/strings/ktNumberScan.h"

#include "toolkit/strings/ktCharClass.h"

#include <cfloat>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace {

// For the rare numbers that std::from_chars leaves to strtod.
locale_t classicLocale() {
    // Created on the first call and kept for the life of the process, so later calls cost no new
    // locale.
    static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

}  // namespace

KtIntegerScan ktScanInteger(const char* text, const char* end, int base) {
    KtIntegerScan scan;
    scan.stop = text;
    const char* p = text;
    if (p < end && (*p == '+' || *p == '-')) scan.negative = *p++ == '-';
    // The length test comes first so that p[2] lies inside the text. In "0xg" no prefix is found,
    // and the scan reads the 0 and stops at the 'x'.
    const bool hexPrefix = end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && ktIsHexDigit(p[2]);
    int digitBase = base;
    if (base == 0) digitBase = hexPrefix ? 16 : p < end && p[0] == '0' ? 8 : 10;
    if (digitBase == 16 && hexPrefix) p += 2;
    // For an unsigned target from_chars takes no sign, so "+-5" reads nothing. On overflow it
    // still passes all the digits, which keeps stop correct.
    auto [stop, error] = std::from_chars(p, end, scan.magnitude, digitBase);
    if (stop == p) return KtIntegerScan{text};
    scan.stop = stop;
    scan.overflow = error == std::errc::result_out_of_range;
    return scan;
}

// Compares magnitudes, so minimum must not be above 0 nor maximum below 0.
bool ktIntegerInRange(const KtIntegerScan& scan, long minimum, long maximum, long* out) {
    // Negating in unsigned arithmetic is defined even for LONG_MIN; a minimum of -128 gives the
    // limit 128.
    const unsigned long limit =
        scan.negative ? 0UL - static_cast<unsigned long>(minimum) : static_cast<unsigned long>(maximum);
    if (scan.overflow || scan.magnitude > limit) {
        *out = scan.negative ? minimum : maximum;
        return false;
    }
    *out = scan.negative ? static_cast<long>(0UL - scan.magnitude) : static_cast<long>(scan.magnitude);
    return true;
}

KtDoubleScan ktScanDouble(const char* text, const char* end) {
    KtDoubleScan scan;
    scan.stop = text;
    const char* p = text;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    // from_chars would accept a '-' of its own, so a second sign is turned away here.
    if (*p == '+' || *p == '-') return scan;

    const char* stop = p;
    double value = 0;
    std::errc error = std::errc();
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        // Only a hexadecimal digit, or a point and one, makes "0x" a prefix;
        // the hexadecimal reader would also take a sign, "inf" or "nan".
        const bool hexDigits = ktIsHexDigit(p[2]) || (p[2] == '.' && ktIsHexDigit(p[3]));
        auto hex = hexDigits ? std::from_chars(p + 2, end, value, std::chars_format::hex)
                             : std::from_chars_result{p + 2, std::errc::invalid_argument};
        if (hex.ptr == p + 2) {
            // "0x" without hexadecimal digits reads as the 0 before the x.
            value = 0;
            stop = p + 1;
        } else {
            stop = hex.ptr;
            error = hex.ec;
        }
    } else {
        auto general = std::from_chars(p, end, value, std::chars_format::general);
        stop = general.ptr;
        error = general.ec;
    }
    if (stop == p) return scan;
    if (error == std::errc::result_out_of_range) {
        // The conversion's own result: infinity on overflow, a tiny value or
        // 0 on underflow.
        const std::string number(text, stop);
        // The copy starts at text and so includes the sign, which is why the negation below is
        // skipped. It also ends the number where from_chars stopped.
        value = strtod_l(number.c_str(), nullptr, classicLocale());
    } else if (negative) {
        value = -value;
    }
    scan.stop = stop;
    scan.value = value;
    return scan;
}

float ktNarrowToFloat(double value) {
    if (std::isfinite(value) && std::fabs(value) > FLT_MAX) {
        // Floats just below 2^128 are 2^104 apart, so half a unit is 2^103; a value exactly there
        // rounds to infinity. Converting such a double by a plain cast would be undefined.
        const double overflowFrom = static_cast<double>(FLT_MAX) + std::ldexp(1.0, 103);
        const float limit = std::fabs(value) >= overflowFrom ? HUGE_VALF : FLT_MAX;
        return value < 0 ? -limit : limit;
    }
    return static_cast<float>(value);
}
