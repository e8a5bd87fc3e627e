#include "textmodel/kaMDDecimal.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <random>
#include <string>

#include "support/MessageTestSupport.h"
#include "textmodel/KaMDCursor.h"
#include "textmodel/kaMDStreamNumbers.h"

namespace {

locale_t classicLocale() {
    static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// The C library's conversions in the classic locale: the values the readers
// gave before the fast conversion, and the yardstick for it.
float libraryFloat(const std::string& text) { return strtof_l(text.c_str(), nullptr, classicLocale()); }
double libraryDouble(const std::string& text) { return strtod_l(text.c_str(), nullptr, classicLocale()); }

template <class Number>
auto bitsOf(Number value) {
    using Bits = std::conditional_t<sizeof(Number) == 4, std::uint32_t, std::uint64_t>;
    Bits bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Converts the whole text with both precisions and checks each against the
// C library, bit for bit (the sign of a zero included); a value the library
// takes to an infinity is left to the caller.
template <class Number>
void expectLibraryValue(const char* first, const char* end, Number library) {
    Number value = -1;
    const bool converted = kaMDConvertDecimal(first, end, value);
    EXPECT_EQ(converted, std::isfinite(library)) << sizeof(Number);
    if (converted) {
        EXPECT_EQ(bitsOf(value), bitsOf(library)) << sizeof(Number);
    }
}

void expectLibraryValues(const std::string& text) {
    SCOPED_TRACE(text);
    const char* first = text.c_str();
    const char* end = first + text.size();
    ASSERT_EQ(kaMDScanDecimal(first, end), end);
    expectLibraryValue(first, end, libraryFloat(text));
    expectLibraryValue(first, end, libraryDouble(text));
}

TEST(kaMDDecimal, ScanTakesTheLongestPlainDecimalNumber) {
    struct Case {
        const char* text;
        int length;
    };
    const Case cases[] = {
        {"12.5e3x", 6}, {"-0.25 ", 5}, {".5", 2},     {"5.", 2},      {"-.5", 3},    {"1.2.3", 3},
        {"1e", 1},      {"1e+", 1},    {"1E-7}", 4},  {"1e5e3", 3},   {"007", 3},    {".", 0},
        {"-", 0},       {"+1", 0},     {"e5", 0},     {"inf", 0},     {"nan", 0},    {"0x1p3", 1},
        {"", 0},        {"3\n4", 1},
    };
    for (const Case& c : cases) {
        const char* end = c.text + std::strlen(c.text);
        EXPECT_EQ(kaMDScanDecimal(c.text, end) - c.text, c.length) << c.text;
    }
    // Nothing at or after the end given is looked at.
    const char text[] = "12345e7";
    EXPECT_EQ(kaMDScanDecimal(text, text + 3), text + 3);
    EXPECT_EQ(kaMDScanDecimal(text, text + 6), text + 5);
}

TEST(kaMDDecimal, ConvertsHardCasesAsTheLibraryDoes) {
    const char* const cases[] = {
        "0", "-0", "0.000", "1", "-1", "0.1", "3.14159", "-36.5636", "137.479", "1e10", "1E-7",
        // Halfway between two floats, and just either side of it.
        "1.000000059604644775390625", "1.0000000596046447753906249", "1.0000000596046447753906251",
        // Halfway between two doubles.
        "9007199254740993", "9007199254740993.0000000000000001",
        // More digits than 64 bits hold.
        "123456789012345678901234567890", "0.000000000000000000000000000000123456789012345678901234567890",
        "3.4028234663852885981170418348451692544e38",
        // The ends of the ranges (halfway past the largest float is beyond
        // it), subnormals and values too small for them.
        "3.4028235e38", "3.4028235677973366e38", "3.40282356779733661637539395458142568448e38",
        "1.17549435e-38", "1.4e-45", "7e-46",
        "1e-40", "-1e-40", "1e-50", "-1e-50", "2.2250738585072014e-308", "4.9e-324", "1e-400", "-1e-400",
        "1.7976931348623157e308", "1e309",
    };
    for (const char* text : cases) expectLibraryValues(text);
}

TEST(kaMDDecimal, ConvertsGeneratedNumbersAsTheLibraryDoes) {
    // Numbers of every length and scale, written the ways a file may hold
    // them; the conversion must agree with the library on each.
    std::mt19937 random(20261219);
    std::uniform_int_distribution<int> digitCount(1, 30), digit(0, 9), exponent(-60, 60), coin(0, 3);
    for (int i = 0; i < 100000; ++i) {
        std::string text = coin(random) == 0 ? "-" : "";
        const int digits = digitCount(random);
        const int point = std::uniform_int_distribution<int>(0, digits)(random);
        for (int k = 0; k < digits; ++k) {
            if (k == point) text += '.';
            text += static_cast<char>('0' + digit(random));
        }
        if (coin(random) != 0) text += (coin(random) & 1 ? "e" : "E") + std::to_string(exponent(random));
        expectLibraryValues(text);
    }
}

TEST(kaMDDecimal, LeavesValuesBeyondTheRangeToTheCaller) {
    struct Case {
        const char* text;
        bool asFloat;
        bool asDouble;
    };
    const Case cases[] = {
        {"3.4028236e38", false, true},
        {"-1e39", false, true},
        {"1e309", false, false},
        {"-1e400", false, false},
    };
    for (const Case& c : cases) {
        const char* end = c.text + std::strlen(c.text);
        float single = 7;
        double wide = 7;
        EXPECT_EQ(kaMDConvertDecimal(c.text, end, single), c.asFloat) << c.text;
        EXPECT_EQ(kaMDConvertDecimal(c.text, end, wide), c.asDouble) << c.text;
        if (!c.asFloat) {
            EXPECT_EQ(single, 7.0f) << c.text;
        }
        if (!c.asDouble) {
            EXPECT_EQ(wide, 7.0) << c.text;
        }
    }
}

class kaMDDecimalReaders : public figmerge_test::GlobalMessagesTest {};

TEST_F(kaMDDecimalReaders, EachReaderKeepsTheRoundingOfItsOwnPath) {
    // Just above halfway between the floats 1 and 1 + 2^-23, but by less
    // than half a double's step: read straight as a float it rounds up;
    // through the nearest double (exactly halfway) it rounds to even, down.
    const char* const text = "1.000000059604644776257986737988403547205962240695953369140625";
    const float up = std::nextafter(1.0f, 2.0f);

    KtMessageList list;
    const char* cursor = text;
    bool ok = false;
    EXPECT_EQ(kaMDParseFloat(cursor, &list, &ok), up);
    EXPECT_TRUE(ok);
    EXPECT_EQ(*cursor, '\0');

    cursor = text;
    float streamValue = 0;
    ASSERT_EQ(kaMDExtractFloat(cursor, text + std::strlen(text), streamValue), KaMDExtraction::read);
    EXPECT_EQ(streamValue, 1.0f);
    EXPECT_EQ(streamValue, static_cast<float>(libraryDouble(text)));
    EXPECT_EQ(*cursor, '\0');
}

TEST_F(kaMDDecimalReaders, ReadersKeepTheLibraryForWhatIsNotPlain) {
    // Hexadecimal and tiny values on the cursor path, as the C library reads
    // them; an overflow refused by both readers.
    KtMessageList list;
    for (const char* text : {"0x1.8p1 ", "-0x10 ", "1e-50 ", "1e-40 "}) {
        const char* cursor = text;
        bool ok = false;
        EXPECT_EQ(bitsOf(kaMDParseFloat(cursor, &list, &ok)), bitsOf(libraryFloat(text))) << text;
        EXPECT_TRUE(ok) << text;
        EXPECT_EQ(*cursor, ' ') << text;
    }
    const char* overflow = "3.5e38";
    const char* cursor = overflow;
    bool ok = true;
    EXPECT_EQ(kaMDParseFloat(cursor, &list, &ok), 0.0f);
    EXPECT_FALSE(ok);
    float value = 5;
    cursor = overflow;
    EXPECT_EQ(kaMDExtractFloat(cursor, overflow + 6, value), KaMDExtraction::failed);
    EXPECT_EQ(value, 5.0f);
}

}  // namespace
