/*
 * Checks the matrix inverses, from the general closed form to the shortcuts for affine, rigid and
 * orthogonal-axis matrices, and the predicates that tell whether a shortcut applies. The frame
 * builders each supply a matrix that meets the precondition of one shortcut, and the result is
 * multiplied with its source in both orders and compared with the identity. Variants that write
 * into their source are compared exactly with a separate result, so a routine that overwrites
 * elements it still needs is caught.
 */
#include "math/ktInverse.h"

#include "math/MatReference.h"
#include "math/ktMat3.h"
#include "math/ktMat4.h"
#include "math/ktTransform.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Well conditioned, with a non-trivial column 3.
const KtCoordSystem general = {{4.0f, -2.0f, 0.5f, 1.0f, 1.0f, 3.0f, -1.0f, 0.5f, 0.5f, 1.0f,
                                5.0f, -1.0f, 2.0f, -1.0f, 0.25f, 2.0f}};

// A rotation, a shear-free scale and a translation: [A 0; t 1].
KtCoordSystem affineFrame()
{
    KtCoordSystem M = ktMat4Identity;
    ktMat4RotateX(M, 0.4f);
    ktMat4RotateZ(M, -1.1f);
    ktMat4PreScale(M, 2.0f, 0.5f, 3.0f);
    M.m[1] += 0.7f;  // a shear, so the axes are not orthogonal
    // Written last, so that the turns and the scale above do not act on the translation.
    ktMat4SetTranslationRow(M, KtPoint{1, -2, 3});
    return M;
}

// Only a turn and a translation, no scale: the precondition of the rigid inverse, which needs unit
// axes at right angles.
KtCoordSystem rigidFrame()
{
    KtCoordSystem M = ktMat4Identity;
    ktMat4RotateZ(M, 0.3f);
    ktMat4SetTranslationRow(M, KtPoint{1, 2, 3});
    return M;
}

// A frame with orthogonal axes of lengths 2, 0.5 and 4.
KtCoordSystem scaledFrame()
{
    KtCoordSystem M = ktMat4Identity;
    ktMat4RotateY(M, 0.8f);
    ktMat4RotateX(M, -0.3f);
    ktMat4PreScale(M, 2.0f, 0.5f, 4.0f);
    ktMat4SetTranslationRow(M, KtPoint{-1, 0.5f, 2});
    return M;
}

// Multiplies in both orders, so that neither a left nor a right inverse alone is enough. The label
// names the routine in the failure message.
void expectInverse(const KtCoordSystem& inverse, const KtCoordSystem& M, const char* what)
{
    KtCoordSystem product;
    ktMat4Multiply(product, M, inverse);
    EXPECT_TRUE(ktMat4ApproxEqual(product, ktMat4Identity)) << what;
    ktMat4Multiply(product, inverse, M);
    EXPECT_TRUE(ktMat4ApproxEqual(product, ktMat4Identity)) << what;
}

TEST(KtInverseTest, GeneralInversesGiveTheIdentityProduct)
{
    KtCoordSystem inverse;
    ktMat4Inverse(inverse, general);
    expectInverse(inverse, general, "closed form");

    // The in-place routine is judged by its product and not compared with the first result, since
    // a different sequence of operations may round differently.
    KtCoordSystem inPlace = general;
    ktMat4InvertInPlace(inPlace);
    expectInverse(inPlace, general, "cofactor expansion");

    // Here it is the same routine with source and destination in one place, so exact equality is
    // required.
    KtCoordSystem aliased = general;
    ktMat4Inverse(aliased, aliased);
    EXPECT_TRUE(ktMat4Equal(aliased, inverse));

    const KtCoordSystem affine = affineFrame();
    KtCoordSystem affineInverse;
    ktMat4InverseAffine(affineInverse, affine);
    expectInverse(affineInverse, affine, "affine");
    KtCoordSystem affineAliased = affine;
    ktMat4InverseAffine(affineAliased, affineAliased);
    EXPECT_TRUE(ktMat4Equal(affineAliased, affineInverse));
    // The inverse of an affine matrix is affine again, and the routine has to leave column 3 that
    // way.
    EXPECT_TRUE(ktMat4IsAffine(affineInverse));
}

