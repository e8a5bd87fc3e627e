/*
 * Checks the 4x4 matrix functions against double-precision reference products, hand-worked values
 * and algebraic identities such as cofactor expansion. Elements are stored row by row and points
 * are row vectors multiplied from the left, so the translation sits in elements 12 to 14. The
 * tests share four constant matrices and copy them before an in-place call, so no test depends on
 * another. Results reached by different arithmetic are mostly compared within a tolerance, while
 * copied elements and results that must round alike are compared exactly. Many calls pass an input
 * as the output too, which those functions must support.
 */
#include "math/ktMat4.h"

#include "math/MatReference.h"
#include "math/ktMat3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

namespace {

// Column three is 0.5, 0, 1, 3, so w is not simply 1 and the fourth row and column influence the
// results. The elements are multiples of 0.25 and exact in a float, which keeps small products and
// sums of them exact as well.
const KtCoordSystem sampleA = {{1.5f, -2.0f, 0.25f, 0.5f, 3.0f, 0.5f, -1.0f, 0.0f, 2.0f, 4.0f,
                                -0.75f, 1.0f, 0.5f, 1.0f, 2.0f, 3.0f}};
const KtCoordSystem sampleB = {{-0.5f, 1.0f, 2.0f, 0.0f, 0.125f, -3.0f, 1.5f, 1.0f, 2.5f, 0.0f,
                                1.0f, -2.0f, 1.0f, 2.0f, -1.0f, 0.5f}};

// An affine frame: a rotation-like upper 3x3 with a translation.
const KtCoordSystem affineA = {{0.8f, 0.6f, 0.0f, 0.0f, -0.6f, 0.8f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f,
                                0.0f, 1.0f, 2.0f, 3.0f, 1.0f}};
const KtCoordSystem affineB = {{2.0f, 0.0f, 0.5f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, -0.5f, 0.0f, 2.0f,
                                0.0f, -4.0f, 0.5f, 1.5f, 1.0f}};

TEST(KtMat4Test, MultiplyMatchesReferenceAndTheProductPointer)
{
    KtCoordSystem product;
    ktMat4Multiply(product, sampleA, sampleB);
    double expected[16];
    mat_reference::multiply(expected, sampleA.m, sampleB.m, 4);
    EXPECT_LE(mat_reference::maxDifference(product.m, expected, 16), 1e-5);

    // Code calling through the pointer must reach this very function, so the check above covers
    // both ways of calling.
    EXPECT_EQ(ktMat4MultiplyFn, &ktMat4Multiply);
}

TEST(KtMat4Test, MultiplyIntoAFactorGivesTheSameProduct)
{
    KtCoordSystem separate;
    ktMat4Multiply(separate, sampleA, sampleB);
    // An output written straight into a factor would destroy elements that later sums still read.
    // Both positions are tried, because the left factor is consumed row by row while the right
    // factor is needed again for every row.
    KtCoordSystem left = sampleA;
    ktMat4Multiply(left, left, sampleB);
    KtCoordSystem right = sampleB;
    ktMat4MultiplyFn(right, sampleA, right);
    EXPECT_TRUE(ktMat4Equal(left, separate));
    EXPECT_TRUE(ktMat4Equal(right, separate));

    KtCoordSystem square;
    ktMat4Multiply(square, sampleA, sampleA);
    KtCoordSystem both = sampleA;
    ktMat4Multiply(both, both, both);
    EXPECT_TRUE(ktMat4Equal(both, square));
}

TEST(KtMat4Test, LeftFactorActsFirstOnPoints)
{
    // With row vectors, p · (A · B) equals (p · A) · B. Here affineA takes p to (2, 1.5, 5), and
    // affineB takes that to (-2.5, 2, 12.5). Swapping the factors of the product would break this
    // agreement.
    const float p[3] = {0.5f, -1.0f, 2.0f};
    KtCoordSystem product;
    ktMat4Multiply(product, affineA, affineB);
    float composed[3];
    ktMat4TransformPoint(composed, p, product);
    float stepwise[3];
    ktMat4TransformPoint(stepwise, p, affineA);
    ktMat4TransformPoint(stepwise, stepwise, affineB);
    EXPECT_LE(mat_reference::maxDifference(composed, stepwise, 3), 1e-5);
}

TEST(KtMat4Test, TransformPointDividesByW)
{
    KtCoordSystem translated = ktMat4Identity;
    translated.m[12] = 1;
    translated.m[13] = 2;
    translated.m[14] = 3;
    const float origin[3] = {0, 0, 0};
    float moved[3];
    ktMat4TransformPoint(moved, origin, translated);
    EXPECT_EQ(moved[0], 1.0f);
    EXPECT_EQ(moved[1], 2.0f);
    EXPECT_EQ(moved[2], 3.0f);

    KtCoordSystem halving = ktMat4Identity;
    // Element 15 alone makes w = 2 for every point, so x becomes 4 / 2 = 2. The output is also the
    // input here, so no coordinate may be overwritten before the others have been computed.
    halving.m[15] = 2;
    float p[3] = {4, -6, 8};
    ktMat4TransformPoint(p, p, halving);
    EXPECT_EQ(p[0], 2.0f);
    EXPECT_EQ(p[1], -3.0f);
    EXPECT_EQ(p[2], 4.0f);

    // Against the homogeneous row vector (x, y, z, 1) · M divided by its w.
    const float q[3] = {0.5f, 1.5f, -2.0f};
    // For q the products are x = 1.75 and w = 0.25 + 0 - 2 + 3 = 1.25, which gives a transformed x
    // of 1.4. A missing division by w would therefore be far outside the tolerance.
    const double homogeneous[4] = {q[0], q[1], q[2], 1.0};
    double image[4];
    mat_reference::rowTimes(image, homogeneous, sampleA.m, 4);
    float transformed[3];
    ktMat4TransformPoint(transformed, q, sampleA);
    const double expected[3] = {image[0] / image[3], image[1] / image[3], image[2] / image[3]};
    EXPECT_LE(mat_reference::maxDifference(transformed, expected, 3), 1e-5);
}

TEST(KtMat4Test, ColumnTransformOfTheTransposeAgreesWithRowTransform)
{
    KtCoordSystem transposed;
    ktMat4Transpose(transposed, sampleA);
    const float p[3] = {0.5f, 1.5f, -2.0f};
    float row[3];
    float column[3];
    ktMat4TransformPoint(row, p, sampleA);
    ktMat4TransformPointColumn(column, transposed, p);
    // Equality is exact, so the row and column forms must combine the same products with the same
    // rounding, not merely agree closely.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(row[i], column[i]) << i;

    float inPlace[3] = {p[0], p[1], p[2]};
    ktMat4TransformPointColumn(inPlace, transposed, inPlace);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(inPlace[i], column[i]) << i;
}

TEST(KtMat4Test, FourVectorProductsWorkIntoTheirInput)
{
    // The fourth component is 2 rather than an implied 1, and the result is not divided by w: the
    // first component is 1.5 - 6 + 1 + 1 = -2.5 and the last is 7.
    const float v[4] = {1.0f, -2.0f, 0.5f, 2.0f};
    const double vd[4] = {v[0], v[1], v[2], v[3]};
    double expectedRow[4];
    mat_reference::rowTimes(expectedRow, vd, sampleA.m, 4);
    float row[4] = {v[0], v[1], v[2], v[3]};
    ktVec4MulMat4(row, row, sampleA);
    EXPECT_LE(mat_reference::maxDifference(row, expectedRow, 4), 1e-5);

    // A column vector multiplied by the transpose gives the same four sums as the row product, so
    // expectedRow serves for both directions.
    KtCoordSystem transposed;
    ktMat4Transpose(transposed, sampleA);
    float column[4] = {v[0], v[1], v[2], v[3]};
    ktMat4MulVec4(column, transposed, column);
    EXPECT_LE(mat_reference::maxDifference(column, expectedRow, 4), 1e-5);

    float copy[4];
    ktVec4Copy(copy, v);
    EXPECT_EQ(mat_reference::maxDifference(copy, v, 4), 0.0);
}

TEST(KtMat4Test, ElementWiseOperations)
{
    KtCoordSystem sum;
    ktMat4Add(sum, sampleA, sampleB);
    KtCoordSystem difference = sampleA;
    ktMat4Subtract(difference, difference, sampleB);
    KtCoordSystem shifted;
    ktMat4AddScalar(shifted, sampleA, 0.5f);
    KtCoordSystem scaled = sampleA;
    ktMat4ScaleInPlace(scaled, -2.0f);
    // For element 0 the operands are 1.5 and -0.5: the sum is 1, the difference 2, the shifted
    // value 2 and the scaled value -3.
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(sum.m[i], sampleA.m[i] + sampleB.m[i]) << i;
        EXPECT_EQ(difference.m[i], sampleA.m[i] - sampleB.m[i]) << i;
        EXPECT_EQ(shifted.m[i], sampleA.m[i] + 0.5f) << i;
        EXPECT_EQ(scaled.m[i], sampleA.m[i] * -2.0f) << i;
    }
}

