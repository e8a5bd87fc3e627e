/*
 * Checks the 3x3 matrix routines, which work on plain arrays of nine floats stored row by row.
 * Products are compared with a double precision reference, other results with values written out
 * by hand. Two fixed sample matrices supply the input; a test that changes a matrix first takes
 * its own copy, so the samples stay the same for all tests. Many routines run a second time with
 * the destination equal to an input, and that result has to match the separate one exactly.
 */
#include "math/ktMat3.h"

#include "math/MatReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

namespace {

// All elements are sums of a few powers of two and so are stored exactly as floats, which keeps
// input rounding out of the comparisons.
const float sampleA[9] = {1.5f, -2.0f, 0.25f, 3.0f, 0.5f, -1.0f, 2.0f, 4.0f, -0.75f};
const float sampleB[9] = {-0.5f, 1.0f, 2.0f, 0.125f, -3.0f, 1.5f, 2.5f, 0.0f, 1.0f};

// Wraps the array because a plain C array cannot be returned from a function; the element array is
// still passed to the routines directly.
struct Mat3 {
    float e[9];
};

Mat3 copyOf(const float* src)
{
    Mat3 m;
    for (int i = 0; i < 9; ++i)
        m.e[i] = src[i];
    return m;
}

TEST(KtMat3Test, MultiplyMatchesReferenceProduct)
{
    float product[9];
    ktMat3Multiply(product, sampleA, sampleB);
    double expected[9];
    mat_reference::multiply(expected, sampleA, sampleB, 3);
    // The reference is computed in double, so the product may differ by float rounding and a
    // tolerance is needed.
    EXPECT_LE(mat_reference::maxDifference(product, expected, 9), 1e-5);
}

TEST(KtMat3Test, MultiplyIntoAFactorGivesTheSameProduct)
{
    float separate[9];
    ktMat3Multiply(separate, sampleA, sampleB);

    // Element 0 of the product is stored while the first row or column of the factor is still
    // needed for others. Writing over the left and the right factor fails in different ways, so
    // both are tried.
    Mat3 intoLeft = copyOf(sampleA);
    ktMat3Multiply(intoLeft.e, intoLeft.e, sampleB);
    Mat3 intoRight = copyOf(sampleB);
    ktMat3Multiply(intoRight.e, sampleA, intoRight.e);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(intoLeft.e[i], separate[i]) << i;
        EXPECT_EQ(intoRight.e[i], separate[i]) << i;
    }

    // With both factors and the destination in one array, the comparison needs a square computed
    // separately.
    float square[9];
    ktMat3Multiply(square, sampleA, sampleA);
    Mat3 intoBoth = copyOf(sampleA);
    ktMat3Multiply(intoBoth.e, intoBoth.e, intoBoth.e);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(intoBoth.e[i], square[i]) << i;
}

TEST(KtMat3Test, VectorProductsUseRowAndColumnForms)
{
    const float v[3] = {1.0f, -2.0f, 0.5f};
    float row[3];
    ktVec3MulMat3(row, v, sampleA);
    // v · M: a combination of the rows of M.
    for (int c = 0; c < 3; ++c)
        EXPECT_FLOAT_EQ(row[c], v[0] * sampleA[c] + v[1] * sampleA[3 + c] + v[2] * sampleA[6 + c]);
    float column[3];
    ktMat3MulVec3(column, sampleA, v);
    // M · v: each row of M dotted with v.
    for (int r = 0; r < 3; ++r)
        EXPECT_FLOAT_EQ(column[r], sampleA[3 * r] * v[0] + sampleA[3 * r + 1] * v[1]
                                       + sampleA[3 * r + 2] * v[2]);

    // Vector products must also read all three components before writing; the separate results
    // above serve as the expected values.
    float inPlace[3] = {v[0], v[1], v[2]};
    ktVec3MulMat3(inPlace, inPlace, sampleA);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(inPlace[c], row[c]);
    float inPlaceColumn[3] = {v[0], v[1], v[2]};
    ktMat3MulVec3(inPlaceColumn, sampleA, inPlaceColumn);
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(inPlaceColumn[r], column[r]);
}

