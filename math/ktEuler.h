// Euler angles: conversions between three angles with a rotation order and a
// rotation matrix, and the filter that picks, among the angle triples that
// describe the same rotation, the one closest to a reference triple.
//
// Angles are radians indexed by axis (component 0 about X, 1 about Y, 2 about
// Z). A rotation order is three axis codes (1 = X, 2 = Y, 3 = Z), adjacent
// codes different; its matrix is R(order[2]) · R(order[1]) · R(order[0]) in the
// row-vector convention: the frame turns first about order[0], then about its
// turned order[1], then about order[2]. The sequence form of a triple lists the
// angles in the order's sequence: (angles[order[0]-1], angles[order[1]-1],
// angles[order[2]-1]).
#pragma once

#include "math/KtCoordSystem.h"
#include "math/KtPoint.h"
#include "toolkit/containers/KtArray.h"

// Process-wide filter mode: 0 picks the nearest triple, 1 (the start value)
// decides by the middle angle. Changed only through ktSetEulerFilterMode.
extern int ktEulerFilterMode;
void ktSetEulerFilterMode(int mode);
[[nodiscard]] int ktGetEulerFilterMode();

// dst (3x3) = the rotation matrix of the angles for the order. A code other
// than 1, 2 or 3 contributes no rotation.
void ktEulerToMat3(float* dst, const float* angles, const int* order);
// The same on the first three elements of each array (each must hold three).
void ktEulerToMat3(float* dst, const KtArray<float>& angles, const KtArray<int>& order);
// ktEulerToMat3 on a heap copy of the angles; aborts with the out-of-memory
// report when the copy cannot be allocated.
void ktEulerToMat3Copy(float* dst, const KtPoint& angles, const KtArray<int>& order);

// The angles of the rotation M for the order, stored by axis. For a proper
// order (first and third codes equal) the component of the axis not in the
// order keeps its contents. An order with a code other than 1, 2 or 3 leaves
// angles unchanged.
void ktMat3ToEuler(float* angles, const int* order, const float* M);
// ktMat3ToEuler(angles, order, M).
void ktMat3GetEuler(const float* M, float* angles, const int* order);
// ktMat3ToEuler of the upper 3x3 of M.
void ktMat4ToEuler(const KtCoordSystem& M, float* angles, const int* order);

// out = the triple equivalent to in (same rotation) nearest to ref, chosen by
// ktEulerFilterMode; all three by axis. out may be ref or in.
void ktEulerFilter(float* out, const float* ref, const float* in, const int* order);
// The same on the first three elements of each array (each must hold three).
void ktEulerFilter(KtArray<float>& out, const KtArray<float>& ref, const KtArray<float>& in,
                   const KtArray<int>& order);
// The same with the mode given: 0 nearest, 1 by middle angle; another mode,
// or an order with a code other than 1, 2 or 3, leaves out unchanged.
void ktEulerFilterWithMode(int mode, float* out, const float* ref, const float* in,
                           const int* order);
// Mode 0 on triples in sequence form: of in and its equivalent triple, each
// moved by whole turns next to ref, the one with the smaller squared distance
// (ties keep in).
void ktEulerFilterNearest(float* out, const float* ref, const float* in);
// The filter of ktEulerFilterMode on arrays of three angles already in
// sequence form; another mode leaves out unchanged.
void ktEulerFilterSequence(KtArray<float>& out, const KtArray<float>& ref,
                           const KtArray<float>& in);
// Mode 1 on triples in sequence form: the equivalent triple when the middle
// angles of ref and in lie in opposite half turns, else in; each component
// then moved by whole turns next to ref.
void ktEulerFilterByMiddle(float* out, const float* ref, const float* in);

// 1 when x, wrapped into [-pi, pi], lies strictly within pi/2 of 0, -1 when
// it lies beyond, 0 on the boundary or for NaN.
[[nodiscard]] int ktHalfTurnClass(float x);
// a moved by whole turns of 2·pi into [ref - pi, ref + pi].
[[nodiscard]] float ktAngleNear(float ref, float a);
// *out = atan2f(y, x), also returned.
float ktAtan2f(float* out, float y, float x);
// Replaces the rotation M by the rotation about one axis (0 X, 1 Y, 2 Z)
// nearest to it. Any other axis stops the process.
void ktMat3NearestAxisRotation(float* M, int axis);
