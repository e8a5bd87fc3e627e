/*
 * Checks interpolation of scalars, sampled curves, rotations and whole frames between two or three
 * keys. Expected values come from cases with a closed form: a known parabola, or turns about one
 * axis, where the angles simply interpolate. Small builders turn angles and offsets into matrices
 * for both the keys and the expected result. Apart from the values, the tests fix how the routines
 * behave outside the key range and when the destination is one of the inputs.
 */
#include "math/ktInterpolation.h"

#include "math/ktMat3.h"
#include "math/ktMat4.h"
#include "math/ktTransform.h"
#include "tests/math/MathTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>

using math_test::expectFrameNear;
using math_test::expectMatrixNear;

namespace {

KtArray<float> makeSamples(std::initializer_list<float> values)
{
    return math_test::makeArray(values);
}

// Starts from the identity and applies the turns in the order x, y, z. Rotations about different
// axes do not commute, so another order would give other keys.
void rotation(float* R, float ax, float ay, float az)
{
    ktMat3Copy(R, ktMat3Identity);
    ktMat3RotateX(R, ax);
    ktMat3RotateY(R, ay);
    ktMat3RotateZ(R, az);
}

void rotationZ(float* R, float angle)
{
    rotation(R, 0, 0, angle);
}

TEST(ktInterpolationTest, QuadraticThroughThreeKeys)
{
    // The keys (0, 0), (1, 1) and (2, 4) lie on t², which gives 9 at t = 3, beyond the last key.
    EXPECT_EQ(9, ktQuadraticInterpolate(0, 0, 1, 1, 2, 4, 3));
    // y = 2t² - t + 3 through keys at -1, 0.5 and 2.
    struct Case {
        float t;
        float y;
    };
    const Case cases[] = {{-1, 6}, {0.5f, 3}, {2, 9}, {1, 4}, {3, 18}, {0, 3}};
    for (const Case& c : cases)
        EXPECT_NEAR(c.y, ktQuadraticInterpolate(-1, 6, 0.5f, 3, 2, 9, c.t), 1e-5f) << c.t;
    // At each knot the knot's value.
    const float knots[3] = {1, 2, 4};
    const float values[3] = {5, -1, 2};
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(values[i], ktQuadraticInterpolate(1, 5, 2, -1, 4, 2, knots[i]));
}

TEST(ktInterpolationTest, SampleCurve)
{
    struct Case {
        KtArray<float> samples;
        float u;
        float value;
    };
    // The result is 1 minus the linearly interpolated sample. For three samples u = 0.75 is
    // position 1.5, halfway between 0.5 and 1, so 1 - 0.75 = 0.25. Below 0 the first segment is
    // extended: u = -1 is position -2, giving 0 - 2·0.5 = -1 and the result 2. Above 1 the last
    // sample holds.
    const Case cases[] = {
        {makeSamples({0, 1}), 0.25f, 0.75f},
        {makeSamples({0, 0.5f, 1}), 1, 0},  // the last sample alone
        {makeSamples({0, 0.5f, 1}), 0, 1},
        {makeSamples({0, 0.5f, 1}), 0.75f, 0.25f},
        {makeSamples({0.3f}), 0, 0.7f},
        {makeSamples({0.3f}), 1, 0.7f},
        // Outside [0, 1] the index stays in the array.
        {makeSamples({0, 0.5f, 1}), 5, 0},
        {makeSamples({0, 0.5f, 1}), -1, 2},
        {makeSamples({0.2f, 0.6f}), -0.5f, 1},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.value, ktSampleCurve(c.samples, c.u)) << c.u;
    // NaN must come through as NaN and not turn into an index.
    EXPECT_TRUE(std::isnan(ktSampleCurve(makeSamples({0, 1}), std::numeric_limits<float>::quiet_NaN())));
}

TEST(ktInterpolationTest, RotationBetweenTwoKeys)
{
    float A[9], B[9], expected[9], dst[9];
    rotationZ(A, 0);
    rotationZ(B, 1);
    rotationZ(expected, 0.5f);
    EXPECT_EQ(dst, ktInterpolateRotation(dst, A, B, 0.5f));
    expectMatrixNear(expected, dst, 1e-6f);

    rotation(A, 0.3f, -0.8f, 2.0f);
    rotation(B, -1.0f, 0.4f, 0.5f);
    ktInterpolateRotation(dst, A, B, 0);
    expectMatrixNear(A, dst, 1e-6f);
    ktInterpolateRotation(dst, A, B, 1);
    expectMatrixNear(B, dst, 1e-5f);

    // Half way, the same step leads from A to the middle and on to B.
    float middle[9], end[9];
    ktInterpolateRotation(middle, A, B, 0.5f);
    float step[9], transposedA[9];
    ktMat3Transpose(transposedA, A);
    // The transpose of a rotation is its inverse, so step · A = middle. Applying the same step
    // once more must land on B, which shows that the turn is divided evenly for general axes too.
    ktMat3Multiply(step, middle, transposedA);
    ktMat3Multiply(end, step, middle);
    expectMatrixNear(B, end, 1e-5f);

    // Writing over an input.
    float intoA[9];
    ktMat3Copy(intoA, A);
    ktInterpolateRotation(intoA, intoA, B, 0.5f);
    // Tolerance 0, because writing over an input must not change the arithmetic: both inputs have
    // to be read before the first element is stored.
    expectMatrixNear(middle, intoA, 0);
    float intoB[9];
    ktMat3Copy(intoB, B);
    ktInterpolateRotation(intoB, A, intoB, 0.5f);
    expectMatrixNear(middle, intoB, 0);
}

TEST(ktInterpolationTest, RotationThroughThreeKeys)
{
    float A[9], B[9], C[9];
    rotationZ(A, 0);
    rotationZ(B, 1);
    rotationZ(C, 2);
    // Each key's angle equals its knot, so the expected angle is t itself, at the knots and
    // between them.
    for (float t : {0.0f, 0.3f, 1.0f, 1.7f, 2.0f}) {
        SCOPED_TRACE(t);
        float expected[9], dst[9];
        rotationZ(expected, t);
        EXPECT_EQ(dst, ktInterpolateRotation3(dst, A, B, C, 0, 1, 2, t));
        expectMatrixNear(expected, dst, 1e-5f);
    }

    // General rotations at uneven knots come back at their knots.
    rotation(A, 0.3f, -0.8f, 2.0f);
    rotation(B, 0.1f, 0.2f, 1.0f);
    rotation(C, -0.5f, 0.4f, 0.5f);
    const float* keys[3] = {A, B, C};
    const float knots[3] = {-1, 0.5f, 4};
    for (int i = 0; i < 3; ++i) {
        float dst[9];
        ktInterpolateRotation3(dst, A, B, C, knots[0], knots[1], knots[2], knots[i]);
        expectMatrixNear(keys[i], dst, 1e-5f);
    }
}

// Places the rotation in the upper 3x3 block and the translation in elements 12 to 14, the last
// row.
KtCoordSystem frame(float ax, float ay, float az, float tx, float ty, float tz)
{
    float R[9];
    rotation(R, ax, ay, az);
    KtCoordSystem M = ktMat4Identity;
    ktMat4SetRotation(M, R);
    M.m[12] = tx;
    M.m[13] = ty;
    M.m[14] = tz;
    return M;
}

TEST(ktInterpolationTest, CoordSystemBetweenTwoKeys)
{
    KtCoordSystem A = frame(0, 0, 0.2f, 1, 2, 3);
    const KtCoordSystem B = frame(0, 0, 1.0f, 5, -2, 3);
    A.m[3] = 7;  // column 3 of the inputs plays no part
    KtCoordSystem dst;
    // A quarter of the way the angle is 0.2 + 0.25·0.8 = 0.4 and the translation (1 + 1, 2 - 1,
    // 3).
    ktInterpolateCoordSystem(dst, A, B, 0.25f);
    expectFrameNear(frame(0, 0, 0.4f, 2, 1, 3), dst, 1e-5f);
    // Column 3 is written as that of an affine frame, although A holds a 7 there.
    EXPECT_EQ(0, dst.m[3]);
    EXPECT_EQ(1, dst.m[15]);

    // Extrapolation and writing over an input.
    KtCoordSystem intoA = A;
    // Nothing is clamped at 1: the angle becomes 0.2 + 1.5·0.8 = 1.4 and x becomes 1 + 1.5·4 = 7.
    ktInterpolateCoordSystem(intoA, intoA, B, 1.5f);
    expectFrameNear(frame(0, 0, 1.4f, 7, -4, 3), intoA, 1e-5f);
}

TEST(ktInterpolationTest, CoordSystemThroughThreeKeys)
{
    const KtCoordSystem A = frame(0, 0.1f, 0, 0, 0, 1);
    const KtCoordSystem B = frame(0, 0.3f, 0, 1, 2, 1);
    const KtCoordSystem C = frame(0, 0.5f, 0, 4, 4, 1);
    KtCoordSystem dst;
    // Rotation linear in t, translation x = t², y = 2t.
    ktInterpolateCoordSystem3(dst, A, B, C, 0, 1, 2, 1.5f);
    expectFrameNear(frame(0, 0.4f, 0, 2.25f, 3, 1), dst, 1e-5f);
    ktInterpolateCoordSystem3(dst, A, B, C, 0, 1, 2, 2);
    expectFrameNear(C, dst, 1e-5f);
}

}  // namespace
