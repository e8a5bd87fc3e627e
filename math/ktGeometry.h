// Geometry on points and polygons: polygon normals, bounding boxes and box
// corners, a 2-D point-in-polygon test, closest points on segments and
// polygons, barycentric coordinates, ray tests against a plane and a cylinder,
// and an ear-clipping triangulation. A polygon is an array of points in order
// around its outline, closed from the last point back to the first.
#pragma once

#include "math/KtPoint.h"
#include "toolkit/containers/KtArray.h"

// The unit normal of the polygon by Newell's method (a counter-clockwise
// outline seen from +z gives +z), or the zero vector when that is degenerate:
// fewer than three points, collinear points, no points at all.
[[nodiscard]] KtPoint ktPolygonNormal(const KtArray<KtPoint>& polygon);

// True when a ray from point towards +x crosses the outline an odd number of
// times. A point on a left edge counts as inside, on a right edge as outside.
// An empty polygon contains nothing.
[[nodiscard]] bool ktPointInPolygon2D(const KtArray<KtPoint2D>& polygon, const KtPoint2D& point);

// Writes the eight corners of the box (x0, y0, z0) - (x1, y1, z1): corner k
// takes x1 when bit 0 of k is set, y1 for bit 1, z1 for bit 2. The array is
// not resized; an array of fewer than eight points receives only as many
// corners as it holds.
void ktBoxCorners(KtArray<KtPoint>& points, float x0, float y0, float z0, float x1, float y1, float z1);

// The per-axis extremes of the points, starting from the first point. An
// empty array leaves the outputs unchanged.
void ktPointsBoundingBox(float& minX, float& maxX, float& minY, float& maxY, float& minZ, float& maxZ,
                         const KtArray<KtPoint>& points);

// True when the first three points span a triangle of non-zero area. The
// array must hold at least three points.
[[nodiscard]] bool ktTriangleIsValid(const KtArray<KtPoint>& points);

// The point of the segment [a, b] nearest to p; a when the segment has no
// length.
[[nodiscard]] KtPoint ktClosestPointOnSegment(const KtPoint& a, const KtPoint& b, const KtPoint& p);
[[nodiscard]] KtPoint2D ktClosestPointOnSegment2D(const KtPoint2D& a, const KtPoint2D& b, const KtPoint2D& p);

// dst = the barycentric coordinates of p (three floats) in the triangle of
// three points, measured in the coordinate plane the triangle faces most; p
// need not lie in the triangle's plane.
void ktBarycentric(KtPoint& dst, const float* p, const KtPoint* triangle);

// Intersects the ray origin + t · direction with a plane. False when the
// direction is parallel to the plane (its dot product with the normal is
// exactly 0); otherwise t is set (it may be negative) and the result is true.
[[nodiscard]] bool ktRayPlane(float& t, const KtPoint& origin, const KtPoint& direction,
                              const KtPoint& planePoint, const KtPoint& planeNormal);

// Intersects the ray origin + t · direction with the lateral surface of the
// cylinder of the given radius around the axis a - b (no caps). Takes the
// nearer positive root, else the farther one; true with t set when that root
// lies strictly between the axis end points. A root of exactly 2 is rejected.
[[nodiscard]] bool ktRayCylinder(float& t, const KtPoint& origin, const KtPoint& direction,
                                 const KtPoint& a, const KtPoint& b, float radius);

// Splits the polygon into n - 2 triangles of point indices by clipping, at
// each step, the ear facing along the polygon normal with the shortest
// diagonal. Other vertices inside an ear are not tested for. When no vertex
// of the rest forms such an ear even against the rest's own normal (collinear
// or degenerate points), the rest is finished as a fan from the current start
// vertex. A polygon of fewer than three points gives no triangles.
void ktTriangulatePolygon(const KtArray<KtPoint>& polygon, KtDArray<KtDArray<int>>& triangles);

// The point nearest to p on the polygon's fan triangles (0, a - 1, a). When
// given, signedDistance receives (p - nearest) · the triangle's normal and
// triangle the three indices of that fan triangle. Without a triangle of
// non-zero area the result is (0, 0, 0) with distance 0 and indices
// (0, -2, -1).
[[nodiscard]] KtPoint ktPolygonClosestPoint(const KtArray<KtPoint>& polygon, const KtPoint& p,
                                            float* signedDistance, int* triangle);
