/*
 * Checks the text the number writers put on a stream and the state they leave behind. A test
 * typically gives a fresh stream to a writer and compares the whole text with the expected string.
 * Several tests then send a plain double to the same stream, so a precision, flag or locale that
 * leaked out of the writer shows up as wrong trailing text. The ktFixedText test uses no stream
 * and takes its expected text from snprintf.
 */
#include "toolkit/streams/ktNumberOutput.h"

#include "toolkit/streams/KtSStream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <iomanip>
#include <limits>
#include <locale>
#include <sstream>
#include <string>

namespace {

std::string fixedText(int precision, double value) {
    KtOSStream out;
    ktWriteFixed(out, precision, value);
    return out.text();
}

// Rounding follows the stored binary value. 2.5 is an exact tie and goes to the even digit, giving
// "2", while 0.0005 is stored slightly too large, so -0.0005 becomes "-0.001".
TEST(KtWriteFixedTest, WritesTheGivenDigitsAfterThePoint) {
    struct Case {
        int precision;
        double value;
        const char* expected;
    };
    const Case cases[] = {
        {2, 3.14159, "3.14"}, {6, 1.0, "1.000000"}, {0, 2.5, "2"}, {3, -0.0005, "-0.001"}, {1, 1e7, "10000000.0"},
    };
    for (const Case& c : cases) EXPECT_EQ(fixedText(c.precision, c.value), c.expected) << c.value;
}

TEST(KtWriteFixedTest, FloatIsWidenedToDouble) {
    KtOSStream out;
    ktWriteFixed(out, 9, 0.1f);
    EXPECT_STREQ(out.text(), "0.100000001");
}

TEST(KtWriteFixedTest, RestoresPrecisionAndFlags) {
    KtOSStream out;
    ktWriteFixed(out, 2, 3.14159);
    out << ' ' << 3.14159;
    EXPECT_STREQ(out.text(), "3.14 3.14159");
    EXPECT_EQ(out.precision(), 6);
    EXPECT_EQ(out.flags() & std::ios_base::floatfield, std::ios_base::fmtflags{});
}

// Fixed and scientific set together mean hexadecimal floats, so the writer must clear the old bit
// before it sets its own.
TEST(KtWriteFixedTest, ScientificStreamGetsFixedNotHexadecimal) {
    KtOSStream out;
    out << std::scientific;
    ktWriteFixed(out, 2, 3.14159);
    out << ' ' << 3.14159;
    EXPECT_STREQ(out.text(), "3.14 3.141590e+00");
}

TEST(KtWriteFullFloatTest, WritesNineSignificantDigits) {
    struct Case {
        float value;
        const char* expected;
    };
    const Case cases[] = {{0.1f, "0.100000001"}, {1.0f, "1"}, {16777216.0f, "16777216"}, {1e-10f, "1.00000001e-10"}};
    for (const Case& c : cases) {
        KtOSStream out;
        ktWriteFullFloat(out, c.value);
        EXPECT_STREQ(out.text(), c.expected);
    }
}

TEST(KtWriteFullFloatTest, LeavesAFixedStreamFixed) {
    KtOSStream out;
    out << std::fixed << std::setprecision(2);
    ktWriteFullFloat(out, 0.5f);
    out << ' ' << 0.5;
    EXPECT_STREQ(out.text(), "0.5 0.50");
}

// A locale that writes numbers the way many countries do: a decimal comma
// and points between groups of three digits.
struct CommaNumbers : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // This is the byte value 3, not the digit '3'; the last group size repeats, hence groups of
    // three.
    std::string do_grouping() const override { return "\3"; }
};

TEST(KtNumberOutputTest, WritesAPointWhateverTheStreamsLocale) {
    // The locale owns the facet and deletes it, so nothing here frees it.
    const std::locale commaLocale(std::locale::classic(), new CommaNumbers);
    std::ostringstream out;
    out.imbue(commaLocale);
    ktWriteFixed(out, 2, 1234.5);
    out << ' ';
    ktWriteFixed(out, 1, 2.25f);
    out << ' ';
    ktWriteFullFloat(out, 12345.5f);
    out << ' ';
    ktWriteFullDouble(out, 1234.5);
    out << ' ' << 1.5;
    // The stream keeps its own locale for everything else.
    EXPECT_EQ(out.str(), "1234.50 2.2 12345.5 1234.5 1,5");
}

// A locale built from a facet has no name, so making it global leaves the C locale alone and
// snprintf still prints a point.
TEST(KtFixedTextTest, IsThePrintfFixedTextInTheClassicLocale) {
    // The global locale plays no part.
    const std::locale saved = std::locale::global(std::locale(std::locale::classic(), new CommaNumbers));
    const double values[] = {1.0, 2.675, -0.005, 1e21, 123456.5};
    for (const double value : values) {
        for (const int precision : {0, 2, 6}) {
            char printed[512];
            std::snprintf(printed, sizeof printed, "%.*f", precision, value);
            EXPECT_EQ(ktFixedText(value, precision), printed) << value << " " << precision;
        }
    }
    // Later tests share the process, so the old global locale must come back.
    std::locale::global(saved);
}

// Sixteen digits hide the error in 0.1, which seventeen would show as 0.10000000000000001.
TEST(KtWriteFullDoubleTest, WritesSixteenSignificantDigitsInGeneralNotation) {
    struct Case {
        double value;
        const char* expected;
    };
    const Case cases[] = {
        {0.1, "0.1"},       {1.0 / 3.0, "0.3333333333333333"}, {1e20, "1e+20"}, {-2.5e-7, "-2.5e-07"},
        {0.0, "0"},         {123456789012345678.0, "1.234567890123457e+17"},
        {std::numeric_limits<double>::infinity(), "inf"},
    };
    for (const Case& c : cases) {
        KtOSStream out;
        ktWriteFullDouble(out, c.value);
        EXPECT_STREQ(out.text(), c.expected);
    }
}

TEST(KtWriteFullDoubleTest, IgnoresTheStreamsWidthAndFlags) {
    KtOSStream out;
    out << std::setw(12) << std::fixed << std::showpos;
    ktWriteFullDouble(out, 0.25);
    EXPECT_STREQ(out.text(), "0.25");
}

}  // namespace