TEST(KtInverseTest, ThreeByThreeInverse)
{
    const float M[9] = {2.0f, -1.0f, 0.5f, 1.0f, 3.0f, -2.0f, 0.25f, 1.0f, 4.0f};
    float inverse[9];
    ktMat3Inverse(inverse, M);
    float product[9];
    ktMat3Multiply(product, M, inverse);
    EXPECT_TRUE(ktMat3ApproxEqual(product, ktMat3Identity));

    float aliased[9];
    ktMat3Copy(aliased, M);
    ktMat3Inverse(aliased, aliased);
    EXPECT_TRUE(ktMat3Equal(aliased, inverse));

    // Row 1 is twice row 0, so the determinant is -2 - 4 + 6 = 0. The routine has no failure
    // result: it divides by zero, and the caller has to recognize the non-finite elements.
    const float singular[9] = {1, 2, 3, 2, 4, 6, 0, 1, 1};
    ktMat3Inverse(inverse, singular);
    EXPECT_FALSE(std::isfinite(inverse[0]));
}

TEST(KtInverseTest, AdjugateIsDeterminantTimesInverse)
{
    KtCoordSystem adjugate = general;
    ktMat4AdjugateInPlace(adjugate);
    KtCoordSystem inverse;
    ktMat4Inverse(inverse, general);
    const float det = ktFloat16Determinant(general.m);
    KtCoordSystem scaled = inverse;
    ktMat4ScaleInPlace(scaled, det);
    // The elements grow with the determinant, so the tolerance is scaled by its absolute value.
    EXPECT_LE(mat_reference::maxDifference(adjugate.m, scaled.m, 16), 1e-3 * std::fabs(det));

    // The determinant is 1 and the inverse is the identity itself, so the adjugate must be exactly
    // that.
    KtCoordSystem identity = ktMat4Identity;
    ktMat4AdjugateInPlace(identity);
    EXPECT_TRUE(ktMat4Equal(identity, ktMat4Identity));
}

TEST(KtInverseTest, RigidInverseWorksIntoItsSource)
{
    const KtCoordSystem M = rigidFrame();
    // Three ways to the same inverse: separate destination, destination equal to source, and the
    // in-place routine. All must agree to the last bit.
    KtCoordSystem separate;
    ktMat4RigidInverse(separate, M);
    KtCoordSystem aliased = M;
    ktMat4RigidInverse(aliased, aliased);
    KtCoordSystem inPlace = M;
    ktMat4RigidInverseInPlace(inPlace);
    EXPECT_TRUE(ktMat4Equal(aliased, separate));
    EXPECT_TRUE(ktMat4Equal(inPlace, separate));
    expectInverse(separate, M, "rigid");

    // Column 3 is set, whatever the source held there.
    KtCoordSystem marked = M;
    // Element 7 is row 1 of column 3, which a rigid frame holds as 0; the rigid inverse neither
    // reads nor copies it.
    marked.m[7] = 4.0f;
    ktMat4RigidInverse(marked, marked);
    EXPECT_EQ(marked.m[7], 0.0f);
    EXPECT_EQ(marked.m[15], 1.0f);

    float R[9];
    ktMat4GetRotation(M, R);
    float R3[9];
    ktMat3RigidInverse(R3, R);
    float product[9];
    ktMat3Multiply(product, R, R3);
    EXPECT_TRUE(ktMat3ApproxEqual(product, ktMat3Identity));
    // R is overwritten here, so the product with the original R has to be formed before this line.
    ktMat3RigidInverse(R, R);
    EXPECT_TRUE(ktMat3Equal(R, R3));
}

TEST(KtInverseTest, OrthogonalAxesInverseUndoesTheScale)
{
    // Setting the diagonal leaves 2 in element 0, and the next lines replace the other three
    // entries, giving the scales 2, 3, 4 and a 1 in the corner. The inverse then holds the
    // reciprocals, and the translation (1, 1, 1) becomes (-1/2, -1/3, -1/4).
    KtCoordSystem diagonal = ktMat4Identity;
    ktMat4SetDiagonal(diagonal, 2.0f);
    diagonal.m[5] = 3.0f;
    diagonal.m[10] = 4.0f;
    diagonal.m[15] = 1.0f;
    ktMat4SetTranslationRow(diagonal, KtPoint{1, 1, 1});
    KtCoordSystem inverse;
    ktMat4InverseOrthogonal(inverse, diagonal);
    const KtCoordSystem expected = {{0.5f, 0, 0, 0, 0, 1.0f / 3, 0, 0, 0, 0, 0.25f, 0, -0.5f,
                                     -1.0f / 3, -0.25f, 1}};
    EXPECT_TRUE(ktMat4Equal(inverse, expected));

    // A plain transpose would leave the squared axis lengths 4, 0.25 and 16 on the diagonal of the
    // product. The orthogonal inverse has to divide them out, in a frame that is also turned.
    const KtCoordSystem scaled = scaledFrame();
    KtCoordSystem scaledInverse;
    ktMat4InverseOrthogonal(scaledInverse, scaled);
    expectInverse(scaledInverse, scaled, "scaled axes");
    KtCoordSystem inPlace = scaled;
    ktMat4InverseOrthogonalInPlace(inPlace);
    EXPECT_TRUE(ktMat4Equal(inPlace, scaledInverse));

    float upper[9];
    ktMat4GetRotation(scaled, upper);
    float upperInverse[9];
    ktMat3InverseOrthogonal(upperInverse, upper);
    float product[9];
    ktMat3Multiply(product, upper, upperInverse);
    EXPECT_TRUE(ktMat3ApproxEqual(product, ktMat3Identity));
    ktMat3InverseOrthogonalInPlace(upper);
    EXPECT_TRUE(ktMat3Equal(upper, upperInverse));
}

