/*
 * Checks a curve that spreads its samples evenly over 0 to 1, interpolates linearly between them
 * and returns one minus the result.
 */
#include "math/KtInterpCurve.h"

#include <gtest/gtest.h>

namespace {

TEST(KtInterpCurveTest, SampledCurveEvaluatesOneMinusTheSamples)
{
    KtArray<float> samples(3);
    samples.data[0] = 0;
    samples.data[1] = 0.5f;
    samples.data[2] = 1;
    const KtInterpFloatArrayCurve curve(samples);
    EXPECT_FALSE(curve.isEmpty());
    EXPECT_FLOAT_EQ(1, curve.evaluate(0));
    // 0.25 lies half way between the samples 0 and 0.5, so the interpolated 0.25 becomes 0.75.
    EXPECT_FLOAT_EQ(0.75f, curve.evaluate(0.25f));
    EXPECT_FLOAT_EQ(0, curve.evaluate(1));
    EXPECT_TRUE(KtInterpFloatArrayCurve().isEmpty());
}

TEST(KtInterpCurveTest, CloneCopiesTheSamples)
{
    KtInterpFloatArrayCurve curve;
    curve.samples.append(0.2f);
    curve.samples.append(0.6f);
    const std::unique_ptr<KtInterpCurve> copy = curve.clone();
    curve.samples.data[0] = 0.9f;  // the copy keeps its own samples
    ASSERT_TRUE(copy);
    EXPECT_FALSE(copy->isEmpty());
    EXPECT_FLOAT_EQ(0.6f, copy->evaluate(0.5f));
    // The original now averages 0.9 and 0.6 to 0.75; the copy above still averages 0.2 and 0.6.
    EXPECT_FLOAT_EQ(0.25f, curve.evaluate(0.5f));
}

}  // namespace
