/*
 * Pins down the text that the number and entry writers put on a stream. Floats are held against
 * fixed strings and, over many bit patterns, against what operator<< gives on a stream with
 * default settings. The other tests cover a stream with changed settings, integers, runs of floats
 * and entries with a null text.
 */
#include "textmodel/kaMDWriting.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <locale>
#include <sstream>
#include <string>

namespace {

std::string floatText(float value) {
    std::ostringstream out;
    kaMDWriteFloat(out, value);
    return out.str();
}

// The reference text: the classic locale keeps a global locale from changing the decimal point or
// grouping digits.
std::string streamText(float value) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
}

TEST(KaMDWriting, FloatsTakeTheDefaultStreamFormWithSixSignificantDigits) {
    // Fixed notation holds for decimal exponents from -4 to 5: 100000 is written out while 1000000
    // becomes 1e+06, and 0.0001 stays while 0.00001 becomes 1e-05.
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {1.0f, "1"},          {0.25f, "0.25"},         {1234567.0f, "1.23457e+06"}, {-0.0f, "-0"},
        {0.0f, "0"},          {100000.0f, "100000"},   {1000000.0f, "1e+06"},       {0.0001f, "0.0001"},
        {0.00001f, "1e-05"},  {-2.5f, "-2.5"},         {3.14159265f, "3.14159"},    {FLT_MAX, "3.40282e+38"},
        {FLT_MIN, "1.17549e-38"}, {0.1f, "0.1"},       {123456.5f, "123456"},       {999999.5f, "1e+06"},
    };
    for (const auto& c : cases) EXPECT_EQ(floatText(c.value), c.text) << c.text;
}

TEST(KaMDWriting, FloatsRoundAtTheEdgesAsTheStreamDoes) {
    // Exact halves go to the even digit; a value that rounds up to a power of
    // ten takes that power's notation; subnormals and the range ends keep six
    // digits; infinities and NaN keep the stream's words.
    const struct {
        const char* name;
        // 1234565 lies halfway between 1.23456e+06 and 1.23457e+06 and goes to the even 6; 1234575
        // goes up to the even 8. Notation follows the rounded value: 9.99999975e-05 rounds up to
        // 0.0001 and so leaves exponent form.
        float value;
        const char* text;
    } cases[] = {
        {"halfway rounds down to even", 1234565.0f, "1.23456e+06"},
        {"halfway rounds up to even", 1234575.0f, "1.23458e+06"},
        {"halfway in the fraction", 12.34375f, "12.3438"},
        {"halfway up to the next power", 999999.5f, "1e+06"},
        {"just below halfway", 999999.375f, "999999"},
        {"just above halfway", 12.3438501f, "12.3439"},
        {"rounds up into fixed notation", 9.99999975e-05f, "0.0001"},
        {"stays in exponent notation", 9.99999465e-05f, "9.99999e-05"},
        {"rounds up to a whole power", 99999.9531f, "100000"},
        {"last fixed digit kept", 99999.9375f, "99999.9"},
        {"many leading zeros", 0.000123456499f, "0.000123456"},
        {"exponent notation below 1e-4", 4.99999987e-05f, "5e-05"},
        {"negative exponent form", -1.00000001e-07f, "-1e-07"},
        {"rounds up at the top", 9.99999968e+37f, "1e+38"},
        {"largest float", FLT_MAX, "3.40282e+38"},
        {"smallest negative", -FLT_MAX, "-3.40282e+38"},
        {"smallest subnormal", FLT_TRUE_MIN, "1.4013e-45"},
        {"largest subnormal", 1.17549421e-38f, "1.17549e-38"},
        {"a third", 1.0f / 3.0f, "0.333333"},
        {"two thirds", 2.0f / 3.0f, "0.666667"},
        {"beyond 2^23", 8388607.5f, "8.38861e+06"},
        {"largest odd integer", 16777215.0f, "1.67772e+07"},
        {"infinity", INFINITY, "inf"},
        {"negative infinity", -INFINITY, "-inf"},
        {"NaN", NAN, "nan"},
        {"negative NaN", -NAN, "-nan"},
    };
    for (const auto& c : cases) EXPECT_EQ(floatText(c.value), c.text) << c.name;
}

TEST(KaMDWriting, FloatsMatchTheStreamOverManyBitPatterns) {
    // A spread of bit patterns over the whole float range, NaNs excepted.
    std::uint32_t bits = 12345;
    for (int i = 0; i < 20000; ++i) {
        // Unsigned arithmetic wraps at 2^32, and this multiplier and odd increment run through
        // every 32-bit value before repeating, so the 20000 patterns are distinct and the same on
        // each run.
        bits = bits * 1664525u + 1013904223u;
        float value = 0;
        std::memcpy(&value, &bits, sizeof value);
        if (std::isnan(value)) continue;
        ASSERT_EQ(floatText(value), streamText(value)) << bits;
    }
}

TEST(KaMDWriting, StreamSettingsPlayNoPart) {
    std::ostringstream out;
    out.precision(2);
    out.setf(std::ios::fixed | std::ios::showpos);
    out.width(12);
    kaMDWriteFloat(out, 1234567.0f);
    // put is unformatted and leaves the width alone, so a width still pending here would pad the
    // 42. Plain insertion would have written the float as +1234567.00, padded to 12 characters.
    out.put(' ');
    kaMDWriteInt(out, 42);
    EXPECT_EQ(out.str(), "1.23457e+06 42");
}

TEST(KaMDWriting, IntegersAreDecimal) {
    std::ostringstream out;
    // 16777215 must keep all eight digits, where the float writer rounds it to 1.67772e+07.
    for (const long long value : {0LL, -7LL, 16777215LL, -2147483648LL}) {
        kaMDWriteInt(out, value);
        out << '|';
    }
    EXPECT_EQ(out.str(), "0|-7|16777215|-2147483648|");
}

TEST(KaMDWriting, SeveralFloatsAreSeparatedByOneBlank) {
    const float values[] = {1, 0.5f, 0, -3, 1e10f};
    std::ostringstream out;
    // Five values give four blanks, with none after the last.
    kaMDWriteFloats(out, values, 5);
    EXPECT_EQ(out.str(), "1 0.5 0 -3 1e+10");
}

TEST(KaMDWriting, NullTextIsWrittenAsEmpty) {
    std::ostringstream out;
    // The key is written as given, so its trailing blank remains when the text is null, and the
    // line break still follows.
    kaMDWriteEntry(out, "  NAME: ", KtStr());
    kaMDWriteEntry(out, "  NAME: ", KtStr("arm"));
    EXPECT_EQ(out.str(), "  NAME: \n  NAME: arm\n");
}

}  // namespace
