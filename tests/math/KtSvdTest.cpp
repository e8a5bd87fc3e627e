/*
 * Checks a singular value decomposition a = u · diag(s) · vᵀ and the rank and pseudo-inverse
 * derived from it. Decomposing fills the sizes, u, s and v of one object, and rank and
 * pseudoInverse then work from those fields, so they come after it or after a test has set the
 * fields by hand. Results are checked by multiplying the factors back together, since the signs of
 * singular vectors are not unique. Further tests cover the shortcut for near-identity input, the
 * extra value of wide matrices, rank deficiency, empty matrices and non-finite elements.
 */
#include "math/KtSvd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>

namespace {

// Fills the storage in list order, which is row by row. The list must not hold more than rows ·
// cols elements.
KtFloatMatrix makeMatrix(int rows, int cols, std::initializer_list<float> elements)
{
    KtFloatMatrix matrix(rows, cols);
    int i = 0;
    for (float element : elements)
        matrix.values.data[i++] = element;
    return matrix;
}

// Gives the scale for tolerances, since rounding errors grow with the elements. An empty or
// all-zero matrix gives 0.
float largestMagnitude(const KtFloatMatrix& a)
{
    float largest = 0;
    for (int i = 0; i < a.values.count; ++i)
        largest = std::max(largest, std::fabs(a.values.data[i]));
    return largest;
}

// Checks a = u · diag(s) · vᵀ over the first min(m, n) values, that the
// columns of u and v used are orthonormal, and that s is non-negative and
// descending.
void expectDecomposes(const KtFloatMatrix& a, const KtSvd& svd, float tolerance)
{
    const int m = static_cast<int>(a.rows);
    const int n = static_cast<int>(a.cols);
    // A wide matrix has one value more than u has usable columns, so the product may run over
    // min(m, n) terms only. For 2x3 that is two terms, although s holds three values.
    const int used = std::min(m, n);
    // A size mismatch ends this helper before elements outside the matrices are read; the calling
    // test carries on.
    ASSERT_EQ(m, svd.u.rows);
    ASSERT_EQ(svd.nu, svd.u.cols);
    ASSERT_EQ(n, svd.v.rows);
    ASSERT_EQ(n, svd.v.cols);
    ASSERT_EQ(std::min(m + 1, n), svd.s.count);
    for (int k = 0; k < svd.s.count; ++k) {
        EXPECT_GE(svd.s.data[k], 0) << "value " << k;
        if (k > 0) {
            EXPECT_LE(svd.s.data[k], svd.s.data[k - 1]) << "value " << k;
        }
    }
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j) {
            // Summed in double, so that the check adds hardly any rounding of its own to the float
            // results.
            double sum = 0;
            for (int k = 0; k < used; ++k)
                sum += double(svd.u(i, k)) * svd.s.data[k] * svd.v(j, k);
            EXPECT_NEAR(a(i, j), sum, tolerance) << "element (" << i << ", " << j << ")";
        }
    auto expectOrthonormalColumns = [](const KtFloatMatrix& q, int columns, const char* name) {
        for (int a1 = 0; a1 < columns; ++a1)
            for (int b1 = 0; b1 < columns; ++b1) {
                double dot = 0;
                for (int64_t i = 0; i < q.rows; ++i)
                    dot += double(q(i, a1)) * q(i, b1);
                EXPECT_NEAR(a1 == b1 ? 1.0 : 0.0, dot, 1e-5) << name << " columns " << a1 << ", " << b1;
            }
    };
    // All nu columns of u are checked, including those that the product above does not use: a 4x3
    // matrix with full u has a fourth column that must still be orthonormal.
    expectOrthonormalColumns(svd.u, svd.nu, "u");
    expectOrthonormalColumns(svd.v, n, "v");
}

