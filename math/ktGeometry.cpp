// Polygon normals, containment, closest points, barycentric coordinates, ray
// tests and ear clipping. Single precision throughout, except where the ray
// against a cylinder solves its quadratic.
#include "math/ktGeometry.h"

#include <cfloat>
#include <cmath>

namespace {

// Computes normals, containment, nearest points, ray hits and triangulations purely from the
// arguments, with no state kept between calls. The larger routines build on the smaller ones:
// ktPolygonClosestPoint filters its fan triangles with ktTriangleIsValid, projects onto each plane
// through ktPolygonNormal, asks ktPointInPolygon2D whether the projection lies inside and
// otherwise searches the edges with ktClosestPointOnSegment. ktTriangulatePolygon likewise takes
// its reference direction from ktPolygonNormal. Degenerate input is recognised by exact comparison
// with zero, without a tolerance, so nearly degenerate shapes still go through the divisions.
KtPoint minus(const KtPoint& a, const KtPoint& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

float dot(const KtPoint& a, const KtPoint& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

float distance(const KtPoint& a, const KtPoint& b)
{
    return ktVec3Length(minus(a, b));
}

}  // namespace

KtPoint ktPolygonNormal(const KtArray<KtPoint>& polygon)
{
    KtPoint sum;
    const int n = polygon.count;
    // An empty array has to leave here, because the closing edge below reads data[n - 1].
    if (n == 0)
        return sum;
    auto addEdge = [&sum](const KtPoint& pi, const KtPoint& pj) {
        sum.x += (pi.y - pj.y) * (pi.z + pj.z);
        sum.y += (pi.z - pj.z) * (pi.x + pj.x);
        // The sum over the outline is twice the signed area projected along z. For the unit square
        // (0,0), (1,0), (1,1), (0,1) only the edge from (1,1) to (0,1) contributes, (1 - 0) * (1 +
        // 1) = 2, which normalises to +1.
        sum.z += (pi.x - pj.x) * (pi.y + pj.y);
    };
    for (int i = 0; i + 1 < n; ++i)
        addEdge(polygon.data[i], polygon.data[i + 1]);
    addEdge(polygon.data[n - 1], polygon.data[0]);
    const float length = ktVec3Length(sum);
    if (length != 0)
        return {sum.x / length, sum.y / length, sum.z / length};
    return {};
}

bool ktPointInPolygon2D(const KtArray<KtPoint2D>& polygon, const KtPoint2D& point)
{
    if (polygon.count == 0)
        return false;
    const float x = point.x;
    const float y = point.y;
    // Starting from the last vertex makes the closing edge the first one tested.
    KtPoint2D previous = polygon.data[polygon.count - 1];
    bool previousAbove = previous.y > y;
    int crossings = 0;
    for (int i = 0; i < polygon.count; ++i) {
        const KtPoint2D& q = polygon.data[i];
        const bool above = q.y > y;
        // A vertex exactly at height y counts as below for both edges that share it, so passing
        // through a vertex is not counted twice. Horizontal edges fail this test, which also keeps
        // the divisor q.y - previous.y away from zero.
        if (above != previousAbove) {
            const float crossingX = (q.x - previous.x) * (y - previous.y) / (q.y - previous.y) + previous.x;
            // For the unit square and the point (0.5, 0.5), the edge at x = 1 counts and the edge
            // at x = 0 does not, giving one crossing and so inside.
            if (crossingX > x)
                ++crossings;
        }
        previousAbove = above;
        previous = q;
    }
    return crossings % 2 == 1;
}

void ktBoxCorners(KtArray<KtPoint>& points, float x0, float y0, float z0, float x1, float y1, float z1)
{
    for (int k = 0; k < 8 && k < points.count; ++k)
        points.data[k] = {k & 1 ? x1 : x0, k & 2 ? y1 : y0, k & 4 ? z1 : z0};
}

void ktPointsBoundingBox(float& minX, float& maxX, float& minY, float& maxY, float& minZ, float& maxZ,
                         const KtArray<KtPoint>& points)
{
    if (points.count == 0)
        return;
    const KtPoint& first = points.data[0];
    // Seeding from a real point avoids sentinel extremes. A NaN coordinate in a later point fails
    // both comparisons and is passed over, but one in the first point stays in the result.
    minX = maxX = first.x;
    minY = maxY = first.y;
    minZ = maxZ = first.z;
    for (int i = 1; i < points.count; ++i) {
        const KtPoint& p = points.data[i];
        if (p.x < minX)
            minX = p.x;
        if (p.x > maxX)
            maxX = p.x;
        if (p.y < minY)
            minY = p.y;
        if (p.y > maxY)
            maxY = p.y;
        if (p.z < minZ)
            minZ = p.z;
        if (p.z > maxZ)
            maxZ = p.z;
    }
}

bool ktTriangleIsValid(const KtArray<KtPoint>& points)
{
    const KtPoint* P = points.data;
    KtPoint normal;
    ktCross(normal, minus(P[1], P[0]), minus(P[2], P[0]));
    // The length of the cross product is twice the area, so coincident or collinear points give 0.
    // A NaN length also fails the comparison.
    return ktVec3Length(normal) > 0;
}

KtPoint ktClosestPointOnSegment(const KtPoint& a, const KtPoint& b, const KtPoint& p)
{
    const KtPoint d = minus(b, a);
    const float lengthSquared = dot(d, d);
    if (lengthSquared == 0)
        return a;
    // t is the position of the perpendicular foot as a fraction of the segment. With a = (0,0,0),
    // b = (4,0,0) and p = (1,3,0) it is 4 / 16 = 0.25, so the result is (1,0,0).
    const float t = dot(minus(p, a), d) / lengthSquared;
    if (t < 0)
        return a;
    if (t > 1)
        return b;
    return {a.x + t * d.x, a.y + t * d.y, a.z + t * d.z};
}

KtPoint2D ktClosestPointOnSegment2D(const KtPoint2D& a, const KtPoint2D& b, const KtPoint2D& p)
{
    const KtPoint2D d = {b.x - a.x, b.y - a.y};
    const float lengthSquared = d.x * d.x + d.y * d.y;
    if (lengthSquared == 0)
        return a;
    // With a = (0,0), b = (2,0) and p = (5,1) this is 10 / 4 = 2.5, past the end, so b is
    // returned.
    const float t = ((p.x - a.x) * d.x + (p.y - a.y) * d.y) / lengthSquared;
    if (t < 0)
        return a;
    if (t > 1)
        return b;
    return {a.x + t * d.x, a.y + t * d.y};
}

void ktBarycentric(KtPoint& dst, const float* p, const KtPoint* triangle)
{
    const KtPoint& A = triangle[0];
    const KtPoint& B = triangle[1];
    const KtPoint& C = triangle[2];
    const KtPoint n = ktTriangleNormal(A, B, C);
    const float nx = std::fabs(n.x);
    const float ny = std::fabs(n.y);
    const float nz = std::fabs(n.z);

    // Project onto the coordinate plane the triangle faces most: U, V are the
    // indices of the two coordinates kept.
    int U;
    int V;
    // Dropping the axis with the largest normal component keeps the projected triangle from
    // collapsing to a line. Ties fall through to the later branches, and the last one also takes a
    // zero normal.
    if (nz > ny && nz > nx) {
        U = 0;
        V = 1;
    } else if (ny > nx) {
        U = 2;
        V = 0;
    } else {
        U = 1;
        V = 2;
    }
    auto coordinate = [](const KtPoint& point, int axis) {
        return axis == 0 ? point.x : axis == 1 ? point.y : point.z;
    };
    const float aU = coordinate(A, U), aV = coordinate(A, V);
    const float bU = coordinate(B, U), bV = coordinate(B, V);
    const float cU = coordinate(C, U), cV = coordinate(C, V);
    const float pU = p[U], pV = p[V];

    // D is twice the signed area of the projected triangle. The weights are ratios of such areas,
    // so the winding cancels out; a triangle without area makes D zero and the weights non-finite.
    const float D = (bU - cU) * (cV - aV) - (bV - cV) * (cU - aU);
    // With projected corners A = (0,0), B = (1,0), C = (0,1) and p = (0.25, 0.25), D is 1 and the
    // weights come out as 0.5, 0.25 and 0.25.
    const float lambdaA = ((bV - cV) * (pU - cU) - (bU - cU) * (pV - cV)) / D;
    const float lambdaB = ((cV - aV) * (pU - cU) - (pV - cV) * (cU - aU)) / D;
    dst = {lambdaA, lambdaB, 1 - (lambdaB + lambdaA)};
}

bool ktRayPlane(float& t, const KtPoint& origin, const KtPoint& direction, const KtPoint& planePoint,
                const KtPoint& planeNormal)
{
    const float denominator = dot(direction, planeNormal);
    if (denominator == 0)
        return false;
    // The length of planeNormal cancels in the quotient, so it need not be a unit vector. From
    // height 5 with direction (0,0,-2) to the plane z = 1, t = (1 - 5) / -2 = 2.
    t = (dot(planeNormal, planePoint) - dot(origin, planeNormal)) / denominator;
    return true;
}

bool ktRayCylinder(float& t, const KtPoint& origin, const KtPoint& direction, const KtPoint& a,
                   const KtPoint& b, float radius)
{
    // The cylinder frame: u along the axis, v and w across it.
    KtPoint u = minus(b, a);
    const float length = ktVec3Length(u);
    u = {u.x / length, u.y / length, u.z / length};
    KtPoint v;
    ktPerpendicular(v, u);
    const float vLength = ktVec3Length(v);
    v = {v.x / vLength, v.y / vLength, v.z / vLength};
    KtPoint w;
    ktCross(w, u, v);

    const KtPoint offset = minus(origin, a);
    // The direction is not normalised, so the roots, and with them t, are in multiples of its
    // length.
    const float du = dot(u, direction), dv = dot(v, direction), dw = dot(w, direction);
    const float ou = dot(u, offset), ov = dot(v, offset), ow = dot(w, offset);

    // |(ov, ow) + t · (dv, dw)|² = radius², solved in double precision.
    const double qa = double(dv) * dv + double(dw) * dw;
    const double qb = 2 * (double(dv) * ov + double(dw) * ow);
    const double qc = double(ov) * ov + double(ow) * ow - double(radius * radius);
    const float discriminant = static_cast<float>(qb * qb - 4 * qa * qc);
    // A ray that only touches the surface counts as a miss. A ray parallel to the axis has qa and
    // qb both 0 and leaves here too, before the divisions by 2 * qa.
    if (discriminant <= 0)
        return false;
    const double root = std::sqrt(double(discriminant));
    // qa is positive here, so this is the nearer root; it is negative when the origin is inside
    // the cylinder, and the farther one is tried next. For radius 1, an origin 4 before the axis
    // and a unit direction straight at it, qa = 1, qb = -8, qc = 15, and the roots are 3 and 5.
    float hit = static_cast<float>((-qb - root) / (2 * qa));
    if (!(hit > 0)) {
        hit = static_cast<float>((root - qb) / (2 * qa));
        if (!(hit > 0))
            return false;
    }
    // Since u has unit length, this is the distance from a along the axis and compares directly
    // with length.
    const float along = du * hit + ou;
    if (!(along > 0 && along < length) || hit == 2)
        return false;
    t = hit;
    return true;
}

void ktTriangulatePolygon(const KtArray<KtPoint>& polygon, KtDArray<KtDArray<int>>& triangles)
{
    const int n = polygon.count;
    triangles.resize(0);
    if (n < 3)
        return;
    // Each clip removes one vertex and the ring stops at two, so exactly n - 2 triangles are
    // added, whether by clipping or by the closing fan.
    triangles.resize(n - 2);
    for (int i = 0; i < n - 2; ++i)
        triangles.data[i].resize(3);
    int filled = 0;
    auto addTriangle = [&triangles, &filled](int first, int second, int third) {
        int* indices = triangles.data[filled++].data;
        indices[0] = first;
        indices[1] = second;
        indices[2] = third;
    };

    const KtPoint* P = polygon.data;
    // The ring of remaining vertices as successor links.
    KtDArray<int> next;
    next.resize(n);
    for (int k = 0; k < n; ++k)
        next.data[k] = k + 1 < n ? k + 1 : 0;
    int start = 0;
    int remaining = n;
    KtPoint normal = ktPolygonNormal(polygon);
    // Whether normal was computed from exactly the remaining ring; the first
    // one was, from the whole polygon in ring order.
    bool normalOfRing = true;

    while (remaining > 2) {
        // Holds the vertex before the ear's tip, not the tip itself: with single links, removing
        // the tip means rewriting its predecessor.
        int ear = -1;
        float shortestDiagonal = 0;
        int v = start;
        do {
            const int u = next.data[v];
            const int w = next.data[u];
            const KtPoint earNormal = ktTriangleNormal(P[v], P[u], P[w]);
            const float facing = normal.x * earNormal.x + normal.y * earNormal.y + normal.z * earNormal.z;
            // Only the sign matters. A reflex corner turns against the reference normal and gives
            // a negative value, and a corner without area cannot qualify either.
            if (facing > 0) {
                const float diagonal = distance(P[v], P[w]);
                if (ear < 0 || diagonal < shortestDiagonal) {
                    ear = v;
                    shortestDiagonal = diagonal;
                }
            }
            v = u;
        } while (v != start);

        if (ear >= 0) {
            const int u = next.data[ear];
            const int w = next.data[u];
            addTriangle(ear, u, w);
            next.data[ear] = w;
            // start must remain in the ring, or the walk above would never meet its end condition.
            if (u == start)
                start = w;
            --remaining;
            normalOfRing = false;
        } else if (!normalOfRing) {
            // The outline left may turn the other way than the whole polygon:
            // try again against its own normal.
            KtArray<KtPoint> ring(remaining);
            int k = start;
            for (int i = 0; i < remaining; ++i) {
                ring.data[i] = P[k];
                k = next.data[k];
            }
            normal = ktPolygonNormal(ring);
            // Setting this bounds the retries: the next pass either clips an ear or drops into the
            // fan, so the outer loop cannot repeat without progress.
            normalOfRing = true;
        } else {
            // No ear faces the ring's own normal either (collinear or
            // degenerate points): another walk would find none, so finish
            // with a fan from the start vertex.
            int second = next.data[start];
            // Taking remaining down to 2 here ends the outer loop as well, so the links need no
            // update.
            while (remaining > 2) {
                const int third = next.data[second];
                addTriangle(start, second, third);
                second = third;
                --remaining;
            }
        }
    }
}

KtPoint ktPolygonClosestPoint(const KtArray<KtPoint>& polygon, const KtPoint& p, float* signedDistance,
                              int* triangle)
{
    float bestDistance = FLT_MAX;
    int bestIndex = -1;
    KtPoint bestPoint;
    float bestSignedDistance = 0;

    const KtPoint* P = polygon.data;
    KtArray<KtPoint> fanTriangle(3);
    KtDArray<KtPoint2D> flatTriangle;
    flatTriangle.resize(3);
    for (int a = 2; a < polygon.count; ++a) {
        fanTriangle.data[0] = P[0];
        fanTriangle.data[1] = P[a - 1];
        fanTriangle.data[2] = P[a];
        // Without area there is no normal to measure a height along.
        if (!ktTriangleIsValid(fanTriangle))
            continue;
        const KtPoint n = ktPolygonNormal(fanTriangle);
        // n has unit length, so this is the signed distance of p from the plane, and subtracting
        // it along n gives the perpendicular foot q.
        const float height = (p.z - P[0].z) * n.z + ((p.x - P[0].x) * n.x + (p.y - P[0].y) * n.y);
        KtPoint q = {p.x - n.x * height, p.y - n.y * height, p.z - n.z * height};

        // Test the projection in the coordinate plane the triangle faces most.
        const float nx = std::fabs(n.x), ny = std::fabs(n.y), nz = std::fabs(n.z);
        auto flatten = [nx, ny, nz](const KtPoint& point) -> KtPoint2D {
            if (nx > ny && nx > nz)
                return {point.y, point.z};
            if (ny > nz)
                return {point.x, point.z};
            return {point.x, point.y};
        };
        for (int i = 0; i < 3; ++i)
            flatTriangle.data[i] = flatten(fanTriangle.data[i]);
        // A foot exactly on an edge may be classed as outside, which does no harm because the edge
        // search then finds that same point.
        if (!ktPointInPolygon2D(flatTriangle, flatten(q))) {
            // Outside: the nearest point lies on the triangle's outline.
            KtPoint candidate = fanTriangle.data[2];
            float candidateDistance = distance(candidate, p);
            for (int corner = 0; corner < 3; ++corner) {
                // The corners 0, 1, 2 pair with 2, 0, 1, which covers all three edges.
                const KtPoint& previousCorner = fanTriangle.data[(corner + 2) % 3];
                const KtPoint& currentCorner = fanTriangle.data[corner];
                const KtPoint onEdge = ktClosestPointOnSegment(previousCorner, currentCorner, p);
                const float edgeDistance = distance(onEdge, p);
                if (edgeDistance < candidateDistance) {
                    candidate = onEdge;
                    candidateDistance = edgeDistance;
                }
            }
            q = candidate;
        }

        const float d = distance(q, p);
        // On a tie, for example along a diagonal shared by two fan triangles, the earlier triangle
        // is kept and supplies both the sign and the indices.
        if (d < bestDistance) {
            bestDistance = d;
            bestPoint = q;
            bestIndex = a;
            // For a foot inside the triangle, p - q is parallel to n and this is the full distance
            // with its sign. For a point on the outline it is only the part along n, so its size
            // can be smaller than the real distance.
            bestSignedDistance = dot(minus(p, q), n);
        }
    }

    if (triangle) {
        triangle[0] = 0;
        triangle[1] = bestIndex - 1;
        triangle[2] = bestIndex;
    }
    if (signedDistance)
        *signedDistance = bestSignedDistance;
    return bestPoint;
}
