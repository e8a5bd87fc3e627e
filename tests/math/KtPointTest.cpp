/*
 * Checks the point type and the free functions on it: products, normals, matrix transforms, and
 * bounds, centroid and smoothing of point arrays. Expected values are worked out by hand and
 * compared to within a few float steps or exactly. Several functions write to a destination that
 * may also be an input, or change their argument in place, so the tests cover results that would
 * go wrong if an input were overwritten too early. Degenerate input, such as collinear triangles,
 * empty arrays and zero weights, has its own expected results.
 */
#include "math/KtPoint.h"

#include "math/ktMat4.h"
#include "tests/math/MathTestSupport.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <sstream>

namespace {

void expectPoint(const KtPoint& expected, const KtPoint& actual)
{
    EXPECT_FLOAT_EQ(expected.x, actual.x);
    EXPECT_FLOAT_EQ(expected.y, actual.y);
    EXPECT_FLOAT_EQ(expected.z, actual.z);
}

TEST(KtPointTest, NewPointIsOrigin)
{
    const KtPoint p;
    EXPECT_EQ(0.0f, p.x);
    EXPECT_EQ(0.0f, p.y);
    EXPECT_EQ(0.0f, p.z);
}

TEST(KtPointTest, EqualsAllowsDifferencesUpToTolerance)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        KtPoint a;
        KtPoint b;
        bool equal;
    };
    const Case cases[] = {
        {{0, 0, 0}, {0.0001f, 0, 0}, true},
        {{0, 0, 0}, {0.0002f, 0, 0}, false},
        {{0, 0, 0}, {0, -0.0002f, 0}, false},
        {{0, 0, 0}, {0, 0, 0.0002f}, false},
        {{1, 2, 3}, {1, 2, 3}, true},
        // A NaN difference is not greater than the tolerance.
        {{nan, 0, 0}, {0, 0, 0}, true},
        {{nan, 0, 0}, {0, 0, 1}, false},
    };
    // Each pair is compared in both orders, because the result must not depend on which point is
    // the receiver.
    for (const Case& c : cases) {
        EXPECT_EQ(c.equal, c.a.equals(c.b)) << c.a << " vs " << c.b;
        EXPECT_EQ(c.equal, c.b.equals(c.a)) << c.b << " vs " << c.a;
    }
}

TEST(KtPointTest, PrintsBracketedComponents)
{
    std::ostringstream out;
    out << KtPoint{1, -2.5f, 3};
    EXPECT_EQ("[ 1  -2.5  3 ]", out.str());
}

TEST(KtPointTest, CrossProduct)
{
    struct Case {
        KtPoint a;
        KtPoint b;
        KtPoint cross;
    };
    const Case cases[] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
        {{2, 3, 4}, {2, 3, 4}, {0, 0, 0}},
        {{1, 2, 3}, {4, 5, 6}, {-3, 6, -3}},
    };
    for (const Case& c : cases) {
        KtPoint dst;
        ktCross(dst, c.a, c.b);
        expectPoint(c.cross, dst);
    }
}

// A destination that is also a factor must not be written before its old components have been
// used. With a.x already set to -3, y would become 3·4 + 3·6 = 30 instead of 6.
TEST(KtPointTest, CrossProductIntoAnInput)
{
    KtPoint a = {1, 2, 3};
    const KtPoint b = {4, 5, 6};
    ktCross(a, a, b);
    expectPoint({-3, 6, -3}, a);

    const KtPoint c = {1, 2, 3};
    KtPoint d = {4, 5, 6};
    ktCross(d, c, d);
    expectPoint({-3, 6, -3}, d);
}

TEST(KtPointTest, PerpendicularCrossesWithTheAxisOfTheLargestComponent)
{
    struct Case {
        KtPoint v;
        KtPoint perpendicular;
    };
    // The expected vectors are v × z when x is largest, v × x when y is largest and v × y when z
    // is largest. Crossing {0, 2, 0} with its own axis y would give zero instead of a
    // perpendicular. The result is not normalized: {0, 2, 0} gives a vector of length 2.
    const Case cases[] = {
        {{1, 1, 1}, {1, -1, 0}},   // ties go to x
        {{0, 2, 0}, {0, 0, -2}},
        {{0, 0, 3}, {-3, 0, 0}},
        {{0, 2, 2}, {0, 2, -2}},   // a tie of y and z goes to y
    };
    for (const Case& c : cases) {
        KtPoint dst;
        ktPerpendicular(dst, c.v);
        expectPoint(c.perpendicular, dst);
        EXPECT_FLOAT_EQ(0, dst.x * c.v.x + dst.y * c.v.y + dst.z * c.v.z);
    }
}

