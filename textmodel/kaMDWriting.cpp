// Number and name output of the text model writers.
#include "textmodel/kaMDWriting.h"

#include "toolkit/platform/KtAppDirs.h"
#include "toolkit/strings/ktPathVars.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// The reference form: a stream writes a float through its double value with
// "%.*g" and the precision 6, and to_chars with that precision is specified
// to give exactly printf's text. It is the answer for the few values the
// fast form below cannot decide.
char* formatFloatReference(char* out, double value) {
    return std::to_chars(out, out + kaMDNumberTextSize, value, std::chars_format::general, 6).ptr;
}

// 10^-33 to 10^50 as the nearest doubles: the scaling of every finite float
// to six digits needs no more (10^50 for the smallest subnormal).
constexpr int kMostNegativePower = -33;
constexpr double kPowersOfTen[] = {
    1e-33, 1e-32, 1e-31, 1e-30, 1e-29, 1e-28, 1e-27, 1e-26, 1e-25, 1e-24, 1e-23, 1e-22, 1e-21, 1e-20,
    1e-19, 1e-18, 1e-17, 1e-16, 1e-15, 1e-14, 1e-13, 1e-12, 1e-11, 1e-10, 1e-9,  1e-8,  1e-7,  1e-6,
    1e-5,  1e-4,  1e-3,  1e-2,  1e-1,  1e0,   1e1,   1e2,   1e3,   1e4,   1e5,   1e6,   1e7,   1e8,
    1e9,   1e10,  1e11,  1e12,  1e13,  1e14,  1e15,  1e16,  1e17,  1e18,  1e19,  1e20,  1e21,  1e22,
    1e23,  1e24,  1e25,  1e26,  1e27,  1e28,  1e29,  1e30,  1e31,  1e32,  1e33,  1e34,  1e35,  1e36,
    1e37,  1e38,  1e39,  1e40,  1e41,  1e42,  1e43,  1e44,  1e45,  1e46,  1e47,  1e48,  1e49,  1e50,
};

// magnitude * 10^power with two roundings (of the power and of the
// product): a relative error below 2.3e-16.
double scaledByPowerOfTen(double magnitude, int power) {
    return magnitude * kPowersOfTen[power - kMostNegativePower];
}

// Two decimal digits of 0 to 99.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The two digit characters of 0 to 99, the first in the lower byte.
std::uint64_t digitPair(int value) {
    return static_cast<std::uint64_t>(static_cast<unsigned char>(kDigitPairs[2 * value])) |
           static_cast<std::uint64_t>(static_cast<unsigned char>(kDigitPairs[2 * value + 1])) << 8;
}

// Stores the eight bytes of a word, its lowest byte first (the byte order of
// the machines the system is built for).
static_assert(std::endian::native == std::endian::little);
void storeWord(char* out, std::uint64_t word) {
    std::memcpy(out, &word, 8);
}

// Rounds a finite, positive magnitude to six significant digits: *digits
// becomes a number from 100000 to 999999 and *exponent the decimal exponent
// of its first digit. False when the exact value lies so close to halfway
// between two six-digit numbers that the double arithmetic cannot tell the
// side; the caller then asks the reference form.
bool roundToSixDigits(double magnitude, int* digits, int* exponent) {
    // A first guess at the decimal exponent from the binary one: the
    // magnitude lies in [2^b, 2^(b+1)), and 78913 / 2^18 is log10(2) to six
    // digits, so the guess is at most one off; the scaling corrects it.
    std::uint64_t bits = 0;
    std::memcpy(&bits, &magnitude, sizeof bits);
    const int binaryExponent = static_cast<int>((bits >> 52) & 0x7ff) - 1023;
    int decimalExponent = (binaryExponent * 78913) >> 18;
    // A guess one off, or a scaled value on the wrong side of a power of ten
    // by its rounding error, still ends in the right digits: the value then
    // lies so close to the power of ten that it rounds to it either way.
    double scaled = scaledByPowerOfTen(magnitude, 5 - decimalExponent);
    if (scaled >= 1e6) {
        ++decimalExponent;
        scaled = scaledByPowerOfTen(magnitude, 5 - decimalExponent);
    } else if (scaled < 1e5) {
        --decimalExponent;
        scaled = scaledByPowerOfTen(magnitude, 5 - decimalExponent);
    }
    const auto whole = static_cast<int>(scaled);
    const double fraction = scaled - whole;
    // The error of scaled is below 2.3e-16 * 10^6; far more room is left.
    if (std::fabs(fraction - 0.5) < 1e-7) return false;
    int rounded = whole + (fraction > 0.5 ? 1 : 0);
    if (rounded >= 1000000) {
        // From 999999.5 up the six digits are those of the next power of ten.
        rounded = 100000;
        ++decimalExponent;
    }
    if (rounded < 100000) return false;
    *digits = rounded;
    *exponent = decimalExponent;
    return true;
}

}  // namespace