TEST(KtSvdTest, DecomposesMatricesOfEveryShape)
{
    struct Case {
        const char* name;
        KtFloatMatrix a;
    };
    const Case cases[] = {
        {"general 3x3", makeMatrix(3, 3, {2, -1, 0.5f, 0.3f, 4, 1, -2, 0.7f, 3})},
        {"rotation and scale", makeMatrix(3, 3, {0, 2, 0, -3, 0, 0, 0, 0, 0.5f})},
        {"negative determinant", makeMatrix(3, 3, {1, 2, 3, 0, 1, 4, 5, 6, 0})},
        {"tall 4x3", makeMatrix(4, 3, {1, 2, 3, 4, 5, 6, 7, 8, 10, -1, 0, 2})},
        {"wide 2x3", makeMatrix(2, 3, {3, 1, 2, -1, 4, 0.5f})},
        {"wide 3x5", makeMatrix(3, 5, {1, 0, 2, -1, 3, 4, 1, 0, 2, -2, 0.5f, 3, 1, 1, 0})},
        {"single column", makeMatrix(3, 1, {3, 0, -4})},
        {"single row", makeMatrix(1, 3, {0, 3, 4})},
        {"one element", makeMatrix(1, 1, {-2})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Grows with the elements and the size: the 4x3 case has the largest element 10 and gets
        // 1e-5 · 10 · 4 = 4e-4.
        const float tolerance = 1e-5f * largestMagnitude(c.a) * std::max(c.a.rows, c.a.cols);
        for (bool checkIdentity : {false, true}) {
            SCOPED_TRACE(checkIdentity ? "with identity check" : "full u");
            KtSvd svd;
            svd.decompose(c.a, checkIdentity, true, true);
            EXPECT_EQ(c.a.rows, svd.m);
            EXPECT_EQ(c.a.cols, svd.n);
            EXPECT_EQ(checkIdentity, svd.identityCheck);
            // The identity check also narrows u to min(m, n) columns, so the 4x3 case has 3
            // columns with it and 4 without it.
            EXPECT_EQ(checkIdentity ? std::min(svd.m, svd.n) : svd.m, svd.nu);
            expectDecomposes(c.a, svd, tolerance);
        }
    }
}

// Leaving out the vectors must not change the values. The last two arguments of decompose ask for
// the vectors; without them u and v stay empty.
TEST(KtSvdTest, SingularValuesAreTheSameWithoutVectors)
{
    const KtFloatMatrix a = makeMatrix(3, 3, {2, -1, 0.5f, 0.3f, 4, 1, -2, 0.7f, 3});
    KtSvd withVectors;
    withVectors.decompose(a, false, true, true);
    KtSvd valuesOnly;
    valuesOnly.decompose(a, false, false, false);
    ASSERT_EQ(3, valuesOnly.s.count);
    for (int k = 0; k < 3; ++k)
        EXPECT_FLOAT_EQ(withVectors.s.data[k], valuesOnly.s.data[k]);
    EXPECT_EQ(0, valuesOnly.u.values.count);
    EXPECT_EQ(0, valuesOnly.v.values.count);
}

// Singular values are magnitudes, so -2 appears as 2 and its sign has to move into a column of u
// or v. The final check would fail if the sign were lost.
TEST(KtSvdTest, DiagonalWithNegativeEntryGivesSortedMagnitudes)
{
    const KtFloatMatrix a = makeMatrix(3, 3, {3, 0, 0, 0, -2, 0, 0, 0, 1});
    KtSvd svd;
    svd.decompose(a, true, true, true);
    ASSERT_EQ(3, svd.s.count);
    EXPECT_FLOAT_EQ(3, svd.s.data[0]);
    EXPECT_FLOAT_EQ(2, svd.s.data[1]);
    EXPECT_FLOAT_EQ(1, svd.s.data[2]);
    expectDecomposes(a, svd, 1e-5f);
}

// Sorting 1, 5, 3 into 5, 3, 1 has to move the matching columns of u and v along. Sorting the
// values alone would pass the three comparisons but not the check of the product.
TEST(KtSvdTest, UnsortedDiagonalIsSortedWithItsVectors)
{
    const KtFloatMatrix a = makeMatrix(3, 3, {1, 0, 0, 0, 5, 0, 0, 0, 3});
    KtSvd svd;
    svd.decompose(a, false, true, true);
    EXPECT_FLOAT_EQ(5, svd.s.data[0]);
    EXPECT_FLOAT_EQ(3, svd.s.data[1]);
    EXPECT_FLOAT_EQ(1, svd.s.data[2]);
    expectDecomposes(a, svd, 1e-5f);
}

TEST(KtSvdTest, IdentityCheckTakesTheMatrixAsItIs)
{
    // Within 1e-6 of the identity: u is the input itself, not the identity.
    const KtFloatMatrix a = makeMatrix(3, 3, {1, 5e-7f, 0, 0, 1.0000005f, 0, -5e-7f, 0, 1});
    KtSvd svd;
    // The vectors are not asked for, yet the shortcut fills u and v. With ones in s and the
    // identity in v, the product gives back the input exactly.
    svd.decompose(a, true, false, false);
    ASSERT_EQ(3, svd.s.count);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(1.0f, svd.s.data[k]);
    ASSERT_EQ(3, svd.u.rows);
    ASSERT_EQ(3, svd.u.cols);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(a.values.data[i], svd.u.values.data[i]) << i;
    ASSERT_EQ(3, svd.v.rows);
    ASSERT_EQ(3, svd.v.cols);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(i == j ? 1.0f : 0.0f, svd.v(i, j));
    EXPECT_EQ(3, svd.rank());
}

TEST(KtSvdTest, IdentityCheckIgnoresMatricesFurtherAway)
{
    // The element 2e-6 lies beyond the limit of 1e-6, so a single element is enough to rule out
    // the shortcut.
    const KtFloatMatrix a = makeMatrix(3, 3, {1, 2e-6f, 0, 0, 1, 0, 0, 0, 1});
    KtSvd svd;
    svd.decompose(a, true, true, true);
    // The iteration ran: u is orthonormal, not the input copy.
    EXPECT_NE(a.values.data[1], svd.u.values.data[1]);
    expectDecomposes(a, svd, 1e-5f);
}

TEST(KtSvdTest, WideNearIdentityKeepsItsRank)
{
    const KtFloatMatrix a = makeMatrix(2, 3, {1, 0, 0, 0, 1, 0});
    KtSvd svd;
    svd.decompose(a, true, true, true);
    ASSERT_EQ(3, svd.s.count);
    EXPECT_EQ(1.0f, svd.s.data[0]);
    EXPECT_EQ(1.0f, svd.s.data[1]);
    // The shortcut may set ones only for the two diagonal elements that exist. A third one would
    // raise the rank to 3, although the matrix has just two rows.
    EXPECT_EQ(0.0f, svd.s.data[2]);
    EXPECT_EQ(2, svd.rank());
    expectDecomposes(a, svd, 1e-6f);

    // The pseudo-inverse of the 2x3 selection is its transpose.
    const KtFloatMatrix inverse = svd.pseudoInverse(false);
    ASSERT_EQ(3, inverse.rows);
    ASSERT_EQ(2, inverse.cols);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j)
            EXPECT_EQ(a(j, i), inverse(i, j));
}

