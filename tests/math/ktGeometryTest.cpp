/*
 * Checks the geometry routines against small hand-computed shapes: normals, containment, boxes,
 * segments, barycentric weights, ray hits, triangulation and closest points. Tests that cover many
 * inputs keep them in a local table of cases, whose initializer lists become arrays through the
 * two polygon builders, and a loop runs the routine on each row. Results go through shared
 * checkers for points and index triples, so tolerance and corner order are decided there. Several
 * tests reuse one output variable across calls on purpose, because what a call leaves or replaces
 * in it is part of what is tested.
 */
#include "math/ktGeometry.h"

#include "tests/math/MathTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <set>
#include <utility>

namespace {

KtArray<KtPoint> makePolygon(std::initializer_list<KtPoint> points)
{
    return math_test::makeArray(points);
}

KtArray<KtPoint2D> makePolygon2D(std::initializer_list<KtPoint2D> points)
{
    return math_test::makeArray(points);
}

// With the default tolerance of 0 this demands equal coordinates, and a NaN coordinate fails at
// any tolerance. Callers whose expected value involves a division or a root pass 1e-6 instead.
void expectPoint(const KtPoint& expected, const KtPoint& actual, float tolerance = 0)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

TEST(ktGeometryTest, PolygonNormal)
{
    // The tilted square has edges (1, 0, 0) and (0, 1, 1); their cross product (0, -1, 1) has
    // length √2, so the unit normal is (0, -k, k).
    const float k = 1 / std::sqrt(2.0f);
    struct Case {
        const char* name;
        KtArray<KtPoint> polygon;
        KtPoint normal;
    };
    // Counter-clockwise order seen from the tip of the normal gives the positive direction, and
    // reversing the points flips the sign. Input that spans no plane, from collinear points down
    // to no points, must give the zero vector rather than the NaN that normalizing a zero length
    // would produce.
    const Case cases[] = {
        {"square", makePolygon({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}), {0, 0, 1}},
        {"reversed square", makePolygon({{0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {0, 0, 0}}), {0, 0, -1}},
        {"triangle facing x", makePolygon({{0, 0, 0}, {0, 1, 0}, {0, 0, 1}}), {1, 0, 0}},
        {"tilted", makePolygon({{0, 0, 0}, {1, 0, 0}, {1, 1, 1}, {0, 1, 1}}), {0, -k, k}},
        {"collinear", makePolygon({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}), {0, 0, 0}},
        {"two points", makePolygon({{0, 0, 0}, {1, 2, 3}}), {0, 0, 0}},
        {"one point", makePolygon({{1, 2, 3}}), {0, 0, 0}},
        {"empty", KtArray<KtPoint>(), {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectPoint(c.normal, ktPolygonNormal(c.polygon), 1e-6f);
    }
}

TEST(ktGeometryTest, PointInPolygon2D)
{
    const KtArray<KtPoint2D> square = makePolygon2D({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    // An L: the square (0, 0) - (2, 2) without its upper right quarter.
    const KtArray<KtPoint2D> ell = makePolygon2D({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}});
    struct Case {
        const KtArray<KtPoint2D>* polygon;
        KtPoint2D point;
        bool inside;
    };
    // The two edge rows pin a half-open rule: x = 0 counts as inside and x = 1 as outside, so a
    // point on the side shared by two neighbouring squares belongs to one of them. The notch row
    // lies inside the bounding box of the L, which a mere box test would accept.
    const Case cases[] = {
        {&square, {0.5f, 0.5f}, true},
        {&square, {2, 0.5f}, false},
        {&square, {-0.5f, 0.5f}, false},
        {&square, {0.5f, 1.5f}, false},
        {&square, {0, 0.5f}, true},   // on the left edge
        {&square, {1, 0.5f}, false},  // on the right edge
        {&ell, {0.5f, 1.5f}, true},
        {&ell, {1.5f, 0.5f}, true},
        {&ell, {1.5f, 1.5f}, false},  // in the notch
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.inside, ktPointInPolygon2D(*c.polygon, c.point)) << c.point.x << ", " << c.point.y;
    EXPECT_FALSE(ktPointInPolygon2D(KtArray<KtPoint2D>(), {0, 0}));
}

TEST(ktGeometryTest, BoxCorners)
{
    // The corner index works as three bits: bit 0 selects x, bit 1 y and bit 2 z. Corner 5 is
    // binary 101, hence (1, 0, 3).
    KtArray<KtPoint> corners(8);
    ktBoxCorners(corners, 0, 0, 0, 1, 2, 3);
    const KtPoint expected[8] = {{0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {1, 2, 0},
                                 {0, 0, 3}, {1, 0, 3}, {0, 2, 3}, {1, 2, 3}};
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        expectPoint(expected[k], corners.data[k]);
    }

    // A longer array keeps its further points; a shorter one gets what fits.
    KtArray<KtPoint> longer(9, KtPoint{7, 7, 7});
    ktBoxCorners(longer, 0, 0, 0, 1, 2, 3);
    expectPoint({1, 2, 3}, longer.data[7]);
    // Index 8 still holds its fill value, so the call stops after eight corners.
    expectPoint({7, 7, 7}, longer.data[8]);
    KtArray<KtPoint> shorter(3);
    ktBoxCorners(shorter, 0, 0, 0, 1, 2, 3);
    // With room for three points the last one written is corner 2, binary 010, which is (0, 2, 0).
    expectPoint({0, 2, 0}, shorter.data[2]);
}

TEST(ktGeometryTest, PointsBoundingBox)
{
    // The start value 99 lies above all coordinates used here, so a routine that widened the
    // incoming box instead of starting afresh would leave the maxima at 99.
    float minX = 99, maxX = 99, minY = 99, maxY = 99, minZ = 99, maxZ = 99;
    ktPointsBoundingBox(minX, maxX, minY, maxY, minZ, maxZ,
                        makePolygon({{1, -2, 3}, {-4, 5, 0}, {2, 0, -6}, {0, 0, 0}}));
    EXPECT_EQ(-4, minX);
    EXPECT_EQ(2, maxX);
    EXPECT_EQ(-2, minY);
    EXPECT_EQ(5, maxY);
    EXPECT_EQ(-6, minZ);
    EXPECT_EQ(3, maxZ);

    // A single point gives a box without extent, and the wider box of the previous call must be
    // gone.
    ktPointsBoundingBox(minX, maxX, minY, maxY, minZ, maxZ, makePolygon({{1, 2, 3}}));
    EXPECT_EQ(1, minX);
    EXPECT_EQ(1, maxX);
    EXPECT_EQ(3, minZ);
    EXPECT_EQ(3, maxZ);

    // An empty array leaves the outputs untouched, so the values of the one-point call, 1 and 3,
    // are still there. A caller has to initialize them itself if the array may be empty.
    ktPointsBoundingBox(minX, maxX, minY, maxY, minZ, maxZ, KtArray<KtPoint>());
    EXPECT_EQ(1, minX);
    EXPECT_EQ(3, maxZ);
}

TEST(ktGeometryTest, TriangleIsValid)
{
    // Validity means a non-zero area of the first three points. The extra fourth point does no
    // harm, while three points on a line or two equal points fail.
    EXPECT_TRUE(ktTriangleIsValid(makePolygon({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}})));
    EXPECT_TRUE(ktTriangleIsValid(makePolygon({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}})));
    EXPECT_FALSE(ktTriangleIsValid(makePolygon({{0, 0, 0}, {1, 1, 1}, {3, 3, 3}})));
    EXPECT_FALSE(ktTriangleIsValid(makePolygon({{1, 2, 3}, {1, 2, 3}, {0, 1, 0}})));
}

TEST(ktGeometryTest, ClosestPointOnSegment)
{
    struct Case {
        KtPoint a, b, p, closest;
    };
    // The point is projected onto the line and the parameter held to [0, 1]. In the fourth row b -
    // a = (2, 2, 0) and p - a = (2, 0, 6), so the parameter is 4 / 8 = 0.5 and the result (2, 2,
    // 1). The second and third rows give -0.5 and 1.5, which end at a and at b.
    const Case cases[] = {
        {{0, 0, 0}, {2, 0, 0}, {1, 5, 0}, {1, 0, 0}},
        {{0, 0, 0}, {2, 0, 0}, {-1, 1, 0}, {0, 0, 0}},
        {{0, 0, 0}, {2, 0, 0}, {3, 0, 0}, {2, 0, 0}},
        {{1, 1, 1}, {3, 3, 1}, {3, 1, 7}, {2, 2, 1}},
        {{1, 2, 3}, {1, 2, 3}, {5, 5, 5}, {1, 2, 3}},  // no length: a
    };
    for (const Case& c : cases) {
        expectPoint(c.closest, ktClosestPointOnSegment(c.a, c.b, c.p));
        // The flat version may be compared with the same expected x and y because both ends of
        // each segment share one z, so dropping z leaves the parameter unchanged. A row with a
        // segment sloping in z would need its own 2D result.
        const KtPoint2D flat = ktClosestPointOnSegment2D({c.a.x, c.a.y}, {c.b.x, c.b.y}, {c.p.x, c.p.y});
        EXPECT_EQ(c.closest.x, flat.x);
        EXPECT_EQ(c.closest.y, flat.y);
    }
}

TEST(ktGeometryTest, BarycentricCoordinatesRebuildThePoint)
{
    // Triangles facing z, y and x, so that each projection is used.
    const KtPoint triangles[][3] = {
        {{0, 0, 0}, {4, 0, 0}, {0, 2, 0}},
        {{1, 0, 0}, {0, 0, 3}, {2, 0, 2}},
        {{0, 1, 1}, {0, 3, 1}, {0, 1, 4}},
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
    };
    for (const auto& triangle : triangles) {
        // At a corner the weight of that corner is 1 and the other two are 0, which also fixes
        // that x, y and z of the result belong to corners 0, 1 and 2.
        for (int corner = 0; corner < 3; ++corner) {
            const KtPoint& P = triangle[corner];
            const float p[3] = {P.x, P.y, P.z};
            KtPoint lambda;
            ktBarycentric(lambda, p, triangle);
            expectPoint({corner == 0 ? 1.0f : 0.0f, corner == 1 ? 1.0f : 0.0f, corner == 2 ? 1.0f : 0.0f},
                        lambda, 1e-6f);
        }
        // A point inside, and one outside, of the triangle's plane.
        const float wa = 0.2f, wb = 0.5f, wc = 0.3f;
        const KtPoint &A = triangle[0], &B = triangle[1], &C = triangle[2];
        // Builds the point from known weights, which the routine then has to recover. For the
        // first triangle this is 0.5·(4, 0, 0) + 0.3·(0, 2, 0) = (2, 0.6, 0).
        const float p[3] = {wa * A.x + wb * B.x + wc * C.x, wa * A.y + wb * B.y + wc * C.y,
                            wa * A.z + wb * B.z + wc * C.z};
        KtPoint lambda;
        ktBarycentric(lambda, p, triangle);
        expectPoint({wa, wb, wc}, lambda, 1e-6f);
        // The offset (1.5, -2, 1) leaves the plane of each of the four triangles. The single
        // weights are then not compared, only that they still add up to 1.
        const float beyond[3] = {wa * A.x + wb * B.x + wc * C.x + 1.5f, wa * A.y + wb * B.y + wc * C.y - 2,
                                 wa * A.z + wb * B.z + wc * C.z + 1};
        KtPoint offPlane;
        ktBarycentric(offPlane, beyond, triangle);
        EXPECT_NEAR(1, offPlane.x + offPlane.y + offPlane.z, 1e-6f);
    }
}

TEST(ktGeometryTest, RayPlane)
{
    // The result t counts in lengths of the direction vector, as dot(point - origin, normal) /
    // dot(direction, normal). In the second call that is (1 - 5) / 2 = -2: the line is extended
    // backwards and a negative t still returns true.
    float t = -1;
    EXPECT_TRUE(ktRayPlane(t, {0, 0, 5}, {0, 0, -1}, {0, 0, 0}, {0, 0, 1}));
    EXPECT_EQ(5, t);
    EXPECT_TRUE(ktRayPlane(t, {0, 0, 5}, {0, 0, 2}, {3, 4, 1}, {0, 0, 1}));
    EXPECT_EQ(-2, t);  // behind the origin
    // Neither vector needs unit length here: the normal (2, 0, 0) scales numerator and denominator
    // alike, 6 / 2 = 3.
    EXPECT_TRUE(ktRayPlane(t, {1, 1, 1}, {1, 0, 0}, {4, 0, 0}, {2, 0, 0}));
    EXPECT_EQ(3, t);
    // A ray parallel to the plane returns false and must not write t; 42 is a marker to show that.
    t = 42;
    EXPECT_FALSE(ktRayPlane(t, {0, 0, 5}, {1, 1, 0}, {0, 0, 0}, {0, 0, 1}));
    EXPECT_EQ(42, t);
}

TEST(ktGeometryTest, RayCylinder)
{
    struct Case {
        const char* name;
        KtPoint origin, direction;
        bool hit;
        float t;
    };
    // Axis (0, 0, 0) - (0, 0, 10), radius 1.
    const Case cases[] = {
        {"enters from outside", {5, 0, 5}, {-1, 0, 0}, true, 4},
        {"root exactly 2 is rejected", {3, 0, 5}, {-1, 0, 0}, false, 0},
        {"beyond the axis end", {5, 0, 12}, {-1, 0, 0}, false, 0},
        {"before the axis start", {5, 0, -1}, {-1, 0, 0}, false, 0},
        {"passes beside", {5, 3, 5}, {-1, 0, 0}, false, 0},
        {"points away", {5, 0, 5}, {1, 0, 0}, false, 0},
        {"from inside takes the far root", {0, 0, 5}, {1, 0, 0}, true, 1},
        {"slanted", {4, 0, 1}, {-1, 0, 1}, true, 3},
        {"along the axis never crosses", {0.5f, 0, -5}, {0, 0, 1}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only rows that hit compare t, so the 0 in the other rows is a filler and says nothing
        // about what a miss leaves in t. In the slanted row x = 4 - t reaches the radius 1 at t =
        // 3, where z = 4 lies between the axis ends.
        float t = -1;
        EXPECT_EQ(c.hit, ktRayCylinder(t, c.origin, c.direction, {0, 0, 0}, {0, 0, 10}, 1));
        if (c.hit) {
            EXPECT_FLOAT_EQ(c.t, t);
        }
    }

    // An axis along x, radius 2.
    float t = -1;
    // Falling from z = 7, the ray meets the surface at z = 2 after 5 units, at x = 3 within the
    // axis range.
    EXPECT_TRUE(ktRayCylinder(t, {3, 0, 7}, {0, 0, -1}, {0, 0, 0}, {10, 0, 0}, 2));
    EXPECT_FLOAT_EQ(5, t);
}

// The triangles as index triples, each a valid index set.
std::set<std::set<int>> triangleSets(const KtDArray<KtDArray<int>>& triangles, int pointCount)
{
    std::set<std::set<int>> sets;
    for (int i = 0; i < triangles.count; ++i) {
        const KtDArray<int>& triangle = triangles.data[i];
        // EXPECT is used because the fatal ASSERT macros need a function returning void.
        EXPECT_EQ(3, triangle.count);
        std::set<int> indices;
        for (int j = 0; j < triangle.count; ++j) {
            EXPECT_GE(triangle.data[j], 0);
            EXPECT_LT(triangle.data[j], pointCount);
            indices.insert(triangle.data[j]);
        }
        // A set drops repeated values, so a size of 3 proves three different corners.
        EXPECT_EQ(3u, indices.size());
        // The outer set merges triangles with the same corners in whatever order; comparing its
        // size with the triangle count reveals repeats.
        sets.insert(indices);
    }
    return sets;
}

// Compares the corners in order, so a rotated triple such as 1, 2, 0 for 0, 1, 2 fails too. The
// ASSERT leaves this helper before the indexed reads if the count is wrong, but the calling test
// goes on.
void expectTriangle(const KtDArray<int>& triangle, int a, int b, int c)
{
    ASSERT_EQ(3, triangle.count);
    EXPECT_EQ(a, triangle.data[0]);
    EXPECT_EQ(b, triangle.data[1]);
    EXPECT_EQ(c, triangle.data[2]);
}

TEST(ktGeometryTest, TriangulateClipsTheEarWithTheShortestDiagonal)
{
    KtDArray<KtDArray<int>> triangles;
    // Diagonal 0-2 is the shorter one.
    ktTriangulatePolygon(makePolygon({{0, 0, 0}, {3, 0, 0}, {3, 1, 0}, {0, 3, 0}}), triangles);
    // Squared lengths are 10 for diagonal 0-2 and 18 for 1-3, so vertex 1 is clipped first and 0,
    // 2, 3 remains. The same output array serves all three calls, and a count of 2 each time shows
    // that it is replaced, not extended.
    ASSERT_EQ(2, triangles.count);
    expectTriangle(triangles.data[0], 0, 1, 2);
    expectTriangle(triangles.data[1], 0, 2, 3);

    // Diagonal 1-3 is the shorter one.
    ktTriangulatePolygon(makePolygon({{0, 0, 0}, {3, 0, 0}, {3, 3, 0}, {0, 1, 0}}), triangles);
    // Now 1-3 has the squared length 10 against 18, so vertex 2 goes first and leaves 0, 1, 3.
    ASSERT_EQ(2, triangles.count);
    expectTriangle(triangles.data[0], 1, 2, 3);
    expectTriangle(triangles.data[1], 0, 1, 3);

    // Equal diagonals: the first ear found.
    ktTriangulatePolygon(makePolygon({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}), triangles);
    ASSERT_EQ(2, triangles.count);
    expectTriangle(triangles.data[0], 0, 1, 2);
    expectTriangle(triangles.data[1], 0, 2, 3);
}

TEST(ktGeometryTest, TriangulateConcavePolygonWithEarsFacingItsNormal)
{
    // The L of the containment test, lifted out of the xy plane.
    const KtArray<KtPoint> ell =
        makePolygon({{0, 0, 1}, {2, 0, 1}, {2, 1, 1}, {1, 1, 1}, {1, 2, 1}, {0, 2, 1}});
    KtDArray<KtDArray<int>> triangles;
    ktTriangulatePolygon(ell, triangles);
    // A polygon of n points yields n - 2 triangles, here 6 - 2.
    ASSERT_EQ(4, triangles.count);
    EXPECT_EQ(4u, triangleSets(triangles, ell.count).size());
    float area = 0;
    for (int i = 0; i < triangles.count; ++i) {
        const int* t = triangles.data[i].data;
        const KtPoint &a = ell.data[t[0]], &b = ell.data[t[1]], &c = ell.data[t[2]];
        KtPoint n;
        // The L lies in a plane of constant z, so the cross product of two edges points along z
        // and its length is twice the triangle's area. A positive z means the triangle turns the
        // same way as the outline.
        ktCross(n, {b.x - a.x, b.y - a.y, b.z - a.z}, {c.x - a.x, c.y - a.y, c.z - a.z});
        EXPECT_GT(n.z, 0) << "triangle " << i;
        area += n.z / 2;
    }
    // The expected area is the full square, 4, less the notch of 1. A triangle laid across the
    // notch would upset this sum or the sign check above.
    EXPECT_FLOAT_EQ(3, area);
}

TEST(ktGeometryTest, TriangulateEndsWithAFanWhenNoEarIsLeft)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        KtArray<KtPoint> polygon;
    };
    const Case cases[] = {
        {"collinear", makePolygon({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}})},
        {"all in one place", makePolygon({{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}})},
        {"not a number", makePolygon({{0, 0, 0}, {1, 0, 0}, {nan, 1, 0}, {0, 1, 0}, {0, 0.5f, 0}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KtDArray<KtDArray<int>> triangles;
        ktTriangulatePolygon(c.polygon, triangles);
        // Degenerate input must still give n - 2 triangles, 3 for five points and 2 for four, so
        // the clipping cannot stall or stop short.
        ASSERT_EQ(c.polygon.count - 2, triangles.count);
        // Called for the checks inside it; the returned sets are not needed. Corners count as
        // different by index, even where all points coincide.
        triangleSets(triangles, c.polygon.count);
    }

    // With no ear at all the whole polygon is the fan from vertex 0.
    KtDArray<KtDArray<int>> triangles;
    // Relies on the collinear polygon being the first row. The loop has already required three
    // triangles for it, which covers the three indexed reads.
    ktTriangulatePolygon(cases[0].polygon, triangles);
    expectTriangle(triangles.data[0], 0, 1, 2);
    expectTriangle(triangles.data[1], 0, 2, 3);
    expectTriangle(triangles.data[2], 0, 3, 4);
}

TEST(ktGeometryTest, TriangulateFinishesACollinearRestAsAFan)
{
    // A triangle with three more points on its base: once the apex is gone
    // the rest lies on a line, which no ear and no normal of its own can help.
    KtDArray<KtDArray<int>> triangles;
    ktTriangulatePolygon(makePolygon({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {2, 2, 0}}),
                         triangles);
    // Vertices 4 and 3 go first, with squared diagonals 5 and 4. Of 0, 1, 2, 5 the apex then has
    // the shortest diagonal, 0-2 with 4 against 5, although vertex 1 lies on it. That leaves 0, 1,
    // 2 on the base line for the fan.
    ASSERT_EQ(4, triangles.count);
    expectTriangle(triangles.data[0], 3, 4, 5);
    expectTriangle(triangles.data[1], 2, 3, 5);
    expectTriangle(triangles.data[2], 2, 5, 0);
    expectTriangle(triangles.data[3], 0, 1, 2);
}

TEST(ktGeometryTest, TriangulateSelfCrossingOutline)
{
    // A figure eight whose small loop turns against the polygon's normal.
    const KtArray<KtPoint> eight =
        makePolygon({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {5, 5, 0}, {6, 4, 0}, {5, 3, 0}, {4, 4, 0}, {0, 4, 0}});
    KtDArray<KtDArray<int>> triangles;
    ktTriangulatePolygon(eight, triangles);
    // Vertices 2 and 6 share the place (4, 4, 0), where the outline crosses itself. Only the
    // count, 8 - 2, and valid distinct indices are required, not a particular set of triangles.
    ASSERT_EQ(6, triangles.count);
    triangleSets(triangles, eight.count);
}

TEST(ktGeometryTest, TriangulateTooFewPointsGivesNothing)
{
    KtDArray<KtDArray<int>> triangles;
    ktTriangulatePolygon(makePolygon({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), triangles);
    ASSERT_EQ(1, triangles.count);
    expectTriangle(triangles.data[0], 0, 1, 2);
    // The array still holds the triangle of the previous call, so a count of 0 shows that too
    // short an input clears the output as well.
    ktTriangulatePolygon(makePolygon({{0, 0, 0}, {1, 0, 0}}), triangles);
    EXPECT_EQ(0, triangles.count);
    ktTriangulatePolygon(KtArray<KtPoint>(), triangles);
    EXPECT_EQ(0, triangles.count);
}

TEST(ktGeometryTest, PolygonClosestPoint)
{
    const KtArray<KtPoint> square = makePolygon({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}});
    struct Case {
        const char* name;
        KtPoint p;
        KtPoint closest;
        float signedDistance;
        int triangle[3];
    };
    // The signed distance is the height over the polygon's plane, not the distance to the closest
    // point: (3, 1, 1) is √2 away from (2, 1, 0) but its height is 1, and beyond the corner (-1,
    // -1, 0) it is 0. Where both triangles are equally near, as at corners 0 and 2, the first one
    // is reported.
    const Case cases[] = {
        {"above the first triangle", {1.5f, 0.5f, 3}, {1.5f, 0.5f, 0}, 3, {0, 1, 2}},
        {"below the second triangle", {0.5f, 1.5f, -2}, {0.5f, 1.5f, 0}, -2, {0, 2, 3}},
        {"beside an edge", {3, 1, 1}, {2, 1, 0}, 1, {0, 1, 2}},
        {"beyond a corner", {-1, -1, 0}, {0, 0, 0}, 0, {0, 1, 2}},
        {"beyond the far corner", {3, 3, -1}, {2, 2, 0}, -1, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float signedDistance = 99;
        int triangle[3] = {9, 9, 9};
        // The call fills the distance and the triangle while the arguments are evaluated, so the
        // checks below see its results.
        expectPoint(c.closest, ktPolygonClosestPoint(square, c.p, &signedDistance, triangle), 1e-6f);
        EXPECT_NEAR(c.signedDistance, signedDistance, 1e-6f);
        EXPECT_EQ(c.triangle[0], triangle[0]);
        EXPECT_EQ(c.triangle[1], triangle[1]);
        EXPECT_EQ(c.triangle[2], triangle[2]);
    }

    // The outputs are optional.
    expectPoint({1, 1, 0}, ktPolygonClosestPoint(square, {1, 1, 5}, nullptr, nullptr), 1e-6f);

    // A polygon without a triangle of non-zero area.
    float signedDistance = 99;
    int triangle[3] = {9, 9, 9};
    const KtPoint none =
        ktPolygonClosestPoint(makePolygon({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}), {5, 0, 0}, &signedDistance, triangle);
    // With no usable triangle the point and the distance are zero, which could pass for a real
    // answer. The negative indices tell the difference and must not be used to read the polygon.
    expectPoint({0, 0, 0}, none);
    EXPECT_EQ(0, signedDistance);
    EXPECT_EQ(0, triangle[0]);
    EXPECT_EQ(-2, triangle[1]);
    EXPECT_EQ(-1, triangle[2]);
}

TEST(ktGeometryTest, PolygonClosestPointOfATiltedPolygon)
{
    // The square of the xy plane turned to face x: normal (1, 0, 0).
    const KtArray<KtPoint> square = makePolygon({{1, 0, 0}, {1, 2, 0}, {1, 2, 2}, {1, 0, 2}});
    float signedDistance = 0;
    int triangle[3] = {};
    // In the plane x = 1 the point has y = 1.5 and z = 0.5, on the side of diagonal 0-2 where
    // vertex 1 lies, so the first triangle is expected. The height is 4 - 1 = 3.
    expectPoint({1, 1.5f, 0.5f}, ktPolygonClosestPoint(square, {4, 1.5f, 0.5f}, &signedDistance, triangle), 1e-6f);
    EXPECT_NEAR(3, signedDistance, 1e-6f);
    EXPECT_EQ(1, triangle[1]);
    EXPECT_EQ(2, triangle[2]);
}

}  // namespace
