/*
 * Checks that numbers and characters are pulled out of a character range as a stream's >> would do
 * it. Each call moves the caller's cursor towards a given end and answers read, atEnd or failed.
 * The two tables of floats go through one shared helper, the ints loop over a table of their own,
 * and the remaining tests call the functions directly on part or all of one text.
 */
#include "textmodel/kaMDStreamNumbers.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

struct FloatCase {
    const char* text;
    KaMDExtraction result;
    float value;   // when read
    // Skipped white space counts too: " 1.5 2" gives 4, one blank and three characters. Rows that
    // fail expect 0, the cursor back at the start.
    int consumed;  // how far the cursor moves
};

// Extracts each case's whole text and checks the result, how far the cursor
// moved and the value, the sign of a zero included; a failed extraction
// leaves the value alone.
template <std::size_t N>
void expectFloatExtractions(const FloatCase (&cases)[N]) {
    for (const FloatCase& c : cases) {
        SCOPED_TRACE(c.text);
        const char* cursor = c.text;
        // No row expects -99, so finding it afterwards shows that nothing was stored.
        float value = -99;
        EXPECT_EQ(kaMDExtractFloat(cursor, c.text + std::strlen(c.text), value), c.result);
        EXPECT_EQ(cursor - c.text, c.consumed);
        const float expected = c.result == KaMDExtraction::read ? c.value : -99.0f;
        EXPECT_EQ(value, expected);
        // EXPECT_EQ takes -0.0f and 0.0f as equal; only the sign bit tells them apart.
        EXPECT_EQ(std::signbit(value), std::signbit(expected));
    }
}

TEST(kaMDStreamNumbers, FloatsReadAsAStreamExtractsThem) {
    // A number ends before the first character that cannot continue it, so "1.2.3" gives 1.2. An
    // exponent letter does belong to it, so "1e" fails as a whole instead of giving 1.
    const FloatCase cases[] = {
        {" 1.5 2", KaMDExtraction::read, 1.5f, 4},
        {"\t\n-0.25", KaMDExtraction::read, -0.25f, 7},
        {"+3e2x", KaMDExtraction::read, 300.0f, 4},
        {".5", KaMDExtraction::read, 0.5f, 2},
        {"7.", KaMDExtraction::read, 7.0f, 2},
        {"0x1", KaMDExtraction::read, 0.0f, 1},  // no hexadecimal form
        {"1.2.3", KaMDExtraction::read, 1.2f, 3},
        {"   ", KaMDExtraction::atEnd, 0, 3},
        {"", KaMDExtraction::atEnd, 0, 0},
        {"inf", KaMDExtraction::failed, 0, 0},
        {"nan", KaMDExtraction::failed, 0, 0},
        {"-", KaMDExtraction::failed, 0, 0},
        {".", KaMDExtraction::failed, 0, 0},
        {"1e", KaMDExtraction::failed, 0, 0},
        {"1e+", KaMDExtraction::failed, 0, 0},
    };
    expectFloatExtractions(cases);
}

TEST(kaMDStreamNumbers, FloatsBeyondTheFloatRangeFailAndTinyOnesBecomeDenormalsOrZero) {
    // 1e39 fits a double but not a float, and 1e400 fits neither; both must fail. 1e-320 is still
    // a subnormal double, but as a float it becomes a zero that keeps its sign.
    const FloatCase cases[] = {
        {"1e39", KaMDExtraction::failed, 0, 0},
        {"-1e39", KaMDExtraction::failed, 0, 0},
        {"1e400", KaMDExtraction::failed, 0, 0},
        {"-1e400", KaMDExtraction::failed, 0, 0},
        {"3.4028234e38", KaMDExtraction::read, 3.4028234e38f, 12},
        {"1e-40", KaMDExtraction::read, 1e-40f, 5},
        {"-1e-320", KaMDExtraction::read, -0.0f, 7},
        {"1e-400", KaMDExtraction::read, 0.0f, 6},
        {"-1e-400 ", KaMDExtraction::read, -0.0f, 7},
    };
    expectFloatExtractions(cases);
}

TEST(kaMDStreamNumbers, ReadingStopsAtTheEndGiven) {
    const char text[] = "12345 9";
    const char* cursor = text;
    float value = 0;
    // More digits follow the end given, so a reader that ran on to the blank would return 12345.
    ASSERT_EQ(kaMDExtractFloat(cursor, text + 2, value), KaMDExtraction::read);
    EXPECT_EQ(value, 12.0f);
    EXPECT_EQ(cursor, text + 2);

    cursor = text;
    int number = 0;
    ASSERT_EQ(kaMDExtractInt(cursor, text + 3, number), KaMDExtraction::read);
    EXPECT_EQ(number, 123);
    EXPECT_EQ(cursor, text + 3);

    // This range holds only the blank; the 9 lies just outside it.
    cursor = text + 5;
    char letter = 0;
    EXPECT_EQ(kaMDExtractChar(cursor, text + 6, letter), KaMDExtraction::atEnd);
    EXPECT_EQ(cursor, text + 6);
}

TEST(kaMDStreamNumbers, IntsReadWithinTheRangeOfInt) {
    struct Case {
        const char* text;
        KaMDExtraction result;
        int value;
        int consumed;
    };
    // Each limit of int is paired with the number one beyond it, and the long run of nines would
    // overflow 64 bits as well.
    const Case cases[] = {
        {" 42 ", KaMDExtraction::read, 42, 3},
        {"-7x", KaMDExtraction::read, -7, 2},
        {"+0", KaMDExtraction::read, 0, 2},
        {"2147483647", KaMDExtraction::read, INT_MAX, 10},
        {"-2147483648", KaMDExtraction::read, INT_MIN, 11},
        {"2147483648", KaMDExtraction::failed, 0, 0},
        {"-2147483649", KaMDExtraction::failed, 0, 0},
        {"99999999999999999999999", KaMDExtraction::failed, 0, 0},
        {"1.5", KaMDExtraction::read, 1, 1},
        {"-", KaMDExtraction::failed, 0, 0},
        {"--1", KaMDExtraction::failed, 0, 0},
        {"0x10", KaMDExtraction::read, 0, 1},
        {"x", KaMDExtraction::failed, 0, 0},
        {" \n", KaMDExtraction::atEnd, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const char* cursor = c.text;
        int value = -99;
        EXPECT_EQ(kaMDExtractInt(cursor, c.text + std::strlen(c.text), value), c.result);
        EXPECT_EQ(cursor - c.text, c.consumed);
        EXPECT_EQ(value, c.result == KaMDExtraction::read ? c.value : -99);
    }
}

TEST(kaMDStreamNumbers, CharsAreTheFirstByteAfterWhiteSpace) {
    const char text[] = " \t#rest";
    const char* cursor = text;
    char value = 0;
    ASSERT_EQ(kaMDExtractChar(cursor, text + std::strlen(text), value), KaMDExtraction::read);
    EXPECT_EQ(value, '#');
    EXPECT_EQ(cursor, text + 3);
}

}  // namespace