TEST(KtMat4Test, TransposeInAllForms)
{
    KtCoordSystem separate;
    ktMat4Transpose(separate, sampleA);
    KtCoordSystem aliased = sampleA;
    // Element 1 receives element 4 and the reverse, so with a shared matrix the old value must be
    // saved before it is overwritten.
    ktMat4Transpose(aliased, aliased);
    KtCoordSystem inPlace = sampleA;
    ktMat4TransposeInPlace(inPlace);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(separate.m[4 * r + c], sampleA.m[4 * c + r]);
    EXPECT_TRUE(ktMat4Equal(aliased, separate));
    EXPECT_TRUE(ktMat4Equal(inPlace, separate));
}

TEST(KtMat4Test, ScaledIdentityAndDiagonal)
{
    KtCoordSystem scaled = sampleA;
    ktMat4SetScaledIdentity(scaled, 2.0f);
    // The diagonal elements 0, 5, 10 and 15 are the multiples of 5. Starting from sampleA shows
    // that the other twelve are really cleared.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(scaled.m[i], i % 5 == 0 ? 2.0f : 0.0f) << i;

    // In contrast to the scaled identity, setting the diagonal leaves the other elements as they
    // were.
    KtCoordSystem diagonal = sampleA;
    ktMat4SetDiagonal(diagonal, 7.0f);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(diagonal.m[i], i % 5 == 0 ? 7.0f : sampleA.m[i]) << i;

    KtCoordSystem copy;
    ktMat4Copy(copy, sampleB);
    EXPECT_TRUE(ktMat4Equal(copy, sampleB));
}

