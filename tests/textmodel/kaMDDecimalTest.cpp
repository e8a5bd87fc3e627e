#include "textmodel/kaMDDecimalPrivate.h"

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

// Reads the whole text with both precisions and checks each against the C
// library, bit for bit (the sign of a zero included); a value the library
// takes to an infinity is left to the caller.
template <class Number>
void expectLibraryValue(const std::string& text, Number library) {
    const char* first = text.c_str();
    const char* last = first + text.size();
    Number value = -1;
    const char* end = kaMDReadDecimal(first, last, value);
    if (!std::isfinite(library)) {
        EXPECT_EQ(end, first) << sizeof(Number);
        EXPECT_EQ(value, -1) << sizeof(Number);
        return;
    }
    EXPECT_EQ(end, last) << sizeof(Number);
    EXPECT_EQ(bitsOf(value), bitsOf(library)) << sizeof(Number);
    if constexpr (sizeof(Number) == 4) {
        // Zero-terminated text reads the same as far as the zero byte.
        Number inText = -1;
        EXPECT_EQ(kaMDReadDecimal(first, inText), last);
        EXPECT_EQ(bitsOf(inText), bitsOf(library));
    }
}

void expectLibraryValues(const std::string& text) {
    SCOPED_TRACE(text);
    expectLibraryValue(text, libraryFloat(text));
    expectLibraryValue(text, libraryDouble(text));
}

TEST(kaMDDecimal, TakesTheLongestPlainDecimalNumber) {
    struct Case {
        const char* text;
        int length;
        float value;
    };
    const Case cases[] = {
        {"12.5e3x", 6, 12500},  {"-0.25 ", 5, -0.25f}, {".5", 2, 0.5f},   {"5.", 2, 5},         {"-.5", 3, -0.5f},
        {"1.2.3", 3, 1.2f},     {"1e", 1, 1},          {"1e+", 1, 1},     {"1E-7}", 4, 1e-7f},  {"1e5e3", 3, 1e5f},
        {"007", 3, 7},          {"0.05", 4, 0.05f},    {"3\n4", 1, 3},    {"0x1p3", 1, 0},      {".", 0, -1},
        {"-", 0, -1},           {"+1", 0, -1},         {"e5", 0, -1},     {"inf", 0, -1},       {"nan", 0, -1},
        {"", 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        float value = -1;
        EXPECT_EQ(kaMDReadDecimal(c.text, c.text + std::strlen(c.text), value) - c.text, c.length);
        EXPECT_EQ(value, c.value);
        float inText = -1;
        EXPECT_EQ(kaMDReadDecimal(c.text, inText) - c.text, c.length);
        EXPECT_EQ(inText, c.value);
    }
    // Nothing at or after the end given is looked at.
    const char text[] = "12345e7";
    double value = 0;
    EXPECT_EQ(kaMDReadDecimal(text, text + 3, value), text + 3);
    EXPECT_EQ(value, 123);
    EXPECT_EQ(kaMDReadDecimal(text, text + 6, value), text + 5);
    EXPECT_EQ(value, 12345);
}

TEST(kaMDDecimal, ReadsHardCasesAsTheLibraryDoes) {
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
        "1.7976931348623157e308", "1e309", "-1e400", "3.4028236e38", "-1e39",
        // Exponents of every size, and digits past those held in 64 bits.
        "1e99999999999", "1e-99999999999", "0.0000000000000000000000000000000000000000000000001",
        "12345678901234567890123", "1.2345678901234567890123e-5", "16777217", "9007199254740993e-22",
    };
    for (const char* text : cases) expectLibraryValues(text);
}

TEST(kaMDDecimal, ReadsGeneratedNumbersAsTheLibraryDoes) {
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
