/*
 * Tests two ways of turning a nearly orthonormal 3x3 matrix back into an orthonormal one: a series
 * correction for small errors, also applied to the upper part of a 4x4 matrix, and a
 * cofactor-based method that copes with a large scale and keeps mirrors. The helpers build a known
 * rotation, add fixed noise and check the columns of the result. The outcome is then compared with
 * the undisturbed rotation.
 */
#include "math/ktOrthonormalize.h"

#include "math/ktMat3.h"
#include "math/ktMat4.h"
#include "math/ktTransform.h"
#include "tests/math/MathTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using math_test::expectMatrixNear;

namespace {

// A rotation about all three axes.
void makeRotation(float* R)
{
    // The rotation functions compose with what R already holds, so it must start as the identity.
    ktMat3Copy(R, ktMat3Identity);
    ktMat3RotateX(R, 0.4f);
    ktMat3RotateY(R, -1.1f);
    ktMat3RotateZ(R, 2.3f);
}

// MᵀM = I within tolerance, computed in double precision.
void expectOrthonormal(const float* M, float tolerance)
{
    // Unit length and perpendicularity of the columns are both covered by the nine pairs. A mirror
    // passes too, so callers that care about handedness check the determinant as well.
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) {
            double dot = 0;
            for (int r = 0; r < 3; ++r)
                dot += double(M[3 * r + a]) * M[3 * r + b];
            EXPECT_NEAR(a == b ? 1.0 : 0.0, dot, tolerance) << "columns " << a << ", " << b;
        }
}

// A rotation with every element disturbed by up to 0.004.
void makeDisturbed(float* M, const float* R)
{
    // Fixed values keep failures repeatable. They follow no symmetric pattern, so they disturb
    // both the shape and the direction of the frame.
    const float noise[9] = {0.003f, -0.002f, 0.001f, -0.004f, 0.002f, 0.0f, 0.001f, 0.003f, -0.001f};
    for (int i = 0; i < 9; ++i)
        M[i] = R[i] + noise[i];
}

TEST(ktOrthonormalizeTest, SeriesRemovesAUniformScaleNearOne)
{
    float M[9];
    // The squared scale is 1.0201, an error of 0.0201. A single first-order correction would give
    // 1.01 · (1 - 0.01005), about 0.99985, which misses the tolerance, so more than that is
    // required.
    ktMat3SetScaledIdentity(M, 1.01f);
    ktMat3OrthonormalizeSeries(M);
    expectMatrixNear(ktMat3Identity, M, 1e-6f);
}

TEST(ktOrthonormalizeTest, SeriesRestoresADisturbedRotation)
{
    float R[9];
    makeRotation(R);
    float M[9];
    makeDisturbed(M, R);
    ktMat3OrthonormalizeSeries(M);
    expectOrthonormal(M, 1e-5f);
    // Part of the noise acts as a small turn that cannot be removed without knowing R, hence a
    // wider tolerance than for orthonormality.
    expectMatrixNear(R, M, 5e-3f);
    EXPECT_GT(ktMat3Determinant(M), 0);
}

TEST(ktOrthonormalizeTest, FourByFourKeepsTheTranslationRowAndLastColumn)
{
    float R[9];
    makeRotation(R);
    float disturbed[9];
    makeDisturbed(disturbed, R);
    KtCoordSystem M = ktMat4Identity;
    ktMat4SetRotation(M, disturbed);
    // These values make the last column non-affine, so resetting it or including it in the
    // correction would be noticed.
    M.m[3] = 0.5f;
    M.m[7] = -0.25f;
    M.m[11] = 2;
    M.m[12] = 1;
    M.m[13] = 2;
    M.m[14] = 3;
    M.m[15] = 4;
    const KtCoordSystem before = M;
    ktMat4Orthonormalize(M);

    float expected[9];
    ktMat3Copy(expected, disturbed);
    // The 4x4 function must give exactly the result of the 3x3 series on the same input.
    ktMat3OrthonormalizeSeries(expected);
    float rotation[9];
    ktMat4GetRotation(M, rotation);
    EXPECT_TRUE(ktMat3Equal(expected, rotation));
    for (int i : {3, 7, 11, 12, 13, 14, 15})
        EXPECT_EQ(before.m[i], M.m[i]) << "element " << i;
}

TEST(ktOrthonormalizeTest, CofactorAveragingLeavesARotationUnchanged)
{
    float R[9];
    makeRotation(R);
    float M[9];
    ktMat3Copy(M, R);
    ktMat3Orthonormalize(M);
    expectMatrixNear(R, M, 1e-6f);
}

TEST(ktOrthonormalizeTest, CofactorAveragingRestoresDisturbedAndScaledRotations)
{
    float R[9];
    makeRotation(R);
    float disturbed[9];
    makeDisturbed(disturbed, R);
    float scaled[9];
    ktMat3Scale(scaled, R, 3);
    // A scale of 3 is far from a small error, yet the same limits apply to it as to the noise.
    for (const float* input : {static_cast<const float*>(disturbed), static_cast<const float*>(scaled)}) {
        float M[9];
        ktMat3Copy(M, input);
        ktMat3Orthonormalize(M);
        expectOrthonormal(M, 1e-4f);
        expectMatrixNear(R, M, 5e-3f);
        EXPECT_NEAR(1, ktMat3Determinant(M), 1e-4);
    }
}

TEST(ktOrthonormalizeTest, CofactorAveragingKeepsAMirror)
{
    // An orthonormal matrix with determinant -1 has a cofactor matrix equal to its own negative.
    // Simply averaging the two would cancel to zero, so the sign has to be taken into account.
    const float mirror[9] = {1, 0, 0, 0, 1, 0, 0, 0, -1};
    float M[9];
    ktMat3Copy(M, mirror);
    ktMat3Orthonormalize(M);
    EXPECT_TRUE(ktMat3Equal(mirror, M));

    // A disturbed rotation followed by the mirror.
    float R[9];
    makeRotation(R);
    float mirrored[9];
    ktMat3Multiply(mirrored, R, mirror);
    makeDisturbed(M, mirrored);
    ktMat3Orthonormalize(M);
    EXPECT_TRUE(ktMat3HasNoNaN(M));
    expectOrthonormal(M, 1e-4f);
    expectMatrixNear(mirrored, M, 5e-3f);
    // The determinant shows that the mirror was kept and not replaced by a nearby rotation.
    EXPECT_NEAR(-1, ktMat3Determinant(M), 1e-4);
}

}  // namespace
