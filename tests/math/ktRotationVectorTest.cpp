/*
 * Tests the conversion between 3x3 rotation matrices and rotation vectors, whose direction is the
 * axis and whose length is the angle in radians. Expected matrices come from independent routes:
 * elementary rotations, rotation about an axis and Euler angles. Most tests then convert back,
 * comparing vectors where the answer is unique and matrices where it is not.
 */
#include "math/ktRotationVector.h"

#include "math/ktEuler.h"
#include "math/ktMat3.h"
#include "math/ktMat4.h"
#include "math/ktTransform.h"
#include "tests/math/MathTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using math_test::expectMatrixNear;
using math_test::expectPointNear;

namespace {

void rotationZ(float* R, float angle)
{
    // The rotation is composed onto the existing contents, so an uninitialized R has to be set to
    // the identity first.
    ktMat3Copy(R, ktMat3Identity);
    ktMat3RotateZ(R, angle);
}

TEST(ktRotationVectorTest, VectorOfRotationsAboutZ)
{
    struct Case {
        float angle;
        KtPoint vector;
    };
    // The vector describes the shorter way round: a turn of 4 comes back as 4 - 2 pi, about
    // -2.283. The negative angle shows that direction is carried by the sign of the component.
    const Case cases[] = {
        {0, {0, 0, 0}},
        {3.0f, {0, 0, 3.0f}},
        {-3.0f, {0, 0, -3.0f}},
        {0.5f, {0, 0, 0.5f}},
        {0.001f, {0, 0, 0.001f}},  // the small-angle form
        {4.0f, {0, 0, 4.0f - 6.2831853f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        float R[9];
        rotationZ(R, c.angle);
        KtPoint v;
        ktMat3ToRotationVector(R, v);
        expectPointNear(c.vector, v, 1e-5f);
    }
}

TEST(ktRotationVectorTest, IdentityHasTheZeroVectorAndBack)
{
    // A zero angle has no axis, so the result must be set to zero explicitly and not obtained by
    // dividing by the length. The nines prove that the output is written.
    KtPoint v = {9, 9, 9};
    ktMat3ToRotationVector(ktMat3Identity, v);
    EXPECT_EQ(0, v.x);
    EXPECT_EQ(0, v.y);
    EXPECT_EQ(0, v.z);
    float R[9];
    ktRotationVectorToMat3(R, {0, 0, 0});
    EXPECT_TRUE(ktMat3Equal(ktMat3Identity, R));
}

TEST(ktRotationVectorTest, HalfTurnStaysAtPi)
{
    // At a half turn the sine vanishes, and v and -v describe the same rotation. The test
    // therefore checks the length and the rebuilt matrix, not the sign of the vector.
    for (const KtPoint axis : {KtPoint{1, 0, 0}, KtPoint{0, 1, 0}, KtPoint{0, 0, 1}}) {
        float R[9];
        ktRotationVectorToMat3(R, {axis.x * 3.1415927f, axis.y * 3.1415927f, axis.z * 3.1415927f});
        KtPoint v;
        ktMat3ToRotationVector(R, v);
        EXPECT_NEAR(3.1415927f, ktVec3Length(v), 1e-5f);
        float back[9];
        ktRotationVectorToMat3(back, v);
        expectMatrixNear(R, back, 1e-5f);
    }
}

TEST(ktRotationVectorTest, MatrixOfAVectorIsTheAxisRotation)
{
    // All lengths lie between 0 and pi, the longest being about 2.29. The axis below can thus be
    // formed by division, and the vector that comes back is unique.
    const KtPoint vectors[] = {{0, 0, 1}, {0.3f, -0.2f, 0.9f}, {-2, 1, 0.5f}, {0, 1e-4f, 0}};
    for (const KtPoint& v : vectors) {
        const float angle = ktVec3Length(v);
        const KtPoint axis = {v.x / angle, v.y / angle, v.z / angle};
        KtCoordSystem M = ktMat4Identity;
        ktMat4RotateAxis(M, axis, angle);
        float expected[9];
        ktMat4GetRotation(M, expected);
        float R[9];
        ktRotationVectorToMat3(R, v);
        expectMatrixNear(expected, R, 1e-6f);

        // And the vector comes back.
        KtPoint back;
        ktMat3ToRotationVector(R, back);
        expectPointNear(v, back, 1e-5f);
    }
}

TEST(ktRotationVectorTest, AxisAngleAboutACoordinateAxisIsTheElementaryRotation)
{
    struct Case {
        KtPoint axis;
        void (*rotate)(float*, float);
    };
    // The elementary rotations fix the sign convention for each axis. A transposed result would
    // agree at angle zero but not at the angles used here.
    const Case cases[] = {
        {{1, 0, 0}, &ktMat3RotateX},
        {{0, 1, 0}, &ktMat3RotateY},
        {{0, 0, 1}, &ktMat3RotateZ},
    };
    for (const Case& c : cases) {
        for (const float angle : {0.7f, -2.5f}) {
            SCOPED_TRACE(angle);
            float expected[9];
            ktMat3Copy(expected, ktMat3Identity);
            c.rotate(expected, angle);
            float R[9];
            ktAxisAngleToMat3(R, c.axis, angle);
            expectMatrixNear(expected, R, 1e-6f);
        }
    }
}

TEST(ktRotationVectorTest, RoundTripOfGeneralRotations)
{
    const float angleSets[][3] = {{0.1f, 0.2f, 0.3f}, {-2.0f, 1.1f, 2.9f}, {1.5f, -0.7f, 0}, {3.0f, 0.01f, -3.0f}};
    const int order[3] = {3, 2, 1};
    for (const auto& angles : angleSets) {
        float M[9];
        ktEulerToMat3(M, angles, order);
        KtPoint v;
        ktMat3ToRotationVector(M, v);
        // However large the Euler angles are, the combined turn must be expressed with at most pi,
        // plus a little for rounding.
        EXPECT_LE(ktVec3Length(v), 3.1415927f + 1e-6f);
        float back[9];
        ktRotationVectorToMat3(back, v);
        // Matrices are compared because the Euler angles have no direct counterpart in the vector.
        // The tolerance covers the rounding of both conversions.
        expectMatrixNear(M, back, 2e-5f);
    }
}

}  // namespace