TEST(KtMat4Test, EqualityAndAffineTests)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A NaN compares unequal even to itself, so the exact test rejects this matrix. The
    // approximate test accepts it, because a NaN difference does not count as exceeding the
    // tolerance. A caller that must reject NaN has to ask ktMat4HasNoNaN separately.
    KtCoordSystem withNaN = ktMat4Identity;
    withNaN.m[6] = nan;
    EXPECT_FALSE(ktMat4Equal(withNaN, withNaN));
    EXPECT_TRUE(ktMat4ApproxEqual(withNaN, ktMat4Identity));
    EXPECT_FALSE(ktMat4HasNoNaN(withNaN));

    KtCoordSystem nearOff = ktMat4Identity;
    // A difference of 1e-4 still passes and 1.5e-4 does not, which brackets the absolute tolerance
    // between these two values.
    nearOff.m[13] = 1e-4f;
    EXPECT_TRUE(ktMat4ApproxEqual(nearOff, ktMat4Identity));
    nearOff.m[13] = 1.5e-4f;
    EXPECT_FALSE(ktMat4ApproxEqual(nearOff, ktMat4Identity));

    struct Case {
        const char* name;
        int index;
        float value;
        bool affine;
    };
    // The last column is compared with 0, 0, 0, 1 without a tolerance: 1.0000001f is the next
    // float above 1 and already fails. A NaN fails even outside that column, whereas a changed
    // translation is accepted.
    const Case cases[] = {
        {"identity", 0, 1.0f, true},
        {"element 15 just above 1", 15, 1.0000001f, false},
        {"element 3 set", 3, 1e-9f, false},
        {"element 11 set", 11, -1.0f, false},
        {"NaN in the rotation", 5, nan, false},
        {"translation", 12, 5.0f, true},
    };
    for (const Case& c : cases) {
        KtCoordSystem m = ktMat4Identity;
        m.m[c.index] = c.value;
        EXPECT_EQ(ktMat4IsAffine(m), c.affine) << c.name;
    }
}

