// Euler angle conversions and the filter. The extraction takes its angles from
// atan2 in double precision on single-precision arguments; the filter moves
// angles by whole turns with the single-precision pi.
#include "math/ktEuler.h"

#include "math/ktMat3.h"
#include "math/ktMat4.h"

#include <cmath>
#include <cstdlib>

int ktEulerFilterMode = 1;

namespace {

const float pi = 3.1415927f;
const float twoPi = 2.0f * pi;
const float halfPi = 1.5707964f;
const double twoPiDouble = 6.283185307179586;
// Beyond this magnitude of the ruling element the extraction takes the
// first and third angles from their sum or difference, which stays accurate
// near gimbal lock.
const double nearGimbal = 0.70711;

bool validCode(int code)
{
    return code >= 1 && code <= 3;
}

bool validOrder(const int* order)
{
    return validCode(order[0]) && validCode(order[1]) && validCode(order[2]);
}

// True when the second axis follows the first in the cycle X, Y, Z, X. Order (3, 1, 2) passes as 3
// % 3 + 1 = 1; (1, 3, 2) does not, since 2 is expected after 1.
bool cyclic(const int* order)
{
    return order[1] == order[0] % 3 + 1;
}

// The elementary rotation about axis code 1 (X), 2 (Y) or 3 (Z).
void elementaryRotation(float* R, int code, float angle)
{
    float s, c;
    sincosf(angle, &s, &c);
    ktMat3SetScaledIdentity(R, 1.0f);
    const int a = code % 3;        // the axis turned into b
    const int b = (code + 1) % 3;  // by a quarter turn
    // Signs follow the row-vector convention: a quarter turn about Z has a = 0 and b = 1, row 0
    // becomes (0, 1, 0), and the point (1, 0, 0) goes to (0, 1, 0).
    R[3 * a + a] = c;
    R[3 * a + b] = s;
    R[3 * b + a] = -s;
    R[3 * b + b] = c;
}

float atan2Double(float y, float x)
{
    return float(std::atan2(double(y), double(x)));
}

// v moved by whole turns into [ref - pi, ref + pi]. A value so large that a
// turn no longer changes it (or an infinity) is returned as it stands, so the
// loops always end.
float nearTurn(float ref, float v)
{
    while (v > ref + pi) {
        const float next = v - twoPi;
        if (next == v)
            return v;
        v = next;
    }
    while (ref - pi > v) {
        const float next = v + twoPi;
        if (next == v)
            return v;
        v = next;
    }
    return v;
}

// The whole turns that bring c nearest to ref, added in double precision.
float addNearestTurns(float c, float ref)
{
    // Adding 0.5 before floor rounds to the nearest whole number of turns. For c = 7 and ref = 0
    // the quotient is -1.11, turns is -1 and the result is about 0.717. Unlike nearTurn this takes
    // one step, however far apart the angles are.
    const float turns = std::floor(float(double(ref - c) / twoPiDouble) + 0.5f);
    return float(double(c) + double(turns) * twoPiDouble);
}

// The other triple of the same rotation, in sequence form.
void equivalentTriple(float* dst, const float* in)
{
    // All three are read before any is written, because ktEulerFilterByMiddle passes the same
    // array as input and output.
    const float a1 = in[0], a2 = in[1], a3 = in[2];
    dst[0] = a1 + pi;
    dst[1] = pi - a2;
    dst[2] = a3 + pi;
}

// The candidate moved next to ref, with its squared distance from ref.
float moveNear(float* moved, const float* ref, const float* candidate)
{
    float distance = 0.0f;
    for (int k = 0; k < 3; ++k) {
        moved[k] = nearTurn(ref[k], candidate[k]);
        const double difference = moved[k] - ref[k];
        distance += difference * difference;
    }
    return distance;
}

}  // namespace

void ktSetEulerFilterMode(int mode)
{
    // The value is stored unchecked; with anything but 0 or 1 the filters that consult the mode
    // leave their output untouched.
    ktEulerFilterMode = mode;
}

int ktGetEulerFilterMode()
{
    return ktEulerFilterMode;
}

void ktEulerToMat3(float* dst, const float* angles, const int* order)
{
    const float a[3] = {angles[0], angles[1], angles[2]};
    float result[9];
    if (validCode(order[0]))
        elementaryRotation(result, order[0], a[order[0] - 1]);
    else
        ktMat3Copy(result, ktMat3Identity);
    // Each later rotation is multiplied on from the left, since it turns about an axis of the
    // already turned frame. Skipping an invalid code amounts to multiplying by the identity.
    for (int step = 1; step < 3; ++step) {
        const int code = order[step];
        if (!validCode(code))
            continue;
        float R[9];
        elementaryRotation(R, code, a[code - 1]);
        ktMat3Multiply(result, R, result);
    }
    ktMat3Copy(dst, result);
}

void ktEulerToMat3(float* dst, const KtArray<float>& angles, const KtArray<int>& order)
{
    ktEulerToMat3(dst, angles.data, order.data);
}

