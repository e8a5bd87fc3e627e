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

std::string streamText(float value) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
}

TEST(KaMDWriting, FloatsTakeTheDefaultStreamFormWithSixSignificantDigits) {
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

TEST(KaMDWriting, FloatsMatchTheStreamOverManyBitPatterns) {
    // A spread of bit patterns over the whole float range, NaNs excepted.
    std::uint32_t bits = 12345;
    for (int i = 0; i < 20000; ++i) {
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
    out.put(' ');
    kaMDWriteInt(out, 42);
    EXPECT_EQ(out.str(), "1.23457e+06 42");
}

TEST(KaMDWriting, IntegersAreDecimal) {
    std::ostringstream out;
    for (const long long value : {0LL, -7LL, 16777215LL, -2147483648LL}) {
        kaMDWriteInt(out, value);
        out << '|';
    }
    EXPECT_EQ(out.str(), "0|-7|16777215|-2147483648|");
}

TEST(KaMDWriting, SeveralFloatsAreSeparatedByOneBlank) {
    const float values[] = {1, 0.5f, 0, -3, 1e10f};
    std::ostringstream out;
    kaMDWriteFloats(out, values, 5);
    EXPECT_EQ(out.str(), "1 0.5 0 -3 1e+10");
}

TEST(KaMDWriting, NullTextIsWrittenAsEmpty) {
    std::ostringstream out;
    kaMDWriteEntry(out, "  NAME: ", KtStr());
    kaMDWriteEntry(out, "  NAME: ", KtStr("arm"));
    EXPECT_EQ(out.str(), "  NAME: \n  NAME: arm\n");
}

}  // namespace