TEST(KtMat3Test, ElementWiseOperationsWorkIntoTheirInput)
{
    struct Case {
        const char* name;
        // A plain function pointer is enough, because the lambdas capture nothing: the second
        // sample is a constant at namespace scope.
        void (*apply)(float* dst, const float* a);
        // Receives the elements of both samples; the scalar operations ignore the second one.
        float (*expected)(float a, float b);
    };
    const Case cases[] = {
        {"scale", [](float* d, const float* a) { ktMat3Scale(d, a, 2.5f); },
         [](float a, float) { return a * 2.5f; }},
        {"add scalar", [](float* d, const float* a) { ktMat3AddScalar(d, a, 1.25f); },
         [](float a, float) { return a + 1.25f; }},
        {"subtract scalar", [](float* d, const float* a) { ktMat3SubtractScalar(d, a, 1.25f); },
         [](float a, float) { return a - 1.25f; }},
        {"add", [](float* d, const float* a) { ktMat3Add(d, a, sampleB); },
         [](float a, float b) { return a + b; }},
        {"subtract", [](float* d, const float* a) { ktMat3Subtract(d, a, sampleB); },
         [](float a, float b) { return a - b; }},
        {"scale in place", [](float* d, const float* a) { ktMat3Copy(d, a); ktMat3ScaleInPlace(d, -3.0f); },
         [](float a, float) { return a * -3.0f; }},
        {"add in place", [](float* d, const float* a) { ktMat3Copy(d, a); ktMat3AddInPlace(d, sampleB); },
         [](float a, float b) { return a + b; }},
    };
    for (const Case& c : cases) {
        float separate[9];
        c.apply(separate, sampleA);
        Mat3 inPlace = copyOf(sampleA);
        // Source and destination are the same array here. For the two in-place rows the copy
        // inside the lambda then copies the matrix onto itself.
        c.apply(inPlace.e, inPlace.e);
        for (int i = 0; i < 9; ++i) {
            // Exact comparison is possible because each element is the result of one float
            // operation, done the same way on both sides.
            EXPECT_EQ(separate[i], c.expected(sampleA[i], sampleB[i])) << c.name << " " << i;
            EXPECT_EQ(inPlace.e[i], separate[i]) << c.name << " " << i;
        }
    }
}

TEST(KtMat3Test, TransposeSwapsRowsAndColumns)
{
    float transposed[9];
    ktMat3Transpose(transposed, sampleA);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(transposed[3 * r + c], sampleA[3 * c + r]);

    Mat3 aliased = copyOf(sampleA);
    // A plain element-by-element loop would overwrite one half before reading it, so both aliased
    // forms need care and are checked separately.
    ktMat3Transpose(aliased.e, aliased.e);
    Mat3 inPlace = copyOf(sampleA);
    ktMat3TransposeInPlace(inPlace.e);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(aliased.e[i], transposed[i]);
        EXPECT_EQ(inPlace.e[i], transposed[i]);
    }
}

TEST(KtMat3Test, DeterminantAndHandedness)
{
    // Expanded by hand: 1.5·(-0.375 + 4) + 2·(-2.25 + 2) + 0.25·(12 - 1).
    EXPECT_FLOAT_EQ(ktMat3Determinant(sampleA), 1.5f * 3.625f + 2.0f * -0.25f + 0.25f * 11.0f);

    struct Case {
        const char* name;
        float m[9];
        bool rightHanded;
    };
    // Right-handed means a determinant strictly above 0, so the zero matrix is not. Cycling the
    // three axes keeps the determinant at 1, while swapping two turns it to -1.
    const Case cases[] = {
        {"identity", {1, 0, 0, 0, 1, 0, 0, 0, 1}, true},
        {"mirrored z", {1, 0, 0, 0, 1, 0, 0, 0, -1}, false},
        {"zero", {0, 0, 0, 0, 0, 0, 0, 0, 0}, false},
        {"axes cycled", {0, 1, 0, 0, 0, 1, 1, 0, 0}, true},
        {"two axes swapped", {0, 1, 0, 1, 0, 0, 0, 0, 1}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ktMat3IsRightHanded(c.m), c.rightHanded) << c.name;
        EXPECT_EQ(ktMat3Determinant(c.m) > 0, c.rightHanded) << c.name;
    }
}

TEST(KtMat3Test, ScaledIdentityClearsButDiagonalKeepsOffDiagonal)
{
    Mat3 scaled = copyOf(sampleA);
    ktMat3SetScaledIdentity(scaled.e, 3.0f);
    const float expectedScaled[9] = {3, 0, 0, 0, 3, 0, 0, 0, 3};
    EXPECT_TRUE(ktMat3Equal(scaled.e, expectedScaled));

    Mat3 diagonal = copyOf(sampleA);
    ktMat3SetDiagonal(diagonal.e, 7.0f);
    // Elements 0, 4 and 8 form the diagonal, which are the multiples of 4 below 9. The others must
    // still hold the sample's values.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(diagonal.e[i], i % 4 == 0 ? 7.0f : sampleA[i]) << i;
}

