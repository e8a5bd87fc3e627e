// Rotation vectors: a rotation as its axis times its angle (a KtPoint, the
// angle in [-pi, pi]), the space in which rotations are interpolated relative
// to a key. Matrices are 3x3 rotations (nine floats, row-major, points as row
// vectors).
#pragma once

#include "math/KtPoint.h"

// dst = the rotation vector of the rotation M, through its quaternion; near
// the identity (|q.xyz| <= 0.001) it is 2 · q.xyz.
void ktMat3ToRotationVector(const float* M, KtPoint& dst);

// dst = the rotation by |v| about the direction of v; the identity when |v|
// is not greater than 0.
void ktRotationVectorToMat3(float* dst, const KtPoint& v);

// dst = the rotation by angle about the axis, which must have unit length.
void ktAxisAngleToMat3(float* dst, const KtPoint& axis, float angle);
