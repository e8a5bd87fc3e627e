// The small point types of the geometry library: the 3-D point KtPoint (vertex
// positions, directions, translations, angle triples) and the 2-D point
// KtPoint2D, with the vector operations the model code builds on. Both are
// plain values, copied and stored in arrays by value.
#pragma once

#include "math/KtCoordSystem.h"
#include "toolkit/containers/KtArray.h"

#include <iosfwd>

struct KtPoint {
    float x = 0;
    float y = 0;
    float z = 0;

    // True when every component differs from other's by at most 1e-4; the
    // components are compared x, then y, then z, so a NaN difference counts
    // as equal.
    [[nodiscard]] bool equals(const KtPoint& other) const;
};

struct KtPoint2D {
    float x = 0;
    float y = 0;
};

// Writes "[ x  y  z ]" with the stream's current format.
std::ostream& operator<<(std::ostream& out, const KtPoint& p);

// dst = a × b; dst may be a or b.
void ktCross(KtPoint& dst, const KtPoint& a, const KtPoint& b);

// dst = a vector perpendicular to v (not normalised): v crossed with the unit
// axis chosen by v's largest component (ties go to x, then y). dst may be v.
void ktPerpendicular(KtPoint& dst, const KtPoint& v);

// The unit normal (b - a) × (c - a) of a triangle, or the zero vector when the
// three points are collinear.
[[nodiscard]] KtPoint ktTriangleNormal(const KtPoint& a, const KtPoint& b, const KtPoint& c);

[[nodiscard]] float ktVec3Length(const KtPoint& p);

// v := v · M for the 3x3 matrix M (nine floats, row-major).
void ktVec3MulMat3InPlace(KtPoint& v, const float* M);
// v := M · v, v taken as a column.
void ktMat3MulVec3InPlace(KtPoint& v, const float* M);
// p := (p, 1) · M divided by the resulting w (ktMat4TransformPoint).
void ktPointMulMat4(KtPoint& p, const KtCoordSystem& M);
// p := M · (p, 1) as a column divided by the resulting w
// (ktMat4TransformPointColumn).
void ktPointMulMat4Column(KtPoint& p, const KtCoordSystem& M);

// The per-axis extremes of the points, starting from FLT_MAX for the minima
// and -FLT_MAX for the maxima, so an empty array leaves those values.
void ktPointsBounds(float& minX, float& maxX, float& minY, float& maxY, float& minZ, float& maxZ,
                    const KtArray<KtPoint>& points);

// dst = Σ wᵢ·pᵢ / Σ wᵢ over the points; weights must hold at least as many
// entries. No points or weights summing to 0 give non-finite coordinates.
void ktWeightedCentroid(KtPoint& dst, const KtArray<KtPoint>& points, const KtArray<float>& weights);

// Smooths a polyline in place: every point but the first two and the last two
// becomes (-P(i-2) + 4·P(i-1) + 2·P(i) + 4·P(i+1) - P(i+2)) / 8 of the points
// as they were. Polylines of up to four points come back unchanged.
void ktSmoothPolyline(KtArray<KtPoint>& points);