TEST(KtPointTest, TriangleNormalIsUnitOrZero)
{
    expectPoint({0, 0, 1}, ktTriangleNormal({0, 0, 0}, {1, 0, 0}, {0, 1, 0}));
    // The order of the corners decides the side: (0, 3, 0) × (2, 0, 0) is (0, 0, -6), which scales
    // to (0, 0, -1).
    expectPoint({0, 0, -1}, ktTriangleNormal({0, 0, 0}, {0, 3, 0}, {2, 0, 0}));
    // Collinear corners have a zero cross product, and the result is the zero vector rather than
    // the NaN of a division by zero length.
    expectPoint({0, 0, 0}, ktTriangleNormal({0, 0, 0}, {1, 1, 1}, {2, 2, 2}));
    const KtPoint n = ktTriangleNormal({1, 0, 0}, {0, 1, 0}, {0, 0, 1});
    const float k = 1 / std::sqrt(3.0f);
    expectPoint({k, k, k}, n);
}

TEST(KtPointTest, Length)
{
    EXPECT_FLOAT_EQ(5, ktVec3Length({3, 4, 0}));
    EXPECT_FLOAT_EQ(3, ktVec3Length({1, -2, 2}));
    EXPECT_EQ(0, ktVec3Length({}));
}

TEST(KtPointTest, TransformsInPlaceByThreeByThreeMatrices)
{
    // The matrix is stored row by row and is not symmetric, so the two multiplication orders give
    // different results. The row vector gives 1·1 - 1·7 = -6 for x, the column vector 1·1 - 1·3 =
    // -2.
    const float M[9] = {1, 2, 3, 4, 5, 6, 7, 8, 10};
    KtPoint row = {1, 0, -1};
    ktVec3MulMat3InPlace(row, M);
    expectPoint({-6, -6, -7}, row);
    KtPoint column = {1, 0, -1};
    ktMat3MulVec3InPlace(column, M);
    expectPoint({-2, -2, -3}, column);
}

TEST(KtPointTest, TransformsInPlaceByFourByFourMatricesWithDivision)
{
    // Translation (1, 2, 3) and w = 2 in the row-vector layout.
    KtCoordSystem M = ktMat4Identity;
    M.m[12] = 1;
    M.m[13] = 2;
    M.m[14] = 3;
    M.m[15] = 2;
    KtPoint p = {1, 1, 1};
    ktPointMulMat4(p, M);
    // The moved point is (2, 3, 4) with w = 2, and dividing by w gives (1, 1.5, 2). Below, the
    // transposed matrix applied to a column has to give the same point.
    expectPoint({1, 1.5f, 2}, p);

    KtCoordSystem transposed;
    ktMat4Transpose(transposed, M);
    KtPoint q = {1, 1, 1};
    ktPointMulMat4Column(q, transposed);
    expectPoint({1, 1.5f, 2}, q);
}

// Fixes the element type, so that callers can write nested brace lists; a template could not
// deduce the type from those.
KtArray<KtPoint> makePoints(std::initializer_list<KtPoint> points)
{
    return math_test::makeArray(points);
}

TEST(KtPointTest, BoundsOfPoints)
{
    float minX, maxX, minY, maxY, minZ, maxZ;
    ktPointsBounds(minX, maxX, minY, maxY, minZ, maxZ, makePoints({{1, -2, 3}, {-4, 5, 0}, {2, 0, -6}}));
    EXPECT_EQ(-4, minX);
    EXPECT_EQ(2, maxX);
    EXPECT_EQ(-2, minY);
    EXPECT_EQ(5, maxY);
    EXPECT_EQ(-6, minZ);
    EXPECT_EQ(3, maxZ);

    // Without points the bounds stay inverted, with each minimum above its maximum, which lets a
    // caller recognize the empty case.
    ktPointsBounds(minX, maxX, minY, maxY, minZ, maxZ, KtArray<KtPoint>());
    for (float minimum : {minX, minY, minZ})
        EXPECT_EQ(FLT_MAX, minimum);
    for (float maximum : {maxX, maxY, maxZ})
        EXPECT_EQ(-FLT_MAX, maximum);
}