TEST(KtMat4Test, AffineProductMatchesFullProductAndIgnoresColumnThree)
{
    KtCoordSystem full;
    ktMat4Multiply(full, affineA, affineB);
    KtCoordSystem affine = affineA;
    ktMat4MultiplyAffine(affine, affineB);
    EXPECT_LE(mat_reference::maxDifference(affine.m, full.m, 16), 1e-6);

    // The target's column three must survive and the factor's must not be read. A full product
    // would give element 0 as 2 + 5 · (-4) = -18 and element 7 as 9, while the affine product
    // yields 2 and 0.
    KtCoordSystem marked = ktMat4Identity;
    marked.m[3] = 5.0f;
    KtCoordSystem markedFactor = affineB;
    markedFactor.m[7] = 9.0f;
    ktMat4MultiplyAffine(marked, markedFactor);
    EXPECT_EQ(marked.m[3], 5.0f);
    EXPECT_EQ(marked.m[7], 0.0f);
    for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14})
        EXPECT_EQ(marked.m[i], affineB.m[i]) << i;

    KtCoordSystem squared;
    ktMat4Multiply(squared, affineA, affineA);
    KtCoordSystem self = affineA;
    ktMat4MultiplyAffine(self, self);
    EXPECT_LE(mat_reference::maxDifference(self.m, squared.m, 16), 1e-6);
}

TEST(KtMat4Test, ThreeByThreeProductsActOnTheUpperPart)
{
    // This matrix is neither symmetric nor orthonormal, so a transposed operand or a swapped order
    // changes the result.
    const float N3[9] = {0.0f, 1.0f, 0.0f, -2.0f, 0.0f, 0.0f, 0.0f, 0.5f, 3.0f};
    KtCoordSystem N4 = ktMat4Identity;
    ktMat4SetRotation(N4, N3);

    // Multiplying on the right changes the first three columns of all four rows, the translation
    // included: (0.5, 1, 2) becomes (-2, 1.5, 6). Column three keeps its old values.
    KtCoordSystem post = sampleA;
    ktMat4PostMultiplyMat3(post, N3);
    KtCoordSystem postFull;
    ktMat4Multiply(postFull, sampleA, N4);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 3; ++c)
            EXPECT_FLOAT_EQ(post.m[4 * r + c], postFull.m[4 * r + c]) << r << c;
        EXPECT_EQ(post.m[4 * r + 3], sampleA.m[4 * r + 3]) << r;
    }

    // Multiplying on the left changes the upper 3x3 part alone. This differs from the full product
    // in column three, where element 3 would become 0 but stays 0.5 here.
    KtCoordSystem pre = sampleA;
    ktMat4PreMultiplyMat3(pre, N3);
    KtCoordSystem preFull;
    ktMat4Multiply(preFull, N4, sampleA);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_FLOAT_EQ(pre.m[4 * r + c], preFull.m[4 * r + c]) << r << c;
    for (int i : {3, 7, 11, 12, 13, 14, 15})
        EXPECT_EQ(pre.m[i], sampleA.m[i]) << i;
}

