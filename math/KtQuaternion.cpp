// Quaternion algebra and the conversions to and from rotation matrices.
#include "math/KtQuaternion.h"

#include "math/ktEuler.h"

#include <cmath>

// Treats a quaternion as w plus a vector part and does its algebra, rotation of points,
// interpolation and matrix conversion. ktQuatRotate and ktQuaternionToMat3 agree for unit
// quaternions: the matrix rows are the rotated axes, so a row vector times the matrix is the
// rotated point. Nothing here normalises its input.
float ktQuatDot(const KtQuaternion& a, const KtQuaternion& b)
{
    return a.w * b.w + (a.z * b.z + (a.x * b.x + a.y * b.y));
}

void ktQuatMultiply(KtQuaternion& dst, const KtQuaternion& p, const KtQuaternion& q)
{
    // The cross product makes the order matter: rotating by the product of p and q turns by q
    // first, then by p.
    KtPoint u;
    ktCross(u, {p.x, p.y, p.z}, {q.x, q.y, q.z});
    const float w = p.w * q.w - (p.z * q.z + (q.x * p.x + q.y * p.y));
    const float x = q.w * p.x + (p.w * q.x + u.x);
    const float y = q.w * p.y + (p.w * q.y + u.y);
    const float z = q.w * p.z + (p.w * q.z + u.z);
    dst = {w, x, y, z};
}

void ktQuatNegate(KtQuaternion& dst, const KtQuaternion& q)
{
    dst = {-q.w, -q.x, -q.y, -q.z};
}

void ktQuatConjugate(KtQuaternion& dst, const KtQuaternion& q)
{
    dst = {q.w, -q.x, -q.y, -q.z};
}

void ktQuatScale(KtQuaternion& dst, const KtQuaternion& q, float s)
{
    dst = {q.w * s, q.x * s, q.y * s, q.z * s};
}

void ktQuatAdd(KtQuaternion& dst, const KtQuaternion& p, const KtQuaternion& q)
{
    dst = {p.w + q.w, p.x + q.x, p.y + q.y, p.z + q.z};
}

KtPoint ktQuatRotate(const KtPoint& p, const KtQuaternion& q)
{
    const KtPoint axis = {q.x, q.y, q.z};
    KtPoint t;
    // This is q p q* for a unit q, without two full products. A quarter turn about z has w = z =
    // 0.7071; for p = (1, 0, 0), t becomes (0, 1.4142, 0) and u (-1, 0, 0), giving (0, 1, 0).
    ktCross(t, axis, p);
    t = {2 * t.x, 2 * t.y, 2 * t.z};
    KtPoint u;
    ktCross(u, axis, t);
    return {p.x + q.w * t.x + u.x, p.y + q.w * t.y + u.y, p.z + q.w * t.z + u.z};
}

void ktQuatSlerp(KtQuaternion& dst, const KtQuaternion& a, const KtQuaternion& b, float t)
{
    const float cosine = ktQuatDot(a, b);
    const float sine = std::sqrt(1 - cosine * cosine);
    const float angle = std::acos(cosine);
    // The negated test also catches NaN, which the square root gives when rounding lifts the
    // cosine of equal inputs above 1. Exactly opposite inputs return a as well.
    if (!(sine > 0)) {
        dst = a;
        return;
    }
    // The weights are 0 and 1 at t = 0 and swap at t = 1; for perpendicular inputs at t = 0.5 both
    // are 0.7071, which keeps unit length.
    const float wb = static_cast<float>(std::sin(static_cast<double>(t * angle)) / sine);
    const float wa = static_cast<float>(std::sin(static_cast<double>((1 - t) * angle)) / sine);
    dst = {wb * b.w + wa * a.w, wb * b.x + wa * a.x, wb * b.y + wa * a.y, wb * b.z + wa * a.z};
}

void ktQuaternionToMat3(float* dst, const KtQuaternion& q)
{
    const float w = q.w, x = q.x, y = q.y, z = q.z;
    // These are doubled squares, so the diagonal needs no further factor of 2.
    const float xx = (x + x) * x;
    const float yy = (y + y) * y;
    const float zz = (z + z) * z;
    dst[0] = 1 - yy - zz;
    dst[1] = 2 * (x * y + w * z);
    dst[2] = 2 * (z * x - y * w);
    dst[3] = 2 * (x * y - w * z);
    dst[4] = 1 - zz - xx;
    dst[5] = 2 * (y * z + w * x);
    dst[6] = 2 * (z * x + y * w);
    dst[7] = 2 * (y * z - w * x);
    dst[8] = 1 - xx - yy;
}

void ktMat3ToQuaternion(const float* M, KtQuaternion& dst)
{
    const int order[3] = {1, 2, 3};
    float angles[3] = {0, 0, 0};
    ktMat3ToEuler(angles, order, M);
    float sx, cx, sy, cy, sz, cz;
    // A turn about one axis stores the cosine and sine of half its angle.
    sincosf(angles[0] * 0.5f, &sx, &cx);
    sincosf(angles[1] * 0.5f, &sy, &cy);
    sincosf(angles[2] * 0.5f, &sz, &cz);
    const KtQuaternion qx = {cx, sx, 0, 0};
    const KtQuaternion qy = {cy, 0, sy, 0};
    const KtQuaternion qz = {cz, 0, 0, sz};
    KtQuaternion xy;
    // The factors follow the axis order 1, 2, 3 asked of ktMat3ToEuler; changing one without the
    // other would give a different rotation.
    ktQuatMultiply(xy, qx, qy);
    ktQuatMultiply(dst, xy, qz);
}
