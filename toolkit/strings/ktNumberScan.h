// Reading a number at the front of a text in the classic "C" form, as strtol,
// strtoul and strtod read it once white space is past, without a locale
// look-up per number. The one scanner behind KtStr's conversions, the value
// readers of the keyword syntax and the timecode parser. Safe on untrusted
// text.
#pragma once

// An integer at the front of a text: an optional sign, then digits.
struct KtIntegerScan {
    // One past the last digit; the start of the text when no digit was read.
    const char* stop = nullptr;
    bool negative = false;
    bool overflow = false;  // the magnitude does not fit an unsigned long
    unsigned long magnitude = 0;
};

// Reads the integer at the front of text, which ends at end; white space is
// not passed over. base is 10; 16, where "0x" or "0X" before a hexadecimal
// digit is passed over; or 0 for the forms of strtoul with base 0: "0x" and
// hexadecimal digits, a leading 0 and octal digits, else decimal.
[[nodiscard]] KtIntegerScan ktScanInteger(const char* text, const char* end, int base);

// The signed value of the scan within [minimum, maximum]; false when it lies
// outside (*out then holds the nearest limit).
bool ktIntegerInRange(const KtIntegerScan& scan, long minimum, long maximum, long* out);

// A number at the front of a text as strtod reads it: an optional sign, then
// a decimal or "0x" hexadecimal number, an infinity or a NaN. Overflow gives
// an infinity and underflow a tiny value or 0, as strtod gives them.
struct KtDoubleScan {
    // One past the number; the start of the text when nothing was read.
    const char* stop = nullptr;
    double value = 0;  // 0 when nothing was read
};

// Reads the number at the front of text; white space is not passed over.
// The text up to end is zero-terminated.
[[nodiscard]] KtDoubleScan ktScanDouble(const char* text, const char* end);

// The value narrowed to float with round-to-nearest: beyond the largest
// float it is that float up to half a unit above it, and infinity from
// there on.
[[nodiscard]] float ktNarrowToFloat(double value);