void ktEulerToMat3Copy(float* dst, const KtPoint& angles, const KtArray<int>& order)
{
    KtArray<float> copy(3);
    copy.data[0] = angles.x;
    copy.data[1] = angles.y;
    copy.data[2] = angles.z;
    ktEulerToMat3(dst, copy.data, order.data);
}

// The second angle comes from one ruling element and the length c of the two elements beside it,
// the other two from ratios of elements. For the order X, Y, Z the bottom row of M is (sin y, -cos
// y · sin x, cos y · cos x), which yields y and x directly. The formulas assume a cyclic order;
// the sign change at the end covers the others.
void ktMat3ToEuler(float* angles, const int* order, const float* M)
{
    if (!validOrder(order))
        return;
    float m[9];
    ktMat3Copy(m, M);
    auto at = [&m](int r, int c) { return m[3 * r + c]; };
    const int i = order[0] - 1;
    const int j = order[1] - 1;
    const int k = order[2] - 1;
    float first, second, third;

    if (i != k) {
        const float c = std::sqrt(at(k, j) * at(k, j) + at(k, k) * at(k, k));
        // c is never negative, so the second angle lies within a quarter turn of 0.
        second = atan2Double(at(k, i), c);
        if (at(k, i) >= nearGimbal) {
            const float sum = atan2Double(at(i, j) + at(j, k), at(j, j) - at(i, k));
            // At c = 0 only the sum of the first and third angles is defined, and it is shared
            // equally: a sum of 1 gives 0.5 and 0.5. Otherwise the first may be imprecise, but
            // taking the third as the remainder keeps their sum accurate.
            first = c != 0.0f ? atan2Double(-at(k, j), at(k, k)) : sum / 2;
            third = sum - first;
        } else if (at(k, i) <= -nearGimbal) {
            const float difference = atan2Double(at(j, k) - at(i, j), at(j, j) + at(i, k));
            // In the opposite gimbal position the difference is what stays defined, so at c = 0
            // the angles become plus and minus half of it.
            first = c != 0.0f ? atan2Double(-at(k, j), at(k, k)) : difference / 2;
            third = first - difference;
        } else {
            first = atan2Double(-at(k, j), at(k, k));
            third = atan2Double(-at(j, i), at(i, i));
        }
    } else {
        const int n = j == (i + 1) % 3 ? (i + 2) % 3 : (i + 1) % 3;  // the axis not in the order
        const float c = std::sqrt(at(i, j) * at(i, j) + at(i, n) * at(i, n));
        // With equal first and last axes the ruling element is a cosine, so the second angle falls
        // between 0 and pi before any sign change.
        second = atan2Double(c, at(i, i));
        if (at(i, i) >= nearGimbal) {
            const float sum = atan2Double(at(j, n) - at(n, j), at(j, j) + at(n, n));
            first = c != 0.0f ? atan2Double(at(i, j), -at(i, n)) : sum / 2;
            third = sum - first;
        } else if (at(i, i) <= -nearGimbal) {
            const float difference = atan2Double(at(j, n) + at(n, j), at(j, j) - at(n, n));
            first = c != 0.0f ? atan2Double(at(i, j), -at(i, n)) : difference / 2;
            third = first - difference;
        } else {
            first = atan2Double(at(i, j), -at(i, n));
            third = atan2Double(at(j, i), at(n, i));
        }
    }

    // In a non-cyclic order the three axes form a left-handed sequence, in which every rotation
    // appears with the opposite sense.
    if (!cyclic(order)) {
        first = -first;
        second = -second;
        third = -third;
    }
    angles[i] = first;
    angles[j] = second;
    angles[k] = third;
}

void ktMat3GetEuler(const float* M, float* angles, const int* order)
{
    ktMat3ToEuler(angles, order, M);
}

void ktMat4ToEuler(const KtCoordSystem& M, float* angles, const int* order)
{
    float upper[9];
    ktMat4GetRotation(M, upper);
    ktMat3ToEuler(angles, order, upper);
}

void ktEulerFilter(float* out, const float* ref, const float* in, const int* order)
{
    ktEulerFilterWithMode(ktEulerFilterMode, out, ref, in, order);
}

void ktEulerFilter(KtArray<float>& out, const KtArray<float>& ref, const KtArray<float>& in,
                   const KtArray<int>& order)
{
    ktEulerFilter(out.data, ref.data, in.data, order.data);
}

void ktEulerFilterWithMode(int mode, float* out, const float* ref, const float* in,
                           const int* order)
{
    if (!validOrder(order) || (mode != 0 && mode != 1))
        return;
    float refSequence[3];
    float inSequence[3];
    // The filters work by position in the sequence, because the middle angle has a special role.
    // For order (3, 1, 2) the axis angles (x, y, z) become (z, x, y), and the result is put back
    // through the same indices.
    for (int k = 0; k < 3; ++k) {
        refSequence[k] = ref[order[k] - 1];
        inSequence[k] = in[order[k] - 1];
    }
    float result[3];
    if (mode == 0)
        ktEulerFilterNearest(result, refSequence, inSequence);
    else
        ktEulerFilterByMiddle(result, refSequence, inSequence);
    for (int k = 0; k < 3; ++k)
        out[order[k] - 1] = result[k];
}

