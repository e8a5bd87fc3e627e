/*
 * Checks how doubles narrow to floats and how numbers read from a stream reach their output
 * variables. The first test calls the narrowing directly with values around the edge of the float
 * range. The other two run the readers on string streams; where a read must fail, the outputs are
 * preset to a value the text does not hold, so an unwanted store shows.
 */
#include "model/kaLegacyNumbersPrivate.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <sstream>

namespace {

TEST(kaLegacyNumbers, NarrowingRoundsToNearestUpToHalfAStepBeyondTheLargestFloat) {
    // FLT_MAX is 2^128 - 2^104 and its step is 2^104, so half a step is 2^103; that exact tie
    // already goes to infinity, while a quarter step, 2^102, falls back to FLT_MAX.
    const double halfStep = std::ldexp(1.0, 103);
    const double justBelowHalfStep = static_cast<double>(FLT_MAX) + std::ldexp(1.0, 102);
    const float infinity = std::numeric_limits<float>::infinity();
    struct Case {
        double value;
        float narrowed;
    };
    const Case cases[] = {
        {0.5, 0.5f},
        {-1e-300, -0.0f},
        {static_cast<double>(FLT_MAX), FLT_MAX},
        {justBelowHalfStep, FLT_MAX},
        {-justBelowHalfStep, -FLT_MAX},
        {static_cast<double>(FLT_MAX) + halfStep, infinity},
        {-(static_cast<double>(FLT_MAX) + halfStep), -infinity},
        {1e300, infinity},
        {std::numeric_limits<double>::infinity(), infinity},
        {-std::numeric_limits<double>::infinity(), -infinity},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const float narrowed = kaNarrowToFloat(c.value);
        EXPECT_EQ(narrowed, c.narrowed);
        // -0.0f equals 0.0f, so only the sign bit shows that -1e-300 kept its sign.
        EXPECT_EQ(std::signbit(narrowed), std::signbit(c.narrowed));
    }
    // NaN compares unequal even to itself, so it cannot be a row of the table.
    EXPECT_TRUE(std::isnan(kaNarrowToFloat(std::numeric_limits<double>::quiet_NaN())));
}

TEST(kaLegacyNumbers, FloatsAreStoredOnlyWhenRead) {
    std::istringstream in("0.5 0.25 x");
    float first = 0;
    float second = 0;
    float third = 7;
    EXPECT_TRUE(kaReadLegacyFloat(in, first));
    EXPECT_TRUE(kaReadLegacyFloat(in, second));
    EXPECT_FALSE(kaReadLegacyFloat(in, third));
    EXPECT_EQ(first, 0.5f);
    EXPECT_EQ(second, 0.25f);
    EXPECT_EQ(third, 7);

    std::istringstream partial("1 2 x");
    float a = 9;
    float b = 9;
    float c = 9;
    // Two numbers parse before the x, yet none of the three outputs may change.
    EXPECT_FALSE(kaReadLegacyFloat3(partial, a, b, c));
    EXPECT_EQ(a, 9);
    EXPECT_EQ(b, 9);
    EXPECT_EQ(c, 9);
}

TEST(kaLegacyNumbers, NumbersBeyondTheFloatRangeFailTheStreamAndStoreNothing) {
    for (const char* text : {"1e39", "-1e39", "3.5e38"}) {
        SCOPED_TRACE(text);
        std::istringstream in(text);
        float value = 7;
        EXPECT_FALSE(kaReadLegacyFloat(in, value));
        EXPECT_TRUE(in.fail());
        EXPECT_EQ(value, 7);
    }
    // The number out of range takes each position in turn, so good numbers before it must not be
    // stored either.
    for (const char* text : {"1e39 0 0", "0 -1e39 0", "0 0 1e39"}) {
        SCOPED_TRACE(text);
        std::istringstream in(text);
        float a = 9;
        float b = 9;
        float c = 9;
        EXPECT_FALSE(kaReadLegacyFloat3(in, a, b, c));
        EXPECT_TRUE(in.fail());
        EXPECT_EQ(a, 9);
        EXPECT_EQ(b, 9);
        EXPECT_EQ(c, 9);
    }
    // The largest float itself, and what rounds down to it, still read.
    std::istringstream largest("3.4028234e38 -3.40282356e38");
    // 3.40282356e38 lies above FLT_MAX, about 3.40282347e38, but below the tie near 3.40282357e38.
    float a = 0;
    float b = 0;
    EXPECT_TRUE(kaReadLegacyFloat(largest, a));
    EXPECT_TRUE(kaReadLegacyFloat(largest, b));
    EXPECT_EQ(a, FLT_MAX);
    EXPECT_EQ(b, -FLT_MAX);
}

}  // namespace
