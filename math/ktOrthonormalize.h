// Making a nearly orthogonal rotation matrix orthonormal again, after rounding
// errors have crept in through products, interpolation or file round trips.
// Matrices are row-major 3x3 (nine floats) or KtCoordSystem.
#pragma once

#include "math/KtCoordSystem.h"

// M := M · (MᵀM)^(-1/2) by nine terms of the binomial series of (1 + x)^(-1/2).
// The series converges only for matrices close to orthogonal (eigenvalues of
// MᵀM - I well inside (-1, 1)); far from that the result is not orthonormal.
void ktMat3OrthonormalizeSeries(float* M);

// ktMat3OrthonormalizeSeries on the upper 3x3 of M; row 3 and column 3 are
// kept.
void ktMat4Orthonormalize(KtCoordSystem& M);

// Two passes of: normalise the rows, normalise the columns, then average the
// matrix with its cofactor matrix (which equals it for a rotation). A mirrored
// matrix (negative determinant) is averaged with the negated cofactor matrix
// and so stays a mirror. Zero rows or columns give non-finite elements.
void ktMat3Orthonormalize(float* M);