// For 2x3 the number of values is min(2 + 1, 3) = 3. The last one has no row behind it and must be
// exactly 0, so that it does not count towards the rank.
TEST(KtSvdTest, WideMatrixHasOneMoreValueThanRows)
{
    const KtFloatMatrix a = makeMatrix(2, 3, {1, 2, 3, 4, 5, 6});
    KtSvd svd;
    svd.decompose(a, false, true, true);
    ASSERT_EQ(3, svd.s.count);
    EXPECT_EQ(0.0f, svd.s.data[2]);
    EXPECT_EQ(2, svd.rank());
}

// Values that are zero in theory usually come out as small rounding remainders, so the rank has to
// count against a tolerance and not against zero.
TEST(KtSvdTest, RankOfDeficientMatrices)
{
    struct Case {
        const char* name;
        KtFloatMatrix a;
        int rank;
    };
    const Case cases[] = {
        {"two equal rows", makeMatrix(3, 3, {1, 2, 3, 4, 5, 6, 1, 2, 3}), 2},
        {"rank one", makeMatrix(3, 3, {1, 2, 3, 2, 4, 6, -1, -2, -3}), 1},
        {"zero", makeMatrix(3, 3, {0, 0, 0, 0, 0, 0, 0, 0, 0}), 0},
        {"full", makeMatrix(3, 3, {2, -1, 0.5f, 0.3f, 4, 1, -2, 0.7f, 3}), 3},
        {"tall full", makeMatrix(4, 2, {1, 0, 0, 1, 1, 1, 2, -1}), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KtSvd svd;
        svd.decompose(c.a, false, true, true);
        EXPECT_EQ(c.rank, svd.rank());
        // The lower limit of 1 keeps the tolerance of the zero matrix from shrinking to nothing;
        // its u and v still have to be orthonormal.
        expectDecomposes(c.a, svd, 1e-5f * std::max(1.0f, largestMagnitude(c.a)) * 3);
    }
}

// The product x · y of two small matrices, in double precision.
KtFloatMatrix multiply(const KtFloatMatrix& x, const KtFloatMatrix& y)
{
    // x must have as many columns as y has rows, since the inner loop uses x.cols for both.
    KtFloatMatrix product(x.rows, y.cols);
    for (int64_t i = 0; i < x.rows; ++i)
        for (int64_t j = 0; j < y.cols; ++j) {
            double sum = 0;
            for (int64_t k = 0; k < x.cols; ++k)
                sum += double(x(i, k)) * y(k, j);
            product(i, j) = static_cast<float>(sum);
        }
    return product;
}

// The sizes are compared first, because the loops index both matrices with the bounds of the
// expected one.
void expectMatrixNear(const KtFloatMatrix& expected, const KtFloatMatrix& actual, float tolerance)
{
    ASSERT_EQ(expected.rows, actual.rows);
    ASSERT_EQ(expected.cols, actual.cols);
    for (int64_t i = 0; i < expected.rows; ++i)
        for (int64_t j = 0; j < expected.cols; ++j)
            EXPECT_NEAR(expected(i, j), actual(i, j), tolerance) << "element (" << i << ", " << j << ")";
}

TEST(KtSvdTest, PseudoInverseOfAnInvertibleMatrixIsItsInverse)
{
    // The inverse of this matrix is exact in binary: (1/8) · adj.
    const KtFloatMatrix a = makeMatrix(3, 3, {2, 0, 0, 1, 4, 0, 0, 0, 1});
    // The determinant is 2 · 4 · 1 = 8, so the element below the diagonal is -1/8.
    const KtFloatMatrix expected = makeMatrix(3, 3, {0.5f, 0, 0, -0.125f, 0.25f, 0, 0, 0, 1});
    KtSvd svd;
    svd.decompose(a, false, true, true);
    expectMatrixNear(expected, svd.pseudoInverse(true), 1e-5f);
    // Both ways of dropping values agree here, because no singular value is near zero.
    expectMatrixNear(expected, svd.pseudoInverse(false), 1e-5f);

    const KtFloatMatrix b = makeMatrix(3, 3, {2, -1, 0.5f, 0.3f, 4, 1, -2, 0.7f, 3});
    // The same object is used again, so this decomposition has to replace the earlier one
    // completely.
    svd.decompose(b, true, true, true);
    const KtFloatMatrix inverse = svd.pseudoInverse(true);
    // Only the diagonal is set below, so this relies on a new matrix starting out as zeros.
    KtFloatMatrix identity(3, 3);
    for (int i = 0; i < 3; ++i)
        identity(i, i) = 1;
    expectMatrixNear(identity, multiply(inverse, b), 1e-5f);
    expectMatrixNear(identity, multiply(b, inverse), 1e-5f);
}

// A singular matrix has no inverse, so the check is a · x · a = a and x · a · x = x. Rows 0 and 2
// are equal, and the third singular value is just rounding; inverting it would bring in huge
// elements, hence the call with the tolerance.
TEST(KtSvdTest, PseudoInverseOfADeficientMatrixSatisfiesThePenroseConditions)
{
    const KtFloatMatrix a = makeMatrix(3, 3, {1, 2, 3, 4, 5, 6, 1, 2, 3});
    KtSvd svd;
    svd.decompose(a, false, true, true);
    const KtFloatMatrix inverse = svd.pseudoInverse(true);
    ASSERT_EQ(3, inverse.rows);
    ASSERT_EQ(3, inverse.cols);
    expectMatrixNear(a, multiply(multiply(a, inverse), a), 1e-4f);
    expectMatrixNear(inverse, multiply(multiply(inverse, a), inverse), 1e-4f);
}

// The two columns are independent, so inverse · a is the 2x2 identity. The other order gives a 4x4
// matrix of rank 2, which cannot be the identity.
TEST(KtSvdTest, PseudoInverseOfTallMatrixIsALeftInverse)
{
    const KtFloatMatrix a = makeMatrix(4, 2, {1, 0, 0, 1, 1, 1, 2, -1});
    KtSvd svd;
    svd.decompose(a, false, true, true);
    const KtFloatMatrix inverse = svd.pseudoInverse(true);
    ASSERT_EQ(2, inverse.rows);
    ASSERT_EQ(4, inverse.cols);
    expectMatrixNear(makeMatrix(2, 2, {1, 0, 0, 1}), multiply(inverse, a), 1e-5f);
}

TEST(KtSvdTest, PseudoInverseDropsValuesByToleranceOrOnlyWhenZero)
{
    // The fields are set by hand instead of by decompose, so the values are exact. With the
    // identity as u and v, the pseudo-inverse is diagonal and shows the reciprocal of each value.
    KtSvd svd;
    svd.m = 3;
    svd.n = 3;
    svd.nu = 3;
    svd.u = makeMatrix(3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1});
    svd.v = svd.u;
    svd.s.resize(3);
    svd.s.data[0] = 2;
    svd.s.data[1] = 1;
    svd.s.data[2] = 1e-9f;

    // The tolerance 3 · 2 · FLT_EPSILON lies above the last value.
    EXPECT_EQ(2, svd.rank());
    const KtFloatMatrix tolerant = svd.pseudoInverse(true);
    EXPECT_EQ(0.5f, tolerant(0, 0));
    EXPECT_EQ(1.0f, tolerant(1, 1));
    // The tolerance is about 7.2e-7, so 1e-9 counts as zero and leaves a zero, not its reciprocal.
    EXPECT_EQ(0.0f, tolerant(2, 2));
    const KtFloatMatrix exact = svd.pseudoInverse(false);
    // Without the tolerance the tiny value is inverted to about 1e9.
    EXPECT_EQ(static_cast<float>(1.0 / double(1e-9f)), exact(2, 2));

    svd.s.data[2] = 0;
    // An exact zero is dropped in this mode too, so there is no infinity in the result.
    EXPECT_EQ(0.0f, svd.pseudoInverse(false)(2, 2));

    svd.s.data[0] = 0;
    svd.s.data[1] = 0;
    // With every value zero nothing is left to invert, and the pseudo-inverse is the zero matrix.
    const KtFloatMatrix zero = svd.pseudoInverse(false);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(0.0f, zero.values.data[i]);
}

