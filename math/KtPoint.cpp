// Point operations: comparison, printing, the vector products, the
// transforms of a point in place and the functions on point arrays.
#include "math/KtPoint.h"

#include "math/ktMat3.h"
#include "math/ktMat4.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <ostream>

// Works on points component by component, forming results in locals or a buffer before storing
// them, so that inputs can be overwritten in place. The normal and the perpendicular are built on
// ktCross, and the four matrix transforms share PointBuffer to reach functions that take float
// arrays. The array functions make a single pass over the points, apart from the smoothing, which
// needs a second array.
bool KtPoint::equals(const KtPoint& other) const
{
    const float tolerance = 1e-4f;
    if (std::fabs(x - other.x) > tolerance)
        return false;
    if (std::fabs(y - other.y) > tolerance)
        return false;
    if (std::fabs(z - other.z) > tolerance)
        return false;
    return true;
}

std::ostream& operator<<(std::ostream& out, const KtPoint& p)
{
    return out << "[ " << p.x << "  " << p.y << "  " << p.z << " ]";
}

void ktCross(KtPoint& dst, const KtPoint& a, const KtPoint& b)
{
    const float x = a.y * b.z - a.z * b.y;
    const float y = a.z * b.x - b.z * a.x;
    const float z = a.x * b.y - b.x * a.y;
    dst.x = x;
    dst.y = y;
    dst.z = z;
}

void ktPerpendicular(KtPoint& dst, const KtPoint& v)
{
    const float ax = std::fabs(v.x);
    const float ay = std::fabs(v.y);
    const float az = std::fabs(v.z);
    KtPoint axis;
    // The axis is never the one of v's largest component, so it cannot be parallel to a nonzero v.
    // For v = (3, 1, 2) the axis is z and the result (1, -3, 0), whose dot product with v is 0. A
    // zero v gives the zero vector.
    if (ax >= ay && ax >= az)
        axis = {0, 0, 1};
    else if (ay >= ax && ay >= az)
        axis = {1, 0, 0};
    else
        axis = {0, 1, 0};
    ktCross(dst, v, axis);
}

KtPoint ktTriangleNormal(const KtPoint& a, const KtPoint& b, const KtPoint& c)
{
    const KtPoint ab = {b.x - a.x, b.y - a.y, b.z - a.z};
    const KtPoint ac = {c.x - a.x, c.y - a.y, c.z - a.z};
    KtPoint n;
    ktCross(n, ab, ac);
    const float length = ktVec3Length(n);
    // The test avoids 0 / 0, which would turn the normal of a degenerate triangle into NaNs. The
    // direction follows the order of the corners: (0, 0, 0), (1, 0, 0), (0, 1, 0) give (0, 0, 1),
    // and swapping b and c flips it.
    if (length > 0)
        n = {n.x / length, n.y / length, n.z / length};
    return n;
}

float ktVec3Length(const KtPoint& p)
{
    return std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
}

namespace {

// The matrix functions take three floats; these move a point in and out.
struct PointBuffer {
    float xyz[3];
    explicit PointBuffer(const KtPoint& p) : xyz{p.x, p.y, p.z} {}
    void storeTo(KtPoint& p) const { p = {xyz[0], xyz[1], xyz[2]}; }
};

}  // namespace

void ktVec3MulMat3InPlace(KtPoint& v, const float* M)
{
    PointBuffer buffer(v);
    // The buffer is both input and output, here and in the three functions below, so the matrix
    // functions must accept that.
    ktVec3MulMat3(buffer.xyz, buffer.xyz, M);
    buffer.storeTo(v);
}

void ktMat3MulVec3InPlace(KtPoint& v, const float* M)
{
    PointBuffer buffer(v);
    ktMat3MulVec3(buffer.xyz, M, buffer.xyz);
    buffer.storeTo(v);
}

void ktPointMulMat4(KtPoint& p, const KtCoordSystem& M)
{
    PointBuffer buffer(p);
    ktMat4TransformPoint(buffer.xyz, buffer.xyz, M);
    buffer.storeTo(p);
}

void ktPointMulMat4Column(KtPoint& p, const KtCoordSystem& M)
{
    PointBuffer buffer(p);
    ktMat4TransformPointColumn(buffer.xyz, M, buffer.xyz);
    buffer.storeTo(p);
}

void ktPointsBounds(float& minX, float& maxX, float& minY, float& maxY, float& minZ, float& maxZ,
                    const KtArray<KtPoint>& points)
{
    minX = minY = minZ = FLT_MAX;
    maxX = maxY = maxZ = -FLT_MAX;
    for (int i = 0; i < points.count; ++i) {
        const KtPoint& p = points.data[i];
        // The running extreme is the first argument on purpose of order: std::min and std::max
        // return it when the comparison with a NaN fails, so NaN coordinates are skipped.
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
        minZ = std::min(minZ, p.z);
        maxZ = std::max(maxZ, p.z);
    }
}

void ktWeightedCentroid(KtPoint& dst, const KtArray<KtPoint>& points, const KtArray<float>& weights)
{
    float sumX = 0;
    float sumY = 0;
    float sumZ = 0;
    float sumOfWeights = 0;
    for (int i = 0; i < points.count; ++i) {
        const KtPoint& p = points.data[i];
        const float weight = weights.data[i];
        sumX += weight * p.x;
        sumY += weight * p.y;
        sumZ += weight * p.z;
        sumOfWeights += weight;
    }
    // Dividing by the sum means the weights need not add up to 1: x values 0 and 10 with weights 1
    // and 3 give 30 / 4 = 7.5.
    dst = {sumX / sumOfWeights, sumY / sumOfWeights, sumZ / sumOfWeights};
}

namespace {

float smoothed(float before2, float before1, float point, float after1, float after2)
{
    // 2 * before1 - before2 extends the line through the two earlier points to this position, and
    // the after pair does the same from the other side. Evenly spaced values 0, 1, 2, 3, 4 keep
    // their 2, while a lone spike 0, 0, 8, 0, 0 drops to 2.
    return ((before1 + after1) * 0.5f + ((2 * before1 - before2 + (2 * after1 - after2)) * 0.5f + point) * 0.5f)
           * 0.5f;
}

}  // namespace

void ktSmoothPolyline(KtArray<KtPoint>& points)
{
    const int n = points.count;
    if (n < 2)
        return;
    const KtPoint* P = points.data;
    // Each new point reads two neighbours on either side unsmoothed, so results are collected here
    // and copied back at the end.
    KtArray<KtPoint> result(n);
    result.data[0] = P[0];
    result.data[1] = P[1];
    // With two or three points these writes overlap the first two but store the same values; with
    // one point n - 2 would be negative, hence the early return.
    result.data[n - 2] = P[n - 2];
    result.data[n - 1] = P[n - 1];
    for (int i = 2; i < n - 2; ++i) {
        result.data[i] = {smoothed(P[i - 2].x, P[i - 1].x, P[i].x, P[i + 1].x, P[i + 2].x),
                          smoothed(P[i - 2].y, P[i - 1].y, P[i].y, P[i + 1].y, P[i + 2].y),
                          smoothed(P[i - 2].z, P[i - 1].z, P[i].z, P[i + 1].z, P[i + 2].z)};
    }
    for (int i = 0; i < n; ++i)
        points.data[i] = result.data[i];
}
