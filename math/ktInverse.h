// Inverses of 3x3 and 4x4 matrices for the kinds of transform the system
// handles (general, affine, rigid, and affine with orthogonal but scaled axes),
// and the tests on a frame's axes (the rows of its upper 3x3) that tell these
// kinds apart. Every inverse may write into its source. A singular input gives
// non-finite elements; nothing is reported.
#pragma once

#include "math/KtCoordSystem.h"

// True when the three rows, each divided by its length, are pairwise
// orthogonal: no dot product greater than 1e-4 in magnitude (rows 0·1, then
// 0·2, then 1·2; a NaN product in the first two does not fail the test).
[[nodiscard]] bool ktMat3AxesOrthogonal(const float* M);
// The same test on rows 0-2 of the upper 3x3.
[[nodiscard]] bool ktMat4AxesOrthogonal(const KtCoordSystem& M);
// True when each row length differs from 1 by less than 0.0001.
[[nodiscard]] bool ktMat3AxesNormalized(const float* M);
// True when column 3 is exactly (0, 0, 0, 1) and the upper 3x3 passes
// ktMat3AxesNormalized.
[[nodiscard]] bool ktMat4AxesNormalized(const KtCoordSystem& M);

// General 3x3 inverse: adjugate divided by the determinant.
void ktMat3Inverse(float* dst, const float* src);
// General 4x4 inverse from 2x2 sub-determinants.
void ktMat4Inverse(KtCoordSystem& dst, const KtCoordSystem& src);
// General 4x4 inverse in place from cofactor expansion.
void ktMat4InvertInPlace(KtCoordSystem& M);
// M := adj(M), the transposed cofactor matrix (det(M) · M⁻¹).
void ktMat4AdjugateInPlace(KtCoordSystem& M);
// Inverse of an affine [A 0; t 1]: [A⁻¹ 0; -t·A⁻¹ 1].
void ktMat4InverseAffine(KtCoordSystem& dst, const KtCoordSystem& src);
// Inverse of a rotation with translation: the upper 3x3 transposed, the
// translation -t·Aᵀ, column 3 (0, 0, 0, 1).
void ktMat4RigidInverse(KtCoordSystem& dst, const KtCoordSystem& src);
void ktMat4RigidInverseInPlace(KtCoordSystem& M);
// Inverse of a 3x3 rotation: its transpose.
void ktMat3RigidInverse(float* dst, const float* src);
// Inverse of an affine frame whose axes are orthogonal but may be scaled.
void ktMat4InverseOrthogonal(KtCoordSystem& dst, const KtCoordSystem& src);
void ktMat4InverseOrthogonalInPlace(KtCoordSystem& M);
// Inverse of a 3x3 with orthogonal, possibly scaled rows.
void ktMat3InverseOrthogonal(float* dst, const float* src);
void ktMat3InverseOrthogonalInPlace(float* M);
