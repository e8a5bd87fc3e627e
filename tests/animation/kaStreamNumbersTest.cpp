/*
 * Checks the reading and writing of numbers on standard streams against fixed values and texts.
 * The readers are judged by the value, the stream's state bits and the characters left behind, the
 * writers by the text they produce. One sweep joins the two sides by feeding written text back to
 * the reader, so a fault in either shows there. Each test builds its own streams, so the tests can
 * run in any order.
 */
#include "animation/kaStreamNumbersPrivate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <locale>
#include <sstream>
#include <string>
#include <utility>

namespace {

struct ExtractCase {
    const char* input;
    bool read;
    float value;
    const char* rest;  // what the stream still holds afterwards
};

// Reads the buffer directly, so leading blanks are kept in the result. It also wipes the fail bit,
// so fail() has to be checked before this is called.
std::string restOf(std::istream& in) {
    in.clear();
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(kaStreamNumbers, ExtractFloatTakesWhatAStreamWouldCollect) {
    const ExtractCase cases[] = {
        {"  0.5 7", true, 0.5f, " 7"},   {"-2e3x", true, -2000.0f, "x"},  {"+.25", true, 0.25f, ""},
        {"1.", true, 1.0f, ""},          {"1e", false, 0, ""},           {"1e+", false, 0, ""},
        {"e5", false, 0, "e5"},          {"nan", false, 0, "nan"},        {"inf", false, 0, "inf"},
        {"1e39", false, 0, ""},          {"-", false, 0, ""},             {"   ", false, 0, ""},
        {"1.5.5", true, 1.5f, ".5"},
        // The largest float as 8 significant digits write it lies above it,
        // yet rounds to it; a value that does not is refused.
        {"3.4028235e+38 1", true, 3.4028235e38f, " 1"}, {"-3.40282356e38", true, -3.4028235e38f, ""},
        {"3.4028236e38", false, 0, ""},
    };
    for (const ExtractCase& c : cases) {
        std::istringstream in(c.input);
        // The -7 shows that a refused number leaves the variable untouched, where the standard >>
        // would store a 0 or a limit.
        float value = -7;
        EXPECT_EQ(kaExtractFloat(in, value), c.read) << c.input;
        EXPECT_EQ(value, c.read ? c.value : -7.0f) << c.input;
        EXPECT_EQ(in.fail(), !c.read) << c.input;
        EXPECT_EQ(restOf(in), c.rest) << c.input;
    }
}

TEST(kaStreamNumbers, ExactPrecisionAddsADigitOnlyWhereTheTextWouldReadBackAsAnotherFloat) {
    // Near 1e-4 floats lie about 7.3e-12 apart, while 8 significant digits step by 1e-11, so two
    // floats can share one text and a ninth digit is needed. 16777216 has just 8 digits and is
    // exact.
    const std::pair<float, int> cases[] = {
        {0.5f, 8}, {0.1f, 8}, {-2.0f, 8}, {1e10f, 8}, {1.00000005e-4f, 9}, {16777216.0f, 8}, {0.70710677f, 8},
    };
    for (const auto& [value, digits] : cases) EXPECT_EQ(kaExactPrecision(value, 8), digits) << value;
    // Every float of a sweep comes back from its text.
    std::ostringstream out;
    // Steps of about 1e-9 give some 100,000 values.
    for (float value = 1e-4f; value < 2e-4f; value = std::nextafter(value, 1.0f) + 1e-9f) {
        char field[64];
        const int length = kaExactGeneralField(field, out, value, 8, 9);
        float back = 0;
        std::istringstream in(std::string(field, static_cast<std::size_t>(length)));
        ASSERT_TRUE(kaExtractFloat(in, back)) << value;
        ASSERT_EQ(back, value);
    }
}

TEST(kaStreamNumbers, ExtractIntRefusesOverflowAndSetsEndOfInput) {
    std::istringstream in(" -2147483648 2147483648");
    int value = 0;
    EXPECT_TRUE(kaExtractInt(in, value));
    EXPECT_EQ(value, -2147483647 - 1);
    EXPECT_FALSE(kaExtractInt(in, value));
    // The refused number is still consumed to its last digit.
    EXPECT_TRUE(in.eof());

    std::istringstream last("12");
    EXPECT_TRUE(kaExtractInt(last, value));
    EXPECT_EQ(value, 12);
    EXPECT_TRUE(last.eof());
    EXPECT_FALSE(last.fail());
    EXPECT_FALSE(kaExtractInt(last, value));  // nothing is left
}

// A locale whose numbers group digits and use a decimal comma.
struct CommaNumbers : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The string holds the byte 3, not the digit character: groups of three. With this locale
    // applied, 1234567 would come out as 1.234.567.
    std::string do_grouping() const override { return "\3"; }
};

TEST(kaStreamNumbers, NumbersIgnoreTheStreamsLocale) {
    std::ostringstream out;
    out.imbue(std::locale(std::locale::classic(), new CommaNumbers));
    kaWriteGeneral(out, 1234.5, 8, 9);
    out.put('|');
    kaWriteInt(out, 1234567, 0);
    EXPECT_EQ(out.str(), "   1234.5|1234567");

    std::istringstream in("1234.5");
    in.imbue(std::locale(std::locale::classic(), new CommaNumbers));
    float value = 0;
    EXPECT_TRUE(kaExtractFloat(in, value));
    EXPECT_EQ(value, 1234.5f);
}

TEST(kaStreamNumbers, FieldsArePaddedAsTheAdjustmentFlagsSay) {
    const std::pair<std::ios::fmtflags, const char*> cases[] = {
        {std::ios::right, "***-12|  0.25"},
        {std::ios::left, "-12***|0.25  "},
        {std::ios::internal, "-***12|  0.25"},
    };
    // Internal adjustment puts the fill between sign and digits, so -12 in width 6 becomes -***12,
    // while 0.25 has no sign and is padded in front.
    for (const auto& [adjust, expected] : cases) {
        std::ostringstream out;
        out.setf(adjust, std::ios::adjustfield);
        out.fill('*');
        kaWriteInt(out, -12, 6);
        out.fill(' ');
        out.put('|');
        kaWriteGeneral(out, 0.25, 8, 6);
        EXPECT_EQ(out.str(), expected);
    }
}

TEST(kaStreamNumbers, FixedTextIsThePrintfText) {
    EXPECT_EQ(kaFixedText(30, 6), "30.000000");
    EXPECT_EQ(kaFixedText(1.0, 2), "1.00");
    // The double nearest to 0.005 lies slightly above it, so this rounds away from zero.
    EXPECT_EQ(kaFixedText(-0.005, 2), "-0.01");
    char printed[64];
    std::snprintf(printed, sizeof printed, "%.0f", 3e38);
    EXPECT_EQ(kaFixedText(3e38, 0), printed);
}

}  // namespace