TEST(KtSvdTest, EmptyMatrixGivesEmptyResults)
{
    KtSvd svd;
    // Fills the object first, so that results left over from an earlier matrix would show up in
    // the checks below.
    svd.decompose(makeMatrix(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 10}), false, true, true);
    for (bool checkIdentity : {false, true}) {
        svd.decompose(KtFloatMatrix(), checkIdentity, true, true);
        EXPECT_EQ(0, svd.m);
        EXPECT_EQ(0, svd.n);
        EXPECT_EQ(0, svd.s.count);
        EXPECT_EQ(0, svd.u.values.count);
        EXPECT_EQ(0, svd.v.values.count);
        EXPECT_EQ(0, svd.rank());
        const KtFloatMatrix inverse = svd.pseudoInverse(true);
        EXPECT_EQ(0, inverse.values.count);
    }
}

// Comparisons with NaN are false, so an iteration that waits for small values could run on without
// end. The test is that decompose returns and s has its usual size; the values themselves are not
// checked, as they carry no meaning for such input.
TEST(KtSvdTest, NonFiniteInputEnds)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const KtFloatMatrix cases[] = {
        makeMatrix(3, 3, {1, 2, 3, 4, nan, 6, 7, 8, 10}),
        makeMatrix(3, 3, {1, 2, 3, 4, inf, 6, 7, 8, 10}),
        makeMatrix(2, 3, {nan, 2, 3, 4, 5, 6}),
        makeMatrix(2, 4, {1, 2, 3, 4, 5, 6, 7, nan}),
        // Keeps the extra value of the wide matrix in play while u has no
        // column for it.
        makeMatrix(2, 4, {0, 0, 1, 0, 0, nan, 2, -1}),
        makeMatrix(4, 2, {1, inf, 3, 4, 5, -inf, 7, 8}),
    };
    for (const KtFloatMatrix& a : cases) {
        for (bool checkIdentity : {false, true}) {
            KtSvd svd;
            svd.decompose(a, checkIdentity, true, true);
            // For the 2x4 cases this is min(3, 4) = 3, for the 4x2 case min(5, 2) = 2.
            EXPECT_EQ(std::min(a.rows + 1, a.cols), svd.s.count);
        }
    }
}

// A column view names a matrix, a column, a first row and the row after the last. It points to the
// matrix, which has to outlive it. The dot product pairs the elements from the start of each
// range.
TEST(KtSvdTest, ColumnDotProduct)
{
    const KtFloatMatrix a = makeMatrix(3, 2, {1, 4, 2, 5, 3, 6});
    const KtFloatMatrixColumn first{&a, 0, 0, 3};
    const KtFloatMatrixColumn second{&a, 1, 0, 3};
    // The columns are (1, 2, 3) and (4, 5, 6), so the sum is 4 + 10 + 18 = 32.
    EXPECT_EQ(32.0f, first.dot(second));
    const KtFloatMatrixColumn tail{&a, 0, 1, 3};
    const KtFloatMatrixColumn head{&a, 1, 0, 2};
    // Rows 1 and 2 of the first column meet rows 0 and 1 of the second, so equal positions in the
    // ranges are paired, not equal rows.
    EXPECT_EQ(2.0f * 4 + 3.0f * 5, tail.dot(head));
    const KtFloatMatrixColumn empty{&a, 0, 2, 2};
    // The range from 2 to 2 holds no rows, so the sum is 0 even though the other column has three.
    EXPECT_EQ(0.0f, empty.dot(second));
}

}  // namespace