void ktEulerFilterNearest(float* out, const float* ref, const float* in)
{
    const float reference[3] = {ref[0], ref[1], ref[2]};
    const float given[3] = {in[0], in[1], in[2]};
    float other[3];
    equivalentTriple(other, given);
    float movedGiven[3];
    float movedOther[3];
    // Both candidates are moved before they are compared, so whole turns do not count as distance.
    // With ref (0, 0, 0) and in (3, 3, 3) the other triple moves to about (-0.14, 0.14, -0.14) and
    // wins with 0.06 against 27.
    const float givenDistance = moveNear(movedGiven, reference, given);
    const float otherDistance = moveNear(movedOther, reference, other);
    const float* chosen = otherDistance >= givenDistance ? movedGiven : movedOther;
    for (int k = 0; k < 3; ++k)
        out[k] = chosen[k];
}

void ktEulerFilterSequence(KtArray<float>& out, const KtArray<float>& ref,
                           const KtArray<float>& in)
{
    if (ktEulerFilterMode == 0)
        ktEulerFilterNearest(out.data, ref.data, in.data);
    else if (ktEulerFilterMode == 1)
        ktEulerFilterByMiddle(out.data, ref.data, in.data);
}

void ktEulerFilterByMiddle(float* out, const float* ref, const float* in)
{
    const float reference[3] = {ref[0], ref[1], ref[2]};
    float candidate[3] = {in[0], in[1], in[2]};
    // The classes add up to 0 when they are opposite, and also when both are 0. With middle angles
    // 0 in ref and 3 in in, 1 and -1 cancel and the equivalent triple brings the middle angle to
    // about 0.14.
    if (ktHalfTurnClass(reference[1]) + ktHalfTurnClass(candidate[1]) == 0)
        equivalentTriple(candidate, candidate);
    for (int k = 0; k < 3; ++k)
        out[k] = addNearestTurns(candidate[k], reference[k]);
}

int ktHalfTurnClass(float x)
{
    const float y = addNearestTurns(x, 0.0f);
    // The strict comparisons let a NaN fall through to the final 0. An x of 3.5 wraps to about
    // -2.78 and gives -1.
    if (-halfPi < y && y < halfPi)
        return 1;
    if (y < -halfPi || y > halfPi)
        return -1;
    return 0;
}

float ktAngleNear(float ref, float a)
{
    return nearTurn(ref, a);
}

float ktAtan2f(float* out, float y, float x)
{
    *out = std::atan2(y, x);
    return *out;
}

void ktMat3NearestAxisRotation(float* M, int axis)
{
    // Each row starts with the code of its own axis, so the wanted angle is the first in the
    // sequence and the other two describe what departs from a pure rotation about it.
    static const int orders[3][3] = {{1, 3, 2}, {2, 1, 3}, {3, 2, 1}};
    if (axis < 0 || axis > 2)
        std::abort();
    const int* order = orders[axis];
    const int b = (axis + 1) % 3;
    const int c = (axis + 2) % 3;

    float angles[3] = {0, 0, 0};
    ktMat3ToEuler(angles, order, M);
    const float a = angles[axis];

    // Two references are tried, the extracted axis angle and the one half a turn further, both
    // with zero off-axis angles.
    float near[3] = {0, 0, 0};
    near[axis] = a;
    // Starting from the extracted angles keeps r1 valid when the filter mode is neither 0 nor 1
    // and the filter writes nothing; r2 is prepared in the same way.
    float r1[3] = {angles[0], angles[1], angles[2]};
    ktEulerFilter(r1, near, angles, order);
    float turned[3] = {0, 0, 0};
    turned[axis] = pi + a;
    float r2[3] = {angles[0], angles[1], angles[2]};
    ktEulerFilter(r2, turned, angles, order);

    // The sum of the absolute off-axis angles measures how far each triple is from a pure rotation
    // about the axis. The smaller sum wins, and a tie goes to r2.
    const double offAxis1 = double(std::fabs(r1[b])) + double(std::fabs(r1[c]));
    const double offAxis2 = double(std::fabs(r2[b])) + double(std::fabs(r2[c]));
    float choice[3];
    const float* chosen = offAxis2 > offAxis1 ? r1 : r2;
    for (int k = 0; k < 3; ++k)
        choice[k] = chosen[k];
    // With both off-axis angles at 0 their rotations are the identity, so the rebuilt matrix turns
    // about the chosen axis alone.
    choice[b] = 0.0f;
    choice[c] = 0.0f;
    ktEulerToMat3(M, choice, order);
}
