// Unit quaternions as a second representation of rotations: the record, its
// algebra, spherical interpolation and the conversions to and from 3x3
// rotation matrices (nine floats, row-major, points as row vectors). The
// quaternion q and the matrix of ktQuaternionToMat3(q) turn every point the
// same way, and q and -q are the same rotation. In every function dst may be
// one of the inputs.
#pragma once

#include "math/KtPoint.h"

// Scalar part first: the rotation by angle a about the unit axis (x, y, z) is
// (cos(a/2), x·sin(a/2), y·sin(a/2), z·sin(a/2)).
struct KtQuaternion {
    float w = 0;
    float x = 0;
    float y = 0;
    float z = 0;
};

[[nodiscard]] float ktQuatDot(const KtQuaternion& a, const KtQuaternion& b);

// dst = p · q (Hamilton product): the rotation of q acts first on points,
// then that of p.
void ktQuatMultiply(KtQuaternion& dst, const KtQuaternion& p, const KtQuaternion& q);
void ktQuatNegate(KtQuaternion& dst, const KtQuaternion& q);
// dst = (q.w, -q.x, -q.y, -q.z).
void ktQuatConjugate(KtQuaternion& dst, const KtQuaternion& q);
void ktQuatScale(KtQuaternion& dst, const KtQuaternion& q, float s);
void ktQuatAdd(KtQuaternion& dst, const KtQuaternion& p, const KtQuaternion& q);

// The point p turned by the unit quaternion q (q · p · q*).
[[nodiscard]] KtPoint ktQuatRotate(const KtPoint& p, const KtQuaternion& q);

// Spherical interpolation from a (t = 0) to b (t = 1). There is no flip to
// the shorter arc: when a · b < 0 the path takes the long way. When a and b
// are parallel, dst = a.
void ktQuatSlerp(KtQuaternion& dst, const KtQuaternion& a, const KtQuaternion& b, float t);

// dst = the rotation matrix of q; a non-unit q gives a matrix that is not a
// rotation.
void ktQuaternionToMat3(float* dst, const KtQuaternion& q);

// dst = the unit quaternion of the rotation M, built from M's Euler angles for
// the order X, Y, Z (M = Rz · Ry · Rx) as qx · qy · qz.
void ktMat3ToQuaternion(const float* M, KtQuaternion& dst);