char* kaMDFormatFloat(char* out, float value) {
    // The text of "%.6g": six significant digits, trailing zeros dropped,
    // fixed notation for decimal exponents from -4 to 5, otherwise the
    // exponent form with a sign and at least two exponent digits. The pieces
    // are moved in fixed sizes within the room the caller gives, and the end
    // is set after them.
    const double number = value;
    if (!std::isfinite(number)) return formatFloatReference(out, number);
    char* p = out;
    if (std::signbit(number)) *p++ = '-';
    const double magnitude = std::fabs(number);
    if (magnitude == 0) {
        *p++ = '0';
        return p;
    }
    int sixDigits = 0;
    int exponent = 0;
    if (!roundToSixDigits(magnitude, &sixDigits, &exponent)) return formatFloatReference(out, number);

    int significant = 6;
    for (int rest = sixDigits; rest % 10 == 0; rest /= 10) --significant;
    // The six digit characters in one word, the first in the lowest byte,
    // so that a run of them from any digit on is one shift and one store.
    const std::uint64_t digits = digitPair(sixDigits / 10000) | digitPair(sixDigits / 100 % 100) << 16 |
                                 digitPair(sixDigits % 100) << 32;

    if (exponent < -4 || exponent >= 6) {
        p[0] = static_cast<char>(digits & 0xff);
        p[1] = '.';
        storeWord(p + 2, digits >> 8);
        p += significant > 1 ? significant + 1 : 1;
        const int shown = exponent < 0 ? -exponent : exponent;
        p[0] = 'e';
        p[1] = exponent < 0 ? '-' : '+';
        std::memcpy(p + 2, &kDigitPairs[2 * shown], 2);
        return p + 4;
    }
    if (exponent < 0) {
        // "0.", the zeros after the point, the digits.
        std::memcpy(p, "0.000000", 8);
        storeWord(p + 1 - exponent, digits);
        return p + 1 - exponent + significant;
    }
    const int integerDigits = exponent + 1;
    storeWord(p, digits);
    p[integerDigits] = '.';
    storeWord(p + integerDigits + 1, digits >> (8 * integerDigits));
    return significant > integerDigits ? p + significant + 1 : p + integerDigits;
}

char* kaMDFormatInt(char* out, long long value) {
    return std::to_chars(out, out + kaMDNumberTextSize, value).ptr;
}

void kaMDWriteFloat(std::ostream& out, float value) {
    char text[kaMDNumberTextSize];
    out.write(text, kaMDFormatFloat(text, value) - text);
}

void kaMDWriteInt(std::ostream& out, long long value) {
    char text[kaMDNumberTextSize];
    out.write(text, kaMDFormatInt(text, value) - text);
}

void kaMDWriteFloats(std::ostream& out, const float* values, int count) {
    char text[3 * kaMDNumberTextSize];
    for (int i = 0; i < count; i += 3) {
        // Up to three numbers go out in one write.
        char* end = text;
        for (int k = i; k < count && k < i + 3; ++k) {
            if (k > 0) *end++ = ' ';
            end = kaMDFormatFloat(end, values[k]);
        }
        out.write(text, end - text);
    }
}

void KaMDBlockWriter::put(const char* text, int n) {
    while (n > 0) {
        const int part = n < kBlockSize ? n : kBlockSize;
        std::memcpy(room(part), text, static_cast<std::size_t>(part));
        end_ += part;
        text += part;
        n -= part;
    }
}

void KaMDBlockWriter::flush() {
    if (end_ != block_.get() && !out_.fail()) out_.write(block_.get(), end_ - block_.get());
    end_ = block_.get();
}

void kaMDWriteText(std::ostream& out, const KtStr& text) {
    if (!text.isNull()) out.write(text.c_str(), text.length());
}

void kaMDWriteText(std::ostream& out, const char* text) {
    if (text) out.write(text, static_cast<std::streamsize>(std::strlen(text)));
}

// The reader takes a backslash before a line end as joining the next line,
// with a line break in its place. So a line break in the value is written in
// that joining form, and a value that ends in a backslash is followed by a
// join with an empty line, which the reader's trimming takes off again: the
// value reads back as it was.
void kaMDWriteEntry(std::ostream& out, const char* prefix, const KtStr& value) {
    kaMDWriteText(out, prefix);
    if (!value.isNull()) {
        const char* text = value.c_str();
        const char* end = text + value.length();
        for (const char* lineEnd; (lineEnd = static_cast<const char*>(std::memchr(text, '\n', end - text)));
             text = lineEnd + 1) {
            out.write(text, lineEnd - text);
            out.write("\\\n", 2);
        }
        out.write(text, end - text);
        if (end > value.c_str() && end[-1] == '\\') out.write("\\\n", 2);
    }
    out.put('\n');
}

void kaMDWriteNameEntry(std::ostream& out, const char* prefix, const KtStr& name) {
    kaMDWriteText(out, prefix);
    kaMDWriteText(out, name);
    // The parser ends a name at a blank when only blanks follow on the line.
    if (!name.isNull() && name.length() > 0 && name.c_str()[name.length() - 1] == '\\') out.put(' ');
    out.put('\n');
}

KtStr kaMDStoredPath(const KtStr& path) {
    if (path.isNull()) return path;
    return ktMakeRelativeToVar(path, KtAppDirs::dataDirVarName(), nullptr);
}
