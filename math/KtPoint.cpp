// Point operations: comparison, printing, the vector products and the
// transforms of a point in place.
#include "math/KtPoint.h"

#include "math/ktMat3.h"
#include "math/ktMat4.h"

#include <cmath>
#include <ostream>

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