TEST(KtMat3Test, EqualityTestsAndNaN)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Mat3 withNaN = copyOf(ktMat3Identity);
    withNaN.e[4] = nan;
    EXPECT_TRUE(ktMat3Equal(ktMat3Identity, ktMat3Identity));
    // NaN differs from itself, so a matrix containing one is not even equal to itself.
    EXPECT_FALSE(ktMat3Equal(withNaN.e, withNaN.e));
    EXPECT_FALSE(ktMat3HasNoNaN(withNaN.e));

    struct Case {
        const char* name;
        float value;
        bool approxEqual;
    };
    // A difference of exactly 1e-4 is still accepted. NaN is accepted too, since a comparison with
    // NaN is false and no excess is seen; code that must exclude it has to call the NaN test as
    // well.
    const Case cases[] = {
        {"exactly 1e-4", 1e-4f, true},
        {"1.5e-4", 1.5e-4f, false},
        {"NaN", nan, true},
        {"negative 1e-4", -1e-4f, true},
    };
    for (const Case& c : cases) {
        Mat3 zero = copyOf(ktMat3Identity);
        Mat3 other = copyOf(ktMat3Identity);
        zero.e[1] = 0.0f;
        other.e[1] = c.value;
        EXPECT_EQ(ktMat3ApproxEqual(zero.e, other.e), c.approxEqual) << c.name;
        EXPECT_FALSE(ktMat3Equal(zero.e, other.e)) << c.name;
    }
    // The NaN in element 4 does not hide the real difference of 1 in element 0.
    Mat3 farOff = copyOf(withNaN.e);
    farOff.e[0] = 2.0f;
    EXPECT_FALSE(ktMat3ApproxEqual(farOff.e, ktMat3Identity));

    // Infinity is not NaN, so passing this test does not mean that all elements are finite.
    Mat3 infinite = copyOf(ktMat3Identity);
    infinite.e[8] = std::numeric_limits<float>::infinity();
    EXPECT_TRUE(ktMat3HasNoNaN(infinite.e));
}

TEST(KtMat3Test, ScaleAlongStretchesTheComponentAlongTheVector)
{
    Mat3 m = copyOf(ktMat3Identity);
    // The vector carries both the axis and the factor: its direction is stretched by its length.
    // (0, 2, 0) therefore doubles y, and a unit vector changes nothing.
    ktMat3ScaleAlong(m.e, KtPoint{0, 2, 0});
    const float stretchedY[9] = {1, 0, 0, 0, 2, 0, 0, 0, 1};
    EXPECT_TRUE(ktMat3Equal(m.e, stretchedY));

    Mat3 unit = copyOf(ktMat3Identity);
    ktMat3ScaleAlong(unit.e, KtPoint{0, 0, 1});
    EXPECT_TRUE(ktMat3Equal(unit.e, ktMat3Identity));

    // A general direction against M · (I + (l - 1)·u·uᵀ).
    const KtPoint v{1.0f, 2.0f, -2.0f};
    // The length of (1, 2, -2) is √9 = 3. With u = (1/3, 2/3, -2/3) the first element of the
    // stretch is 1 + 2/9 and the second 2·(1/3)·(2/3) = 4/9.
    const double length = 3.0;
    const double u[3] = {v.x / length, v.y / length, v.z / length};
    float stretch[9];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            stretch[3 * r + c] = float((r == c ? 1.0 : 0.0) + (length - 1) * u[r] * u[c]);
    double expected[9];
    mat_reference::multiply(expected, sampleA, stretch, 3);
    Mat3 general = copyOf(sampleA);
    ktMat3ScaleAlong(general.e, v);
    EXPECT_LE(mat_reference::maxDifference(general.e, expected, 9), 1e-5);

    // A zero vector has no direction, and dividing by its length leaves non-finite elements. The
    // routine does not treat this case specially, so callers have to exclude it.
    Mat3 zero = copyOf(ktMat3Identity);
    ktMat3ScaleAlong(zero.e, KtPoint{0, 0, 0});
    EXPECT_FALSE(std::isfinite(zero.e[0]));
}

TEST(KtMat3Test, StretchRowChangesOnlyThatRow)
{
    Mat3 m = copyOf(sampleA);
    // Row 1 is (3, 0.5, -1). Its part along x is tripled, 3 to 9, while the parts across the
    // vector stay as they are.
    ktMat3StretchRow(m.e, 1, KtPoint{3, 0, 0});
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(m.e[i], i == 3 ? 9.0f : sampleA[i]) << i;
}

TEST(KtMat3Test, PrintWritesRowsInFieldsOfFourteen)
{
    std::ostringstream out;
    ktMat3Print(ktMat3Identity, out);
    // Each number fills 14 characters with two spaces between the fields. The outer bracket takes
    // the first column of the first row, and the other rows start with a space to stay aligned.
    EXPECT_EQ(out.str(),
              "[\n"
              "[             1               0               0  ]\n"
              " [             0               1               0  ]\n"
              " [             0               0               1  ]\n"
              "]");

    std::ostringstream row;
    // The row printer keeps the precision of the caller's stream: with 3 digits -1234.5678 becomes
    // -1.23e+03.
    row.precision(3);
    ktMat3PrintRow(0.5f, -1234.5678f, 2.0f, row);
    EXPECT_EQ(row.str(), "[           0.5       -1.23e+03               2  ]");
}

TEST(KtMat3Test, WriteListsElementsWithoutWidth)
{
    std::ostringstream out;
    const float m[9] = {1, 0, 0, 0, 1, 0, 0, 0.5f, 1};
    std::ostream& returned = ktMat3Write(out, m);
    // The same stream has to come back, so that calls can be chained like the stream operators.
    EXPECT_EQ(&returned, &out);
    // The blank line before the closing bracket belongs to the format, so the whole text is
    // compared.
    EXPECT_EQ(out.str(), "[\n  [ 1 0 0 ]\n  [ 0 1 0 ]\n  [ 0 0.5 1 ]\n\n]");
}

}  // namespace
