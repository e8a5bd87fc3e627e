// Interpolation between keys: values by a quadratic through three keys,
// sampled curves, rotations in the rotation-vector space relative to a key,
// and whole coordinate systems (rotation that way, translation component by
// component). Rotations are 3x3 matrices (nine floats, row-major, points as
// row vectors); dst may be one of the inputs.
#pragma once

#include "math/KtCoordSystem.h"
#include "toolkit/containers/KtArray.h"

// The value at t of the quadratic through (t0, y0), (t1, y1), (t2, y2). Equal
// knots give non-finite values.
[[nodiscard]] float ktQuadraticInterpolate(float t0, float y0, float t1, float y1, float t2, float y2,
                                           float t);

// 1 minus the piecewise-linear value at u in [0, 1] of samples taken at equal
// steps over [0, 1] (sample i at i / (count - 1)). Outside [0, 1] the sample
// index is clamped to the array; samples must not be empty.
[[nodiscard]] float ktSampleCurve(const KtArray<float>& samples, float u);

// dst = the rotation at t on the way from A (t = 0) to B (t = 1): the rotation
// vector of B · Aᵀ scaled by t, applied after A. Returns dst.
float* ktInterpolateRotation(float* dst, const float* A, const float* B, float t);

// dst = the rotation at t through A at t0, B at t1 and C at t2: the rotation
// vectors of A and C relative to B weighted by their quadratic (Lagrange)
// weights, applied after B. Returns dst.
float* ktInterpolateRotation3(float* dst, const float* A, const float* B, const float* C, float t0,
                              float t1, float t2, float t);

// dst = the coordinate system at t between A and B: rotation by
// ktInterpolateRotation, translation linear, column 3 (0, 0, 0, 1).
void ktInterpolateCoordSystem(KtCoordSystem& dst, const KtCoordSystem& A, const KtCoordSystem& B, float t);

// dst = the coordinate system at t through A at t0, B at t1, C at t2: rotation
// by ktInterpolateRotation3, each translation component by
// ktQuadraticInterpolate, column 3 (0, 0, 0, 1).
void ktInterpolateCoordSystem3(KtCoordSystem& dst, const KtCoordSystem& A, const KtCoordSystem& B,
                               const KtCoordSystem& C, float t0, float t1, float t2, float t);