TEST(KtInverseTest, AxesOrthogonalIgnoresLengths)
{
    struct Case {
        const char* name;
        float m[9];
        bool orthogonal;
    };
    // Each oblique row disturbs a different pair of axes, so no pair can be left out of the test.
    // A cosine of 0.01 is too much and 0.00009 is accepted. A zero row has no direction but counts
    // as orthogonal, so a true result does not mean that the matrix can be inverted.
    const Case cases[] = {
        {"scaled diagonal", {5, 0, 0, 0, 0.1f, 0, 0, 0, 2}, true},
        {"rows 0 and 1 at 45 degrees", {1, 0, 0, 1, 1, 0, 0, 0, 1}, false},
        {"rows 0 and 2 oblique", {1, 0, 0, 0, 1, 0, 0.01f, 0, 1}, false},
        {"rows 1 and 2 oblique", {1, 0, 0, 0, 1, 0, 0, 0.01f, 1}, false},
        {"cosine just within 1e-4", {1, 0, 0, 0.00009f, 1, 0, 0, 0, 1}, true},
        {"zero first row", {0, 0, 0, 0, 1, 0, 0, 0, 1}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ktMat3AxesOrthogonal(c.m), c.orthogonal) << c.name;
        // The sevens in column 3 and the translation 1, 2, 3 must not influence the 4x4 version,
        // which looks only at the upper 3x3 block.
        const KtCoordSystem embedded = {{c.m[0], c.m[1], c.m[2], 7, c.m[3], c.m[4], c.m[5], 7,
                                         c.m[6], c.m[7], c.m[8], 7, 1, 2, 3, 7}};
        EXPECT_EQ(ktMat4AxesOrthogonal(embedded), c.orthogonal) << c.name;
    }
    EXPECT_TRUE(ktMat4AxesOrthogonal(scaledFrame()));
    EXPECT_FALSE(ktMat4AxesOrthogonal(affineFrame()));
}

TEST(KtInverseTest, AxesNormalizedHasAStrictBound)
{
    struct Case {
        const char* name;
        float length;
        bool normalized;
    };
    // Deviations of 0.00009 pass in both directions, while 1.0001 and 0.9999 fail.
    const Case cases[] = {
        {"unit", 1.0f, true},
        {"1.00009", 1.00009f, true},
        {"1.0001", 1.0001f, false},
        {"0.99991", 0.99991f, true},
        {"0.9999", 0.9999f, false},
    };
    for (const Case& c : cases) {
        float M[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        // Only row 1 changes its length; one axis off is enough for a false result.
        M[4] = c.length;
        EXPECT_EQ(ktMat3AxesNormalized(M), c.normalized) << c.name;
    }
    EXPECT_TRUE(ktMat4AxesNormalized(rigidFrame()));
    EXPECT_FALSE(ktMat4AxesNormalized(scaledFrame()));

    // Unlike the axis lengths, column 3 has no tolerance: even 1e-9 in place of a 0 is refused.
    for (int index : {3, 7, 11, 15}) {
        KtCoordSystem M = ktMat4Identity;
        M.m[index] += 1e-9f;
        // Near 1 the spacing of floats is about 1.2e-7, so adding 1e-9 changes nothing. The
        // literal rounds to the next float above 1.
        if (index == 15)
            M.m[index] = 1.0000001f;
        EXPECT_FALSE(ktMat4AxesNormalized(M)) << index;
    }
}

}  // namespace