TEST(KtPointTest, WeightedCentroid)
{
    const KtArray<KtPoint> points = makePoints({{0, 0, 0}, {4, 0, 0}, {0, 8, 2}});
    KtArray<float> weights(4);
    weights.data[0] = 1;
    weights.data[1] = 2;
    weights.data[2] = 1;
    weights.data[3] = 100;  // beyond the points: not used
    KtPoint centroid;
    ktWeightedCentroid(centroid, points, weights);
    // The weights in use add up to 4, so x is (2·4) / 4 = 2 and y is 8 / 4 = 2. Counting the
    // fourth weight would divide by 104.
    expectPoint({2, 2, 0.5f}, centroid);

    KtArray<float> zero(3, 0.0f);
    ktWeightedCentroid(centroid, points, zero);
    // The weights add up to zero and the division 0 / 0 is not caught, so callers have to expect
    // NaN.
    EXPECT_TRUE(std::isnan(centroid.x));
}

TEST(KtPointTest, SmoothPolylineKeepsTheEndsAndLines)
{
    // Five collinear, equally spaced points stay where they are.
    KtArray<KtPoint> line = makePoints({{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {3, 3, 0}, {4, 4, 0}});
    ktSmoothPolyline(line);
    for (int i = 0; i < 5; ++i)
        expectPoint({float(i), float(i), 0}, line.data[i]);

    KtArray<KtPoint> spike = makePoints({{0, 0, 0}, {1, 0, 0}, {2, 4, 0}, {3, 0, 0}, {4, 0, 0}});
    ktSmoothPolyline(spike);
    // The weights are -1, 4, 2, 4, -1 over 8, which add up to 1. The spike's height of 4 has
    // weight 2, so y becomes 8 / 8 = 1. Points 1 and 3 lack a second neighbour on one side and
    // keep their places.
    expectPoint({2, 1, 0}, spike.data[2]);
    expectPoint({1, 0, 0}, spike.data[1]);
    expectPoint({3, 0, 0}, spike.data[3]);

    // Up to four points come back unchanged.
    for (int n = 1; n <= 4; ++n) {
        KtArray<KtPoint> shortLine(n);
        for (int i = 0; i < n; ++i)
            shortLine.data[i] = {float(i), float(i * i), 1};
        ktSmoothPolyline(shortLine);
        for (int i = 0; i < n; ++i)
            expectPoint({float(i), float(i * i), 1}, shortLine.data[i]);
    }
}

// Each smoothed point has to come from the original neighbours, not from those already smoothed.
// For i = 3 the original y values give (-2 - 4 + 10 + 0 - 3) / 8 = 0.125; with point 2 already
// moved to y = 3.25 the result would be 2.25.
TEST(KtPointTest, SmoothPolylineUsesThePointsAsTheyWere)
{
    const KtArray<KtPoint> original =
        makePoints({{0, 0, 0}, {1, 2, -1}, {3, -1, 2}, {4, 5, 0}, {6, 0, 1}, {7, 3, 3}, {9, 1, 0}});
    KtArray<KtPoint> smoothed(original);
    ktSmoothPolyline(smoothed);
    const KtPoint* P = original.data;
    for (int i = 2; i < 5; ++i) {
        auto expected = [&](float KtPoint::*c) {
            return (-(P[i - 2].*c) + 4 * (P[i - 1].*c) + 2 * (P[i].*c) + 4 * (P[i + 1].*c) - (P[i + 2].*c)) / 8;
        };
        expectPoint({expected(&KtPoint::x), expected(&KtPoint::y), expected(&KtPoint::z)}, smoothed.data[i]);
    }
    for (int i : {0, 1, 5, 6})
        expectPoint(P[i], smoothed.data[i]);
}

}  // namespace
