// The decimal reader of textmodel/kaMDDecimalPrivate.h.
#include "textmodel/kaMDDecimalPrivate.h"

#include <fast_float/fast_float.h>

#include <cmath>
#include <cstdint>

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The exact case of each precision: a whole number of at most so many bits
// and a power of ten that is itself exact. One multiplication or division of
// the two is then rounded once, to the nearest value, as the conversion asks.
template <class Number>
struct ExactCase;

template <>
struct ExactCase<float> {
    static constexpr std::uint64_t largestMantissa = std::uint64_t{1} << 24;
    static constexpr int largestPower = 10;
    static constexpr float powers[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
};

template <>
struct ExactCase<double> {
    static constexpr std::uint64_t largestMantissa = std::uint64_t{1} << 53;
    static constexpr int largestPower = 22;
    static constexpr double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
};

// At most this many significant digits are gathered into a 64-bit number.
constexpr int kGatheredDigits = 19;
// Exponents beyond this are held at it: the value is zero or infinite then.
constexpr int kLargestExponent = 100000;

// Where the text may be looked at: before a given end, or up to its zero
// byte (which ends every number by being no part of one).
struct BeforeEnd {
    const char* last;
    bool operator()(const char* p) const { return p < last; }
};
struct ZeroTerminated {
    bool operator()(const char*) const { return true; }
};

template <class Number, class Within>
const char* readDecimal(const char* first, Within within, Number& value) {
    const char* p = first;
    const bool negative = within(p) && *p == '-';
    if (negative) ++p;

    // The digits as mantissa * 10^power; leading zeros are not counted, and
    // digits past the gathered ones leave the exact case.
    std::uint64_t mantissa = 0;
    int gathered = 0;
    int power = 0;
    bool digit = false;
    bool allGathered = true;
    for (; within(p) && isDigit(*p); ++p) {
        digit = true;
        if (gathered < kGatheredDigits) {
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p - '0');
            if (mantissa != 0) ++gathered;
        } else {
            allGathered = false;
            ++power;
        }
    }
    if (within(p) && *p == '.') {
        for (++p; within(p) && isDigit(*p); ++p) {
            digit = true;
            if (gathered < kGatheredDigits) {
                mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p - '0');
                if (mantissa != 0) ++gathered;
                --power;
            } else {
                allGathered = false;
            }
        }
    }
    if (!digit) return first;
    if (within(p) && (*p == 'e' || *p == 'E')) {
        const char* e = p + 1;
        const bool negativeExponent = within(e) && *e == '-';
        if (within(e) && (*e == '+' || *e == '-')) ++e;
        if (within(e) && isDigit(*e)) {
            int exponent = 0;
            for (; within(e) && isDigit(*e); ++e)
                if (exponent < kLargestExponent) exponent = exponent * 10 + (*e - '0');
            power += negativeExponent ? -exponent : exponent;
            p = e;
        }
    }

    if (allGathered && mantissa <= ExactCase<Number>::largestMantissa && power >= -ExactCase<Number>::largestPower &&
        power <= ExactCase<Number>::largestPower) {
        Number exact = static_cast<Number>(mantissa);
        exact = power < 0 ? exact / ExactCase<Number>::powers[-power] : exact * ExactCase<Number>::powers[power];
        value = negative ? -exact : exact;
        return p;
    }
    // Every other plain number: the full conversion, whose result is the
    // nearest value too; an overflow shows as an infinity.
    Number converted = 0;
    const auto [stop, error] = fast_float::from_chars(first, p, converted, fast_float::chars_format::general);
    if (error != std::errc() || stop != p || std::isinf(converted)) return first;
    value = converted;
    return p;
}

}  // namespace

const char* kaMDReadDecimal(const char* first, const char* last, float& value) {
    return readDecimal(first, BeforeEnd{last}, value);
}

const char* kaMDReadDecimal(const char* first, const char* last, double& value) {
    return readDecimal(first, BeforeEnd{last}, value);
}

const char* kaMDReadDecimal(const char* text, float& value) {
    return readDecimal(text, ZeroTerminated{}, value);
}
