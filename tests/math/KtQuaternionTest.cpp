/*
 * Checks quaternion rotations against rotation matrices built in other ways. Quaternions are made
 * from an axis and an angle or from a matrix, turned into matrices and compared with the axis or
 * Euler builders, and the rotation of a point is compared with a row vector times the matrix.
 * Composition, conjugation and slerp are checked on top of that convention. A quaternion and its
 * negative give the same rotation, so tests compare matrices where the sign is open and components
 * where it matters.
 */
#include "math/KtQuaternion.h"

#include "math/ktEuler.h"
#include "math/ktMat3.h"
#include "math/ktMat4.h"
#include "math/ktTransform.h"
#include "tests/math/MathTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using math_test::expectMatrixNear;

namespace {

// Stores w first and uses half the angle, as unit quaternions require. The axis may have any
// length except zero, since it is divided by that length.
KtQuaternion axisAngle(KtPoint axis, float angle)
{
    const float length = ktVec3Length(axis);
    const float s = std::sin(angle / 2);
    return {std::cos(angle / 2), axis.x / length * s, axis.y / length * s, axis.z / length * s};
}

// Compares component by component, so q and -q count as different although they turn points alike.
void expectQuatNear(const KtQuaternion& expected, const KtQuaternion& actual, float tolerance)
{
    EXPECT_NEAR(expected.w, actual.w, tolerance);
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

// The rotation matrix about a unit axis as the 4x4 builder makes it.
void axisMatrix(float* dst, KtPoint axis, float angle)
{
    const float length = ktVec3Length(axis);
    axis = {axis.x / length, axis.y / length, axis.z / length};
    // The builder changes the matrix it is given, so starting from the identity leaves the pure
    // rotation.
    KtCoordSystem M = ktMat4Identity;
    ktMat4RotateAxis(M, axis, angle);
    ktMat4GetRotation(M, dst);
}

TEST(KtQuaternionTest, MatrixOfHalfAngleQuaternionIsTheXRotation)
{
    float expected[9];
    ktMat3Copy(expected, ktMat3Identity);
    ktMat3RotateX(expected, 1);
    float M[9];
    // The half angle 0.5 stands for a turn by 1, the angle used for the expected matrix.
    ktQuaternionToMat3(M, {std::cos(0.5f), std::sin(0.5f), 0, 0});
    expectMatrixNear(expected, M, 1e-6f);
}

TEST(KtQuaternionTest, MatrixAndRotationAgreeWithTheAxisRotation)
{
    struct Case {
        KtPoint axis;
        float angle;
    };
    const Case cases[] = {
        {{0, 0, 1}, 0.7f}, {{0, 1, 0}, -2.0f}, {{1, 2, 3}, 1.3f}, {{-1, 0.5f, 0.25f}, 3.0f}, {{1, 1, 0}, 0},
    };
    const KtPoint points[] = {{1, 0, 0}, {0, 1, 0}, {0.3f, -2, 5}};
    for (const Case& c : cases) {
        const KtQuaternion q = axisAngle(c.axis, c.angle);
        float expected[9];
        axisMatrix(expected, c.axis, c.angle);
        float M[9];
        ktQuaternionToMat3(M, q);
        expectMatrixNear(expected, M, 1e-6f);
        for (const KtPoint& p : points) {
            KtPoint turned = p;
            // The point goes in as a row vector; with the transposed convention the two results
            // would turn in opposite directions.
            ktVec3MulMat3InPlace(turned, M);
            const KtPoint rotated = ktQuatRotate(p, q);
            EXPECT_NEAR(turned.x, rotated.x, 1e-5f);
            EXPECT_NEAR(turned.y, rotated.y, 1e-5f);
            EXPECT_NEAR(turned.z, rotated.z, 1e-5f);
        }
    }
}

TEST(KtQuaternionTest, ProductAppliesTheRightFactorFirst)
{
    const KtQuaternion q1 = axisAngle({0, 0, 1}, 0.9f);
    const KtQuaternion q2 = axisAngle({1, -1, 2}, 0.4f);
    KtQuaternion product;
    ktQuatMultiply(product, q1, q2);
    float m1[9], m2[9], expected[9], actual[9];
    ktQuaternionToMat3(m1, q1);
    ktQuaternionToMat3(m2, q2);
    // A row vector in p · m2 · m1 meets m2 first, so the matrix of q1 · q2 is the product of the
    // matrices in reverse order.
    ktMat3Multiply(expected, m2, m1);
    ktQuaternionToMat3(actual, product);
    expectMatrixNear(expected, actual, 1e-6f);

    // Writing into a factor gives the same result.
    KtQuaternion left = q1;
    ktQuatMultiply(left, left, q2);
    // The tolerance 0 demands the same bits as with a separate destination, so both factors must
    // be read before the first component is written.
    expectQuatNear(product, left, 0);
    KtQuaternion right = q2;
    ktQuatMultiply(right, q1, right);
    expectQuatNear(product, right, 0);
}

TEST(KtQuaternionTest, ConjugateUndoesTheRotation)
{
    const KtQuaternion q = axisAngle({1, 2, 3}, 1.3f);
    KtQuaternion inverse;
    ktQuatConjugate(inverse, q);
    EXPECT_EQ(q.w, inverse.w);
    EXPECT_EQ(-q.x, inverse.x);
    KtQuaternion product;
    ktQuatMultiply(product, q, inverse);
    // The conjugate is the inverse only for a unit quaternion; in general the product is the
    // squared length in w.
    expectQuatNear({1, 0, 0, 0}, product, 1e-6f);
}

TEST(KtQuaternionTest, ComponentWiseOperations)
{
    const KtQuaternion p = {1, 2, 3, 4};
    const KtQuaternion q = {0.5f, -1, 0, 2};
    // 1·0.5 + 2·(-1) + 3·0 + 4·2 = 6.5, which a float holds exactly.
    EXPECT_EQ(0.5f + (8.0f + (-2.0f + 0.0f)), ktQuatDot(p, q));
    KtQuaternion r;
    ktQuatNegate(r, p);
    expectQuatNear({-1, -2, -3, -4}, r, 0);
    ktQuatScale(r, p, 0.5f);
    expectQuatNear({0.5f, 1, 1.5f, 2}, r, 0);
    ktQuatAdd(r, p, q);
    expectQuatNear({1.5f, 1, 3, 6}, r, 0);
    r = p;
    ktQuatAdd(r, r, r);
    expectQuatNear({2, 4, 6, 8}, r, 0);
}

TEST(KtQuaternionTest, SlerpRunsFromAToB)
{
    const KtQuaternion a = axisAngle({0, 0, 1}, 0.2f);
    const KtQuaternion b = axisAngle({0, 0, 1}, 1.4f);
    KtQuaternion dst;
    ktQuatSlerp(dst, a, b, 0);
    expectQuatNear(a, dst, 1e-6f);
    ktQuatSlerp(dst, a, b, 1);
    expectQuatNear(b, dst, 1e-6f);
    ktQuatSlerp(dst, a, b, 0.25f);
    // A quarter of the way from 0.2 to 1.4 is 0.2 + 0.25 · 1.2 = 0.5.
    expectQuatNear(axisAngle({0, 0, 1}, 0.5f), dst, 1e-6f);

    // Identical or opposite quaternions leave a.
    ktQuatSlerp(dst, a, a, 0.5f);
    // The sine of the angle between the two is zero here and in the opposite case below, so the
    // usual slerp weights would divide by zero. The result has to be a copy of a, without
    // rounding.
    expectQuatNear(a, dst, 0);
    KtQuaternion opposite;
    ktQuatNegate(opposite, a);
    ktQuatSlerp(dst, a, opposite, 0.5f);
    expectQuatNear(a, dst, 0);
}

TEST(KtQuaternionTest, SlerpTakesTheLongWayForNegativeDot)
{
    // -q(0.2) is q(0.2 - 2 pi): the same rotation, reached the other way
    // round, so half way lies the turn by (0.2 - 2 pi) / 2.
    const KtQuaternion a = {1, 0, 0, 0};
    KtQuaternion b;
    // The negation makes the dot product with a equal to -cos(0.1). The slerp keeps the sign of b;
    // flipping it to take the short way would give a turn by 0.1 half way instead of about -3.04.
    ktQuatNegate(b, axisAngle({0, 0, 1}, 0.2f));
    KtQuaternion dst;
    ktQuatSlerp(dst, a, b, 0.5f);
    const float pi = 3.14159265f;
    expectQuatNear(axisAngle({0, 0, 1}, (0.2f - 2 * pi) / 2), dst, 1e-5f);
}

TEST(KtQuaternionTest, QuaternionOfAMatrixReproducesIt)
{
    struct Case {
        float angles[3];
        int order[3];
    };
    const float halfPi = 1.5707964f;
    const Case cases[] = {
        {{0, 0, 0}, {1, 2, 3}},
        {{0.1f, 0.2f, 0.3f}, {3, 2, 1}},
        {{-2.5f, 0.7f, 1.9f}, {1, 2, 3}},
        {{0.3f, halfPi, 0.2f}, {1, 2, 3}},       // gimbal position
        {{1.0f, -halfPi + 0.001f, -0.5f}, {2, 3, 1}},
        {{3.1415927f, 0, 0}, {1, 2, 3}},        // half turn
        {{0.4f, 1.2f, -3.0f}, {1, 3, 2}},
    };
    const KtPoint points[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.5f, -2, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angles[0]);
        float M[9];
        ktEulerToMat3(M, c.angles, c.order);
        KtQuaternion q;
        // The destination comes second here, unlike in the neighbouring conversions. For the half
        // turn the trace is -1 and w is 0, so the other components cannot be found by dividing by
        // w.
        ktMat3ToQuaternion(M, q);
        // The dot product with itself is the squared length, so this checks that the quaternion is
        // a unit one.
        EXPECT_NEAR(1, ktQuatDot(q, q), 1e-5f);
        float back[9];
        ktQuaternionToMat3(back, q);
        expectMatrixNear(M, back, 1e-5f);
        for (const KtPoint& p : points) {
            KtPoint turned = p;
            ktVec3MulMat3InPlace(turned, M);
            const KtPoint rotated = ktQuatRotate(p, q);
            // The points are up to about 3.6 long and scale the error of the matrix elements, so
            // the tolerance is four times as wide.
            EXPECT_NEAR(turned.x, rotated.x, 1e-5f * 4);
            EXPECT_NEAR(turned.y, rotated.y, 1e-5f * 4);
            EXPECT_NEAR(turned.z, rotated.z, 1e-5f * 4);
        }
    }
}

}  // namespace