TEST(KtMat4Test, RotationPartAndTranslationRow)
{
    float rotation[9];
    ktMat4GetRotation(sampleA, rotation);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(rotation[3 * r + c], sampleA.m[4 * r + c]);

    float translation[3];
    ktMat4GetTranslation(sampleA, translation);
    const KtPoint row = ktMat4Translation(sampleA);
    EXPECT_EQ(translation[0], 0.5f);
    EXPECT_EQ(translation[1], 1.0f);
    EXPECT_EQ(translation[2], 2.0f);
    EXPECT_EQ(row.x, 0.5f);
    EXPECT_EQ(row.y, 1.0f);
    EXPECT_EQ(row.z, 2.0f);

    // Starting from sampleB, whose elements differ from the written ones, exposes a setter that
    // touches anything outside its own part.
    KtCoordSystem m = sampleB;
    const float t[3] = {7, 8, 9};
    ktMat4SetTranslation(m, t);
    KtCoordSystem n = sampleB;
    ktMat4SetTranslationRow(n, KtPoint{7, 8, 9});
    KtCoordSystem r = sampleB;
    ktMat4SetRotation(r, ktMat3Identity);
    for (int i = 0; i < 16; ++i) {
        const bool inTranslation = i >= 12 && i <= 14;
        EXPECT_EQ(m.m[i], inTranslation ? t[i - 12] : sampleB.m[i]) << i;
        EXPECT_EQ(n.m[i], m.m[i]) << i;
        // Selects elements 0 to 2, 4 to 6 and 8 to 10. The bound of 11 cuts off the last row, and
        // the remainder test drops column three.
        const bool inRotation = i < 11 && i % 4 != 3;
        EXPECT_EQ(r.m[i], inRotation ? ktMat4Identity.m[i] : sampleB.m[i]) << i;
    }

    // The old contents are not affine, so the function has to write the last column 0, 0, 0, 1
    // itself instead of relying on an initialized target.
    KtCoordSystem frame = sampleA;
    const float R[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    ktMat4FromRotationTranslation(frame, R, KtPoint{1, 2, 3});
    const KtCoordSystem expected = {{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}};
    EXPECT_TRUE(ktMat4Equal(frame, expected));
}

TEST(KtMat4Test, DeterminantsByCofactorExpansion)
{
    EXPECT_EQ(ktFloat16Determinant(ktMat4Identity.m), 1.0f);

    // Two equal rows make the determinant zero. The comparison can be exact because the products
    // of these short binary fractions carry no rounding error that would prevent cancellation.
    KtCoordSystem equalRows = sampleA;
    for (int c = 0; c < 4; ++c)
        equalRows.m[8 + c] = equalRows.m[c];
    EXPECT_EQ(ktFloat16Determinant(equalRows.m), 0.0f);

    KtCoordSystem swapped = sampleA;
    for (int c = 0; c < 4; ++c)
        std::swap(swapped.m[c], swapped.m[4 + c]);
    const float det = ktFloat16Determinant(sampleA.m);
    EXPECT_FLOAT_EQ(ktFloat16Determinant(swapped.m), -det);

    // A triangular matrix: the product of its diagonal.
    const float triangular[16] = {2, 0, 0, 0, 5, 3, 0, 0, -1, 7, 0.5f, 0, 9, 8, 6, -4};
    EXPECT_EQ(ktFloat16Determinant(triangular), -12.0f);

    const int all[4] = {0, 1, 2, 3};
    EXPECT_EQ(ktMat4SubDeterminant(sampleA, all, all, 4), det);
    EXPECT_EQ(ktMat4SubDeterminant(sampleA.m, all, all, 4), det);

    // Three listed rows and columns against the 3x3 determinant of the picks.
    const int rows[3] = {3, 0, 2};
    const int cols[3] = {1, 3, 0};
    float picked[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            picked[3 * i + j] = sampleA.m[4 * rows[i] + cols[j]];
    EXPECT_FLOAT_EQ(ktMat4SubDeterminant(sampleA, rows, cols, 3), ktMat3Determinant(picked));

    // With a count of 1 the result is the first listed element itself. A count of 0 yields 0, not
    // the 1 that is the usual convention for an empty determinant.
    EXPECT_EQ(ktMat4SubDeterminant(sampleA, rows, cols, 1), sampleA.m[13]);
    EXPECT_EQ(ktMat4SubDeterminant(sampleA, rows, cols, 0), 0.0f);
}

TEST(KtMat4Test, MinorsAndCofactors)
{
    const int all[4] = {0, 1, 2, 3};
    // Expanding along row 2 with the cofactors gives the determinant too.
    float expansion = 0;
    for (int j = 0; j < 4; ++j)
        expansion += sampleA.m[8 + j] * ktFloat16Cofactor(sampleA.m, 2, j);
    EXPECT_FLOAT_EQ(expansion, ktFloat16Determinant(sampleA.m));

    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            const float minor = ktMat4Minor(sampleA, all, all, i, j, 4);
            // The sign alternates like a chessboard: (0, 0) is positive, (0, 1) negative and (1,
            // 1) positive again.
            const float sign = (i + j) % 2 == 0 ? 1.0f : -1.0f;
            EXPECT_EQ(ktMat4Cofactor(sampleA, all, all, i, j, 4), sign * minor);
            EXPECT_EQ(ktMat4Cofactor(sampleA.m, all, all, i, j, 4), sign * minor);
            EXPECT_EQ(ktMat4Minor(sampleA.m, all, all, i, j, 4), minor);
            EXPECT_EQ(ktFloat16Cofactor(sampleA.m, i, j), sign * minor);
        }

    // The remaining entries keep their order instead of being sorted, which matters because the
    // order of a list affects the sign of a determinant.
    int shortened[3];
    const int list[4] = {3, 1, 0, 2};
    ktIndexListWithout(shortened, list, 4, 1);
    EXPECT_EQ(shortened[0], 3);
    EXPECT_EQ(shortened[1], 0);
    EXPECT_EQ(shortened[2], 2);
}

TEST(KtMat4Test, AngleFromSineUsesTheCosineForTheHalfTurn)
{
    const float pi = 3.1415927f;
    struct Case {
        float sine;
        float cosine;
        float expected;
    };
    // A negative cosine selects pi minus the arcsine; zero or a positive cosine selects the
    // arcsine itself. Sines outside -1 to 1 are clamped first, so 2 acts as 1. The result is not
    // wrapped: -0.25 with a negative cosine gives about 3.394, which is above pi.
    const Case cases[] = {
        {0.5f, -1.0f, pi - std::asin(0.5f)},
        {0.5f, 1.0f, std::asin(0.5f)},
        {2.0f, 1.0f, std::asin(1.0f)},
        {-3.0f, 0.0f, std::asin(-1.0f)},
        {-0.25f, -0.5f, pi - std::asin(-0.25f)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ktAngleFromSine(c.sine, c.cosine), c.expected) << c.sine << " " << c.cosine;
    EXPECT_NEAR(ktAngleFromSine(0.5f, -1.0f), 5 * M_PI / 6, 1e-6);
}

TEST(KtMat4Test, PrintAndWriteLayouts)
{
    // The text is compared to the character: the first row starts at the margin, the others are
    // indented by one space, and no newline follows the closing bracket.
    std::ostringstream printed;
    ktMat4Print(ktMat4Identity, printed);
    EXPECT_EQ(printed.str(),
              "[\n"
              "[             1               0               0               0  ]\n"
              " [             0               1               0               0  ]\n"
              " [             0               0               1               0  ]\n"
              " [             0               0               0               1  ]\n"
              "]");

    std::ostringstream written;
    KtCoordSystem m = ktMat4Identity;
    m.m[12] = -2.5f;
    // The same stream must come back so that output can be chained.
    std::ostream& returned = ktMat4Write(written, m);
    EXPECT_EQ(&returned, &written);
    EXPECT_EQ(written.str(),
              "[\n  [ 1 0 0 0 ]\n  [ 0 1 0 0 ]\n  [ 0 0 1 0 ]\n  [ -2.5 0 0 1 ]\n\n]");
}

}  // namespace
