// Conversions between rotation matrices and rotation vectors.
#include "math/ktRotationVector.h"

#include "math/KtQuaternion.h"
#include "math/ktMat3.h"

#include <cmath>

// The quaternion of M carries half the angle: its vector part has length sin(angle/2) and its w is
// cos(angle/2).
void ktMat3ToRotationVector(const float* M, KtPoint& dst)
{
    const float pi = 3.1415927f;
    const float twoPi = 6.2831855f;
    KtQuaternion q;
    ktMat3ToQuaternion(M, q);
    const float s = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
    // Since s is not negative, atan2 lies in [0, pi] and the doubled angle in [0, 2 pi]. With s =
    // 0.866 and w = -0.5 it is 4.189, which the wrap below turns into -2.094, the same rotation
    // the shorter way round.
    float angle = static_cast<float>(2 * std::atan2(static_cast<double>(s), static_cast<double>(q.w)));
    if (angle > pi)
        angle -= twoPi;
    else if (angle < -pi)
        angle += twoPi;
    if (static_cast<double>(s) > 0.001)
        dst = {q.x * angle / s, q.y * angle / s, q.z * angle / s};
    else
        dst = {2 * q.x, 2 * q.y, 2 * q.z};
}

void ktRotationVectorToMat3(float* dst, const KtPoint& v)
{
    const float angle = ktVec3Length(v);
    // Written as a negated test so that a NaN length also gives the identity, and a zero length
    // never becomes a divisor.
    if (!(angle > 0)) {
        ktMat3Copy(dst, ktMat3Identity);
        return;
    }
    ktAxisAngleToMat3(dst, {v.x / angle, v.y / angle, v.z / angle}, angle);
}

void ktAxisAngleToMat3(float* dst, const KtPoint& axis, float angle)
{
    float s, c;
    sincosf(angle, &s, &c);
    const float t = 1 - c;
    const float x = axis.x, y = axis.y, z = axis.z;
    dst[0] = t * x * x + c;
    dst[1] = t * x * y + z * s;
    dst[2] = t * x * z - y * s;
    dst[3] = t * x * y - z * s;
    dst[4] = t * y * y + c;
    dst[5] = t * y * z + x * s;
    dst[6] = t * x * z + y * s;
    dst[7] = t * y * z - x * s;
    dst[8] = t * z * z + c;
}
