/*
 * Checks reading an integer in two steps: a scan that gives sign, magnitude and stopping point,
 * then a fit into a range. The scan itself knows nothing of the target type, so a number too big
 * for int is no error until the second step. Overflow means the magnitude did not fit even in
 * unsigned long.
 */
#include "toolkit/strings/ktNumberScan.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

namespace {

TEST(ktScanInteger, ReadsSignAndDigitsOfTheBaseUpToTheEnd) {
    struct Case {
        const char* text;
        int length;  // where the text ends for the scanner; -1 for all of it
        int base;
        int used;
        bool negative;
        unsigned long magnitude;
    };
    // A prefix counts only if a digit follows it: "0xg" uses just the 0, and so does "0x1f" cut
    // after 2. Base 0 picks the base from the text, so "017" is 15 and "08" stops at the 8. A sign
    // without digits uses nothing.
    const Case cases[] = {
        {"123x", -1, 10, 3, false, 123},
        {"-42", -1, 10, 3, true, 42},
        {"+7", -1, 10, 2, false, 7},
        {" 7", -1, 10, 0, false, 0},  // white space is the caller's
        {"+-7", -1, 10, 0, false, 0},
        {"-", -1, 10, 0, false, 0},
        {"0x1f", -1, 10, 1, false, 0},
        {"0x1f", -1, 16, 4, false, 31},
        {"1f", -1, 16, 2, false, 31},
        {"0xg", -1, 16, 1, false, 0},
        {"0x1f", -1, 0, 4, false, 31},
        {"017", -1, 0, 3, false, 15},
        {"08", -1, 0, 1, false, 0},
        {"9", -1, 0, 1, false, 9},
        // The end bounds the scan even where digits follow it.
        {"12345", 2, 10, 2, false, 12},
        {"0x1f", 2, 16, 1, false, 0},
        {"-5", 1, 10, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const int length = c.length < 0 ? static_cast<int>(std::strlen(c.text)) : c.length;
        const KtIntegerScan scan = ktScanInteger(c.text, c.text + length, c.base);
        EXPECT_EQ(scan.stop - c.text, c.used);
        EXPECT_EQ(scan.negative, c.negative);
        EXPECT_EQ(scan.magnitude, c.magnitude);
        EXPECT_FALSE(scan.overflow);
    }
}

TEST(ktIntegerInRange, GivesTheValueOrTheNearestLimit) {
    struct Case {
        const char* text;
        bool inRange;
        long value;
    };
    const Case cases[] = {
        {"2147483647", true, INT_MAX},   {"-2147483648", true, INT_MIN},
        {"2147483648", false, INT_MAX},  {"-2147483649", false, INT_MIN},
        {"99999999999999999999", false, INT_MAX}, {"-99999999999999999999", false, INT_MIN},
        {"0", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const KtIntegerScan scan = ktScanInteger(c.text, c.text + std::strlen(c.text), 10);
        // Out of range, the value must still be set, to the limit on the number's side.
        long value = -1;
        EXPECT_EQ(ktIntegerInRange(scan, INT_MIN, INT_MAX, &value), c.inRange);
        EXPECT_EQ(value, c.value);
    }
    const char* huge = "99999999999999999999";
    EXPECT_TRUE(ktScanInteger(huge, huge + std::strlen(huge), 10).overflow);
}

}  // namespace
